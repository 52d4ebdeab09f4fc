#pragma once
#include "core/platform/Platform.h"

// Configured full-screen flag (`fullScreen`, core/Config.h). A mode larger
// than the desktop is offered full screen scaled to fit.

bool createGLWindow(const char* title, int width, int height, int colourBits, int fullScreenFlag);
// Set when createGLWindow failed because the player answered No to windowed
// mode: a choice, not a fault, so the game ends with status 0.
extern bool windowedModeDeclined;
void destroyGLWindow();
// A window of width x height that would not be whole on the desktop, the
// window manager's frame included, becomes the largest of its aspect that
// is, in the usable area's corner. Nothing in full screen.
void fitWindowToDesktop(int width, int height);
// The window procedure, driven by the platform's event records.
void windowProc(const platform::Event& event);
void resizeView(int width, int height);
bool initGLState();
bool hasGLExtension(const char* name);
// The token rule of hasGLExtension on any space-separated list.
bool hasExtensionToken(const char* list, const char* name);
bool setupSwapControl();
