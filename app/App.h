// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Start-up, the main loop and shutdown.

// The whole program: settings, window, sound, game objects, the loop, the
// configuration write-back and a requested restart. Returns the exit status.
// fullScreenOverride 0 or 1 replaces the configured full-screen flag for this
// run (the configuration file keeps its value); -1 keeps it.
int runGame(int fullScreenOverride = -1);

// Hands each room the hooks through which it tells or asks the rooms above
// it: the rules' view of the console and the floor textures, the pad's
// rumble, the sound's listener and the demos'.
void connectRooms();
// Game controller mappings from gamecontrollerdb.txt in the player's folder,
// once the display is open (SDL_GAMECONTROLLERCONFIG's are taken by then).
void loadPadMappings();
void initialiseGame();
int runMainLoop();
void shutdown();
// One frame of the loop (frame clock, the player's input, update, drawing, swap).
void runFrame();
// The frame's PlayInput from what the devices did since the last frame (and
// the pointer's motion), the console lines of the keys pressed, a screenshot
// asked for.
void takePlayInput();
// After the rules' update in a MENU frame: the page shown takes one of the
// events the router gave it, then the item chosen acts (a playing demo's
// recorded item instead). The events of a page no longer shown are dropped.
void stepPage();
// The GAME frame after the update: the arena, the balls' turn and the balls,
// the HUD, the console, the level-end check, then the fade or crosshair.
void drawGameFrame();
// The MENU frame: the background, the page, the console.
void drawMenuFrame();

// The text size in use: the player's, or the one chosen from the picture's height.
int textPercent();
// Fonts, menus, HUD, console and view made anew for the picture's size and
// the text size (between frames).
void layOutPicture();
// The mode the player chose (start-up): what full screen draws at.
void chooseMode(int width, int height);
// Once a frame: when the window has rested at a new size, the picture is
// drawn at the size it should have there (pictureFor) and laid out anew.
void followWindow();
// The desktop's size and the display's modes, for the options page.
void findDisplayModes();
