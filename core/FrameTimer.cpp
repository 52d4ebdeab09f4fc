#include "core/FrameTimer.h"

#include "core/platform/Platform.h"

FrameTimer::FrameTimer() {
    // The multimedia timer resolution request has no counterpart here: the
    // monotonic counter already has sub-microsecond resolution.
    period_ = timerCaps_[0] < 1 ? 1 : timerCaps_[0];
    if (period_ > timerCaps_[1]) period_ = timerCaps_[1];
    frequency_ = platform::counterFrequency();
    mark_ = platform::counterValue();
}

double FrameTimer::elapsed() const {
    int64_t now = platform::counterValue();
    return (double)(now - mark_) / (double)frequency_;
}

void FrameTimer::lap() {
    lapAs((float)elapsed());
}

void FrameTimer::lapAs(float step) {
    measured_ = (float)elapsed();
    delta_ = step;
    frequency_ = platform::counterFrequency();
    mark_ = platform::counterValue();
}

void FrameTimer::rewind(double seconds) { mark_ -= (int64_t)(seconds * (double)frequency_); }
