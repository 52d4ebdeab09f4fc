// SPDX-License-Identifier: GPL-2.0-or-later
// Viewport and projection on a real GL context under Xvfb.
#include "core/Config.h"
#include "app/Window.h"
#include "support/GLContext.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <cmath>

// Checks how resizeView turns a window size and the global gfov into GL state, by reading the
// viewport and both matrices back from the context. SetUp skips a test when the shared context is
// not ok, and puts gfov back to 45, the angle the first test's expected values are computed from.
// The extension test needs only the context and searches the driver's own list.
class ViewTest : public testing::Test {
protected:
    void SetUp() override {
        if (!sharedGLContext().ok()) GTEST_SKIP() << "no GL context";
        gfov = 45.0f;
    }
    static void projection(double m[16]) { glGetDoublev(GL_PROJECTION_MATRIX, m); }
};

TEST_F(ViewTest, ResizeSetsViewportAndPerspective) {
    struct Case {
        int w, h;
        // A height of 0 must come out as 1, so the 640 x 0 window has aspect 640 / 1 instead of a
        // division by zero.
        int vpH;
        double aspect;
    } cases[] = {{800, 600, 600, 800.0 / 600.0}, {1024, 768, 768, 1024.0 / 768.0}, {640, 0, 1, 640.0}};
    for (const Case& c : cases) {
        resizeView(c.w, c.h);
        GLint vp[4];
        glGetIntegerv(GL_VIEWPORT, vp);
        EXPECT_EQ(vp[0], 0);
        EXPECT_EQ(vp[1], 0);
        EXPECT_EQ(vp[2], c.w);
        EXPECT_EQ(vp[3], c.vpH);
        double m[16];
        projection(m);
        // The cotangent of half the angle: 45 * pi / 360 is 22.5 degrees in radians, so f is about
        // 2.414. m[0] is f / aspect, hence m[5] / m[0] gives the aspect back.
        double f = 1.0 / std::tan(45.0 * M_PI / 360.0);
        EXPECT_NEAR(m[5], f, 1e-6);
        EXPECT_NEAR(m[5] / m[0], c.aspect, 1e-6 * c.aspect);
        // Near 0.1 and far 100 from the depth terms (GL keeps the matrix in floats).
        double n = (double)0.1f, far = 100.0;
        EXPECT_NEAR(m[10], -(far + n) / (far - n), 1e-6);
        EXPECT_NEAR(m[14], -2.0 * far * n / (far - n), 1e-6);
        GLint mode;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        double mv[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, mv);
        // Elements 0, 5, 10 and 15 are the diagonal, so this asks for the identity.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(mv[i], (i % 5 == 0) ? 1.0 : 0.0);
    }
}

TEST_F(ViewTest, FieldOfViewComesFromTheSetting) {
    gfov = 90.0f;
    resizeView(800, 800);
    double m[16];
    projection(m);
    EXPECT_NEAR(m[5], 1.0, 1e-6);
    gfov = 45.0f;
}

TEST_F(ViewTest, ExtensionStringOfTheDriverIsSearchedByToken) {
    const char* list = (const char*)glGetString(GL_EXTENSIONS);
    ASSERT_NE(list, nullptr);
    std::string all(list);
    std::string first = all.substr(0, all.find(' '));
    EXPECT_TRUE(hasGLExtension(first.c_str()));
    // Without its last letter the name is only a prefix of a token, which a plain substring search
    // would accept.
    EXPECT_FALSE(hasGLExtension(first.substr(0, first.size() - 1).c_str()));
    EXPECT_FALSE(hasGLExtension("WGL_EXT_swap_control"));
}
