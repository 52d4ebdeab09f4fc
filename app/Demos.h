#pragma once
// The app's side of demos (game/Demo.h): where in the frame a demo takes
// its input and hands the recorded one back, the pace of a playback, and the
// command line's timedemo.

// The frame, in the order runFrame calls them.
// The lap and the frame's input: the player's, or the frame a demo plays
// (Escape first stops a playing demo).
void beginDemoFrame();
// After the console's update: a playing demo's console lines for this frame;
// a recording takes whether the console has the keyboard.
void demoConsoleStep();
// After the swap: the frame joins a recording, a playback takes the next.
void endDemoFrame();

// What the rules see through their hooks while a demo plays: the recorded
// console flag and menu item, and no page keys of the player's.
bool demoConsoleOpen(bool liveConsoleOpen);
bool demoHoldsPages(); // the player's keys do not work the menu pages
void demoMenuItem();

// The main loop asks before a frame: false (after a short sleep) while the
// next frame of a demo playing at its recorded pace is not due yet.
bool demoFrameDue();

// The demos' hooks: their lines to the console and the log, the console's
// table of recordable lines, the camera, the pointer and vsync around a playback.
void connectDemos();

// `korvane --timedemo NAME [--timedemo-csv FILE]`: set before runGame.
void requestTimedemo(const char* name, const char* csvPath);
bool timedemoRequested();
// Starts it before the first frame; false (the reason on stderr) when the
// demo cannot be played.
bool startTimedemo();
// 0, or 1 after a command-line timedemo that was not played to its end.
int demoExitStatus();
