// SPDX-License-Identifier: GPL-2.0-or-later
// The camera loads its view onto the modelview matrix of a real context.
#include <GL/glu.h>

#include "support/FontFixture.h"
#include "game/Player.h"
#include "render/Camera.h"
#include "sim/Ball.h"

namespace {

// Copies the 16 values in OpenGL's column-major order, so an index in a failure message is column
// * 4 + row.
void modelview(GLdouble m[16]) {
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
}

class CameraView : public FontTest {
  protected:
    // The camera keeps pointers into its target, and the ball below is a local of its test.
    // Attaching to the player again keeps those pointers from outliving it.
    void TearDown() override {
        camera.attachToPlayer(player, 0);
        glLoadIdentity();
        FontTest::TearDown();
    }
};

TEST_F(CameraView, PlayerViewIsTheLookAtOfItsEyeAndAngles) {
    player.position = Vec3(1.0f, 0.5f, -2.0f);
    player.up = Vec3(0.0f, 1.0f, 0.0f);
    player.pitch = 0.2f;
    player.yaw = -0.7f;
    camera.attachToPlayer(player, 0);
    glLoadIdentity();
    camera.apply();
    GLdouble got[16], want[16];
    modelview(got);
    glLoadIdentity();
    const Vec3 look = lookDirection(0.2f, -0.7f);
    gluLookAt(1.0, 0.5, -2.0, 1.0 + look.x, 0.5 + look.y, -2.0 + look.z, 0, 1, 0);
    modelview(want);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5) << i;
}

TEST_F(CameraView, BallViewTurnsWithTheBallsSpin) {
    Ball b;
    b.pos = Vec3(2.0f, 3.0f, 1.0f);
    b.cameraUp = Vec3(0.0f, 1.0f, 0.0f);
    b.spin = Vec3(0.0f, 0.0f, 40.0f);
    camera.attachToBall(b, 0);
    glLoadIdentity();
    camera.apply();
    GLdouble got[16], want[16];
    modelview(got);
    glLoadIdentity();
    // The spin (0, 0, 40) has the direction (0, 0, 1), so the centre is (2, 3, 1) + (0, 0, 1) =
    // (2, 3, 2).
    gluLookAt(2, 3, 1, 2, 3, 2, 0, 1, 0);
    // The 40 degree turn is about the ball's position vector, and it must follow the look-at
    // because matrix order matters.
    glRotatef(40.0f, 2.0f, 3.0f, 1.0f);
    modelview(want);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5) << i;
}

} // namespace
