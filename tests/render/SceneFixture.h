// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Shared set-up of the scene tests: the real GL context on the private X
// server, the render state the game sets at start-up, the world scale and
// the display lists. Textures are not loaded, so every surface is drawn in
// its plain colour and shapes can be measured exactly.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/FrameTimer.h"
#include "app/Window.h"
#include "support/Clock.h"
#include "support/GLContext.h"

struct GLSnapshot {
    double modelview[16];
    double projection[16];
    int modelviewDepth, projectionDepth, attribDepth, matrixMode;
    unsigned char depthMask, depthTest, blend, texture;
    float colour[4];

    bool operator==(const GLSnapshot& o) const {
        return std::memcmp(modelview, o.modelview, sizeof modelview) == 0 &&
               std::memcmp(projection, o.projection, sizeof projection) == 0 &&
               modelviewDepth == o.modelviewDepth && projectionDepth == o.projectionDepth &&
               attribDepth == o.attribDepth && matrixMode == o.matrixMode &&
               depthMask == o.depthMask && depthTest == o.depthTest && blend == o.blend &&
               texture == o.texture && std::memcmp(colour, o.colour, sizeof colour) == 0;
    }
};

// The fields in which two snapshots differ, for failure messages.
inline std::string differences(const GLSnapshot& a, const GLSnapshot& b) {
    std::string d;
    if (std::memcmp(a.modelview, b.modelview, sizeof a.modelview)) d += " modelview";
    if (std::memcmp(a.projection, b.projection, sizeof a.projection)) d += " projection";
    if (a.modelviewDepth != b.modelviewDepth) d += " modelview-depth";
    if (a.projectionDepth != b.projectionDepth) d += " projection-depth";
    if (a.attribDepth != b.attribDepth) d += " attrib-depth";
    if (a.matrixMode != b.matrixMode) d += " matrix-mode";
    if (a.depthMask != b.depthMask) d += " depth-mask";
    if (a.depthTest != b.depthTest) d += " depth-test";
    if (a.blend != b.blend) d += " blend";
    if (a.texture != b.texture) d += " texture";
    if (std::memcmp(a.colour, b.colour, sizeof a.colour)) d += " colour";
    return d;
}

inline GLSnapshot snapshotGL() {
    GLSnapshot s{};
    glGetDoublev(GL_MODELVIEW_MATRIX, s.modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, s.projection);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelviewDepth);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.projectionDepth);
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &s.attribDepth);
    glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    s.depthMask = mask;
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    s.blend = glIsEnabled(GL_BLEND);
    s.texture = glIsEnabled(GL_TEXTURE_2D);
    glGetFloatv(GL_CURRENT_COLOR, s.colour);
    return s;
}

class SceneGL : public ::testing::Test {
  protected:
    static constexpr int width = 1024;
    static constexpr int height = 768;

    static GLTestContext& context() { return sharedGLContext(width, height); }

    void SetUp() override;
    void TearDown() override;

    // Start-up render state of the game, a cleared black buffer, identity modelview.
    void startFrame(float r = 0, float g = 0, float b = 0);
    Image frame() const { return context().readBack(); }
};

// Count of pixels brighter than the threshold in any channel.
int litPixels(const Image& img, int x, int y, int w, int h, int threshold = 8);
// Bounding box of the lit pixels in a rectangle; false when none.
bool litBox(const Image& img, int x, int y, int w, int h, int& x0, int& y0, int& x1, int& y1,
            int threshold = 8);
