#include "app/Globals.h"

#include "app/FrameTimer.h"

int quitRequested = 0;
int restartRequested = 0;
bool windowActive = true;
bool benchRunning = false;
int benchFrames = 0;
int draw = 1;
int input = 1;

// The shell's timers, in the order the game constructs its objects.
FrameTimer scheduleTimer;
FrameTimer benchTimer;
FrameTimer frameTimer;
