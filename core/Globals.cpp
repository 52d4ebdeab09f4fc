#include "core/Globals.h"

#include "core/FrameTimer.h"

int quitRequested = 0;
int restartRequested = 0;

namespace {
bool screenshotWanted = false;
}

void requestScreenshot() { screenshotWanted = true; }
bool screenshotRequested() { return screenshotWanted; }
void cancelScreenshot() { screenshotWanted = false; }
bool windowActive = true;
bool benchRunning = false;
int benchFrames = 0;
int draw = 1;
int input = 1;
int live = 0;
bool layoutWanted = false;

// The shell's timers, in the order the game constructs its objects.
FrameTimer scheduleTimer;
FrameTimer benchTimer;
FrameTimer frameTimer;
