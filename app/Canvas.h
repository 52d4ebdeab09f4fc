// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The game's picture at its chosen video mode. The game always draws at
// windowWidth x windowHeight; when the window's drawable has another size
// (full screen covers the desktop at the desktop's own mode, or a window
// manager resized the window) frames go into an off-screen framebuffer that
// is scaled to fit at the swap, aspect kept, with black bars.

// Where a width x height picture lands when scaled to fit a target of
// targetWidth x targetHeight, aspect kept, centred (GL window coordinates).
struct PictureRect {
    int x = 0, y = 0, width = 0, height = 0;
};
PictureRect fitPicture(int width, int height, int targetWidth, int targetHeight);

class Canvas {
  public:
    // After the context is current: loads the framebuffer entry points and,
    // when the drawable already differs from width x height, makes the
    // off-screen picture. False when scaling is needed and not possible.
    bool init(int width, int height, int colourBits);
    // Start of a frame: binds the off-screen picture when the window needs
    // scaling. It stays bound until present(), so a read of the frame just
    // before the swap sees the game-size picture.
    void begin();
    // End of a drawn frame: scales the picture into the window when bound,
    // then swaps.
    void present();
    // The first half of present(): the scaled picture into the window's back
    // buffer, which stays bound. Nothing when not scaling.
    void drawToWindow();
    // Deletes the GL objects (before the context goes).
    void release();
    // True while frames are drawn off-screen and scaled.
    bool scaling() const { return bound; }

  private:
    bool create();
    int width = 0, height = 0;
    int textureWidth = 0, textureHeight = 0;
    int colourBits = 32;
    unsigned int framebuffer = 0, texture = 0, depth = 0;
    bool entriesLoaded = false;
    bool failed = false;
    bool bound = false;
};

extern Canvas canvas;
