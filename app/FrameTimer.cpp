/*
 * Measures seconds against a mark in the platform's counter, and keeps a world scale with helpers
 * that multiply or invert it. elapsed only reads, while lap stores the time since the mark and
 * moves the mark to now. computeWorldScale must run before the scale helpers, because worldScale
 * starts at 0.
 */
#include "app/FrameTimer.h"

#include "app/platform/Platform.h"
#include "sim/Vec3.h"

float worldSize = 10.0f;
float worldScale = 0.0f;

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
    delta_ = (float)elapsed();
    frequency_ = platform::counterFrequency();
    mark_ = platform::counterValue();
}

// An earlier mark makes the next reading longer: rewind(0.5) adds half a second.
void FrameTimer::rewind(double seconds) { mark_ -= (int64_t)(seconds * (double)frequency_); }

void computeWorldScale() {
    // A worldSize of 10 gives about 0.0167.
    const float oneOver600 = 0.0016666667f; // 0x3ADA740E
    worldScale = (float)((double)worldSize * (double)oneOver600);
}

void scaleInPlace(float& v) { v = (float)((double)worldScale * (double)v); }

float scaled(float v) { return (float)((double)worldScale * (double)v); }

float inverseWorldScale() { return (float)(1.0 / (double)worldScale); }

void scaleVec3InPlace(Vec3& v) {
    scaleInPlace(v.x);
    scaleInPlace(v.y);
    scaleInPlace(v.z);
}
