#pragma once
// Start-up, the main loop and shutdown.

// The whole program: settings, window, sound, game objects, the loop, the
// configuration write-back and a requested restart. Returns the exit status.
int runGame();

void initialiseGame();
int runMainLoop();
void shutdown();
// One frame of the loop (frame clock, update, drawing, swap).
void runFrame();
