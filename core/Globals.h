#pragma once

// Flags through which any part of the program asks the main loop to stop.
extern int quitRequested;
extern int restartRequested;

// A screenshot of the frame being drawn (F12, the console): taken once at
// its end, before the swap.
void requestScreenshot();
bool screenshotRequested();
void cancelScreenshot(); // forgets a request not yet taken

extern bool windowActive;

// Console benchmark: the main loop counts frames while it runs.
extern bool benchRunning;
extern int benchFrames;

// Console variables owned by the shell.
extern int draw;  // 1 = clear and present frames
extern int input; // 0 = keyboard and mouse buttons ignored
extern int live;  // 1 = the player loses no health ("liveforever" in the settings)

// Set when the picture's layout must be made anew before the next frame
// (the text size or the field of view changed); the frame takes it.
extern bool layoutWanted;
