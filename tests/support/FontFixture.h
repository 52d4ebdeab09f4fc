// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The game's six fonts built once on a real 1024 x 768 GL window under Xvfb.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "core/Config.h"
#include "render/FontSet.h"
#include "support/GLContext.h"

// Starts inside out, so the first pixel added sets all four edges. The edges are inclusive: a
// single pixel at x = 5 gives left = right = 5. The count is of matching pixels, not of the box's
// area.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int count = 0;
    bool empty() const { return count == 0; }
};

class FontTest : public ::testing::Test {
  protected:
    static constexpr int W = 1024;
    static constexpr int H = 768;

    static void SetUpTestSuite() {
        // No failure here: SetUp() makes the same check and skips each test.
        if (!sharedGLContext(W, H).ok()) return;
        // Shared by all suites built on this fixture, as the GL context is, so the fonts are built
        // once per process.
        static bool built = false;
        if (!built) {
            windowWidth = W;
            windowHeight = H;
            fontSet.init(W, H);
            fontSet.build();
            built = true;
        }
    }

    void SetUp() override {
        if (!sharedGLContext(W, H).ok()) GTEST_SKIP() << "no GL context";
        // The context outlives each test, so the state a previous test may have changed is put
        // back before drawing.
        glViewport(0, 0, W, H);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_TEXTURE_2D);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // Reads the back buffer, so a test takes its frame before any swap.
    static Image frame() { return sharedGLContext(W, H).readBack(); }

    // Bounding box of the pixels for which pred holds.
    template <class Pred> static Box boxOf(const Image& img, Pred pred) {
        Box b;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                Rgb p = img.at(x, y);
                if (!pred(p.r, p.g, p.b)) continue;
                ++b.count;
                if (x < b.left) b.left = x;
                if (x > b.right) b.right = x;
                if (y < b.top) b.top = y;
                if (y > b.bottom) b.bottom = y;
            }
        return b;
    }

    // True for whatever differs from the black that SetUp() clears to.
    static bool lit(int r, int g, int b) { return r + g + b > 0; }
};
