#include "core/GameClock.h"

#include "core/FrameTimer.h"

// Constant-initialised: the rules' timers read it while they are constructed.
constinit GameClock gameClock;

void lapFrame() {
    frameTimer.lap();
    gameClock.advance(frameTimer.delta());
}

void lapFrame(float recordedStep) {
    frameTimer.lapAs(recordedStep);
    gameClock.advance(recordedStep);
}
