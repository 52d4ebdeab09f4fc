#pragma once

// Flags through which any part of the program asks the main loop to stop.
extern int quitRequested;
extern int restartRequested;
extern bool windowActive;

// Console benchmark: the main loop counts frames while it runs.
extern bool benchRunning;
extern int benchFrames;

// Console variables owned by the shell.
extern int draw;  // 1 = clear and present frames
extern int input; // 0 = keyboard and mouse buttons ignored
