#pragma once
#include <cstdint>

// Wall-clock timer on the high-resolution counter. `lap` starts a new
// interval and stores the length of the one that ended in `delta`.
class FrameTimer {
public:
    FrameTimer();

    double elapsed() const; // seconds since the last mark
    void lap();
    float delta() const { return delta_; }
    // A lap whose interval counts as `step` seconds, whatever it really was:
    // a demo hands the rules the frame step it recorded. `measured` keeps
    // the real length of the interval (after a plain lap it equals delta).
    void lapAs(float step);
    float measured() const { return measured_; }

    // Tests drive timers by hand: the mark is moved back by the given seconds.
    void rewind(double seconds);

private:
    uint32_t timerCaps_[2] = {1, 1000};
    uint32_t period_ = 1;
    int source_ = 0;
    int64_t frequency_ = 1;
    int64_t mark_ = 0;
    float delta_ = 0.0f;
    float measured_ = 0.0f;
};

extern FrameTimer frameTimer;     // lapped once per frame
extern FrameTimer scheduleTimer;  // the repeating schedule
extern FrameTimer benchTimer;     // the console benchmark
