// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The frame clock and the console's timers run on the real monotonic counter,
// and it keeps moving while a test steps the game by hand: on a busy machine
// one step can take as long as a slow frame. These helpers give a test exact
// frame times and tell it which readings the game could have taken from a
// clock during a step, so a check stays exact on an idle machine and still
// holds on a busy one. The rules' timers run on game time (core/GameClock.h),
// which stands still within a step: a span over one of them is exact.
#include "core/FrameTimer.h"
#include "core/GameClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

// Gives the timer a last interval (its delta) of `seconds` to within ten
// microseconds; a pair of laps that the scheduler pulled apart is taken again.
inline void stepTimer(FrameTimer& timer, double seconds) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        timer.lap();
        timer.rewind(seconds);
        timer.lap();
        if (std::abs((double)timer.delta() - seconds) < 1e-5) return;
    }
    ADD_FAILURE() << "two laps never came within 10 us of each other";
}

// Runs a step that changes nothing but its result (set-up included) until one
// run takes under a tenth of a millisecond, and returns that run's result: the
// clock it read stood where the step put it.
template <class Step> auto quickRun(Step&& step) {
    for (int attempt = 0;; ++attempt) {
        FrameTimer watch;
        auto result = step();
        if (watch.elapsed() < 1e-4 || attempt == 1000) return result;
    }
}

// The readings a clock could give during one step: the step began with the
// clock at from() seconds and ended at to() at the latest, whether or not the
// step restarted it. The watch is a clock of the same kind: real time for a
// FrameTimer, game time for a GameTimer.
template <class Clock> class ClockSpan {
  public:
    template <class Step> ClockSpan(const Clock& clock, Step&& step) {
        // The watch starts first, so to() is never short.
        from_ = clock.elapsed();
        std::forward<Step>(step)();
        to_ = from_ + watch_.elapsed();
    }

    double from() const { return from_; }
    double to() const { return to_; }
    double length() const { return to_ - from_; }

    // `got` is `want`; when the step ran on past `limit` seconds on the clock
    // it may instead be `past`, what the game does after the limit.
    template <class T>
    testing::AssertionResult gives(const T& got, const T& want, double limit, const T& past) const {
        if (got == want) return testing::AssertionSuccess();
        if (got == past && to_ > limit && from_ <= limit) return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "got " << got << ", want " << want << " (or " << past << " past " << limit
               << " s) with the clock read between " << from_ << " and " << to_ << " s";
    }

    // `got` is what `rule` gives for some reading of the span; `rule` is
    // monotonic in the clock's seconds.
    template <class T, class Rule> testing::AssertionResult fits(const T& got, Rule&& rule) const {
        T a = rule(from_), b = rule(to_);
        if (b < a) std::swap(a, b);
        if (!(got < a) && !(b < got)) return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "got " << got << ", want " << a << " to " << b << " for the clock read between "
               << from_ << " and " << to_ << " s";
    }

    // The clock was restarted after the step began (during it or since); ask
    // it of a clock the test had moved on before the step.
    testing::AssertionResult restarted(const Clock& clock) const {
        const double now = clock.elapsed(), since = watch_.elapsed();
        if (now <= since) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the clock reads " << now << " s, " << since
                                           << " s after a step that began at " << from_ << " s";
    }

  private:
    Clock watch_;
    double from_ = 0;
    double to_ = 0;
};

template <class Clock, class Step> ClockSpan(const Clock&, Step&&) -> ClockSpan<Clock>;
