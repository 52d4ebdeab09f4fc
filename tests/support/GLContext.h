#pragma once
#include "support/Image.h"

// A real game window with its GL context on the private Xvfb, opened through
// the platform layer the game itself uses. One per test process: create it in
// SetUpTestSuite or as a function-local static.
class GLTestContext {
public:
    explicit GLTestContext(int width = 1024, int height = 768);
    ~GLTestContext();
    bool ok() const { return ok_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Reads the back buffer (what the next swap would show), top row first.
    Image readBack() const;
    void swap() const;

private:
    bool ok_ = false;
    int width_ = 0;
    int height_ = 0;
};

// The shared context for a test binary (created on first use).
GLTestContext& sharedGLContext(int width = 1024, int height = 768);
