// SPDX-License-Identifier: GPL-2.0-or-later
// The game's picture at its own size in a window of another size: drawn
// off-screen, read back at the game's size, scaled into the window with
// black bars, and the game's GL state left as it was.
#include "app/Canvas.h"
#include "support/GLContext.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

class CanvasTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!sharedGLContext().ok()) GTEST_SKIP() << "no GL context";
    }
    void TearDown() override {
        canvas.release();
        glViewport(0, 0, sharedGLContext().width(), sharedGLContext().height());
    }
    static GLint framebufferBinding() {
        GLint name = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
        return name;
    }
};

bool near(const Rgb& c, int r, int g, int b) {
    return std::abs(c.r - r) < 8 && std::abs(c.g - g) < 8 && std::abs(c.b - b) < 8;
}

// Fills the bound target: red on the left half, green on the right.
void drawHalves(int w, int h) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, w / 2, h);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(w / 2, 0, w - w / 2, h);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

} // namespace

TEST_F(CanvasTest, AnotherSizedPictureIsScaledIntoTheWindowBetweenBlackBars) {
    const int gw = 512, gh = 256; // the game's size; the window is 1024 x 768
    ASSERT_TRUE(canvas.init(gw, gh, 32));
    canvas.begin();
    ASSERT_TRUE(canvas.scaling());
    EXPECT_NE(framebufferBinding(), 0);

    glViewport(0, 0, gw, gh);
    drawHalves(gw, gh);
    // Read as a screenshot just before the swap would: the game-size picture.
    std::vector<unsigned char> frame((size_t)gw * gh * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, gw, gh, GL_RGB, GL_UNSIGNED_BYTE, frame.data());
    EXPECT_EQ(frame[0], 255);
    EXPECT_EQ(frame[1], 0);
    const size_t right = ((size_t)(gh - 1) * gw + gw - 1) * 3;
    EXPECT_EQ(frame[right], 0);
    EXPECT_EQ(frame[right + 1], 255);

    // Game state that must come through the scaling untouched.
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.25f, 0.5f, 0.75f, 0.5f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glScalef(2.0f, 2.0f, 2.0f);
    glMatrixMode(GL_MODELVIEW);

    canvas.drawToWindow();
    EXPECT_EQ(framebufferBinding(), 0);
    const Image shown = sharedGLContext().readBack();
    ASSERT_EQ(shown.width, 1024);
    // 2:1 in 4:3: the full width, 512 rows high, 128-row bars above and below.
    EXPECT_TRUE(near(shown.mean(0, 0, 1024, 126), 0, 0, 0));
    EXPECT_TRUE(near(shown.mean(0, 642, 1024, 126), 0, 0, 0));
    EXPECT_TRUE(near(shown.mean(4, 132, 500, 504), 255, 0, 0));
    EXPECT_TRUE(near(shown.mean(520, 132, 500, 504), 0, 255, 0));
    EXPECT_TRUE(near(shown.at(2, 130), 255, 0, 0)) << "the picture reaches the left edge";
    EXPECT_TRUE(near(shown.at(1021, 637), 0, 255, 0)) << "and the right edge";

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], gw);
    EXPECT_EQ(viewport[3], gh);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], 0.25f);
    EXPECT_FLOAT_EQ(clear[2], 0.75f);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    EXPECT_FLOAT_EQ(projection[0], 2.0f);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(CanvasTest, AWindowOfTheGamesSizeIsDrawnDirectly) {
    ASSERT_TRUE(canvas.init(1024, 768, 32));
    canvas.begin();
    EXPECT_FALSE(canvas.scaling());
    EXPECT_EQ(framebufferBinding(), 0);
    drawHalves(1024, 768);
    const Image shown = sharedGLContext().readBack();
    EXPECT_TRUE(near(shown.at(10, 10), 255, 0, 0));
    EXPECT_TRUE(near(shown.at(1013, 757), 0, 255, 0));
}
