#pragma once
// Video modes: the list the options page offers, and where a window of a
// mode goes on a desktop. Plain arithmetic, so every desktop can be tried
// without one.

struct VideoMode {
    int width = 0;
    int height = 0;
    bool operator==(const VideoMode& o) const { return width == o.width && height == o.height; }
};

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// What the window manager adds around a window's client area.
struct FrameBorders {
    int top = 0, left = 0, bottom = 0, right = 0;
};

constexpr int maxVideoModes = 64;

// The Resolution list: the settings file's modes as they stand (their order
// and any repeats kept: their indices are what "defVideoMode" names), then
// the desktop's own size and the display's other modes that are not listed
// yet, largest first as the display gives them. Sizes of 0 or less are not
// offered from the display. Returns how many were written, at most capacity.
int offeredModes(const VideoMode* fileModes, int fileCount, VideoMode desktop,
                 const VideoMode* displayModes, int displayCount, VideoMode* out, int capacity);

// The largest size of the mode's aspect that fits within room (the mode
// itself when it already fits). At least 1 x 1 while room is not empty.
VideoMode fitMode(VideoMode mode, VideoMode room);

// A window's client area for a mode: the mode's own size where it fits the
// usable desktop with the window manager's frame around it, else the largest
// size of its aspect that does, never cut off. `at` is the client area's
// place when the window had to move to be whole (the usable area's corner
// inside the frame); `moved` says whether it had to.
struct WindowPlacement {
    VideoMode size;
    int x = 0, y = 0;
    bool moved = false;
};
WindowPlacement placeWindow(VideoMode mode, ScreenRect usable, FrameBorders frame, int clientX,
                            int clientY);

// The size the game draws its picture at, for the chosen mode and the
// window's drawable: full screen draws the mode (the canvas scales it to the
// desktop, one pixel for one when the mode is the desktop's size); a window
// draws at its own size, whatever the player or the window manager made it,
// up to the mode's number of pixels: a larger one gets that many in its own
// shape, scaled up to fill it.
VideoMode pictureFor(VideoMode mode, VideoMode drawable, bool fullScreen);

// Text size in percent: the steps the Display page offers and the default
// for a picture of this height (a quarter larger from 1080 lines on).
constexpr int textSizeSteps[] = {100, 125, 150, 175, 200};
constexpr int textSizeStepCount = 5;
int defaultTextSize(int pictureHeight);
// A stored value brought into 100 ... 200.
int clampTextSize(int percent);

// Field of view in degrees: its range in the menus.
constexpr int minFieldOfView = 30;
constexpr int maxFieldOfView = 110;

// The desktop and the display's modes, as start-up found them (empty without
// a display): the options page offers them after the file's modes.
struct DisplayModeList {
    VideoMode desktop;
    VideoMode modes[maxVideoModes];
    int count = 0;
};
extern DisplayModeList displayModeList;
