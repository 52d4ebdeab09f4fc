#pragma once
// Game time: the frame steps the rules were given, added up. It moves only
// when a frame is lapped, so every reading the rules take during a frame is
// the same one, and a demo that hands them its recorded steps hands them the
// recorded times too. The console's own timers (delays, the schedule, the
// benchmark) and the HUD's frame rate stay on the real clock.
class GameClock {
  public:
    constexpr GameClock() = default;
    double now() const { return now_; }
    void advance(float step) { now_ += (double)step; }
    void set(double seconds) { now_ = seconds; }

  private:
    double now_ = 0.0;
};

extern GameClock gameClock;

// A timer of the rules: FrameTimer's lap and elapsed, on game time.
class GameTimer {
  public:
    GameTimer() : mark_(gameClock.now()) {}

    double elapsed() const { return gameClock.now() - mark_; }
    void lap() { mark_ = gameClock.now(); }
    // Tests move a timer on by hand: the mark goes back by the given seconds.
    void rewind(double seconds) { mark_ -= seconds; }
    // The game time of the last lap; a demo's start state carries it.
    double mark() const { return mark_; }
    void setMark(double seconds) { mark_ = seconds; }

  private:
    double mark_;
};

// The lap at the top of a frame: the frame clock, then game time by the
// measured step, or by a recorded one (the frame clock then still measures).
void lapFrame();
void lapFrame(float recordedStep);
