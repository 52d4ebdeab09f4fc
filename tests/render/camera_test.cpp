// SPDX-License-Identifier: GPL-2.0-or-later
// The camera's targets and its look-at centre.
#include <cmath>

#include <gtest/gtest.h>

#include "game/Player.h"
#include "render/Camera.h"
#include "sim/Ball.h"

namespace {

class CameraTest : public ::testing::Test {
  protected:
    // Assigning a new Player resets the fields but keeps the object's address, so pointers the
    // camera already holds stay valid.
    void SetUp() override { player = Player(); }
    // The camera outlives each test while a ball is local to its test body, so it must point back
    // at the player before the next test.
    void TearDown() override { camera.attachToPlayer(player, 0); }
};

TEST_F(CameraTest, FollowsThePlayersFieldsThroughPointers) {
    player.position = Vec3(1.0f, 2.0f, 3.0f);
    player.up = Vec3(0.0f, 1.0f, 0.0f);
    camera.attachToPlayer(player, 4);
    EXPECT_EQ(camera.attachedToBall, 0);
    EXPECT_EQ(camera.ballIndex, 4);
    EXPECT_EQ(camera.player, &player);
    player.position.x = 7.0f; // the camera sees later moves
    EXPECT_FLOAT_EQ(*camera.eyeX, 7.0f);
    EXPECT_FLOAT_EQ(*camera.eyeZ, 3.0f);
    EXPECT_FLOAT_EQ(*camera.upY, 1.0f);
}

TEST_F(CameraTest, PlayerCentreIsOneLookDirectionAhead) {
    player.position = Vec3(1.0f, 2.0f, 3.0f);
    player.pitch = 0.3f;
    player.yaw = 1.1f;
    camera.attachToPlayer(player, 0);
    // The test set pitch and yaw directly, so lookDir has to be worked out from them before it is
    // read. A positive pitch looks down: y is -sin(0.3), about -0.296.
    player.updateLookDir();
    EXPECT_NEAR(player.lookDir.x, std::cos(0.3) * std::cos(1.1), 1e-6);
    EXPECT_NEAR(player.lookDir.y, -std::sin(0.3), 1e-6);
    EXPECT_NEAR(player.lookDir.z, std::cos(0.3) * std::sin(1.1), 1e-6);
    LookAtCentre c = camera.center();
    EXPECT_NEAR(c.x, 1.0 + player.lookDir.x, 1e-6);
    EXPECT_NEAR(c.y, 2.0 + player.lookDir.y, 1e-6);
    EXPECT_NEAR(c.z, 3.0 + player.lookDir.z, 1e-6);
}

struct SpinCase {
    Vec3 spin;
    // The spin scaled to length one: (3, 4, 0) has length 5 and gives (0.6, 0.8, 0). A zero spin
    // has no direction, so the centre falls on the ball itself.
    Vec3 offset; // centre - pos
};

class BallCentre : public CameraTest, public ::testing::WithParamInterface<SpinCase> {};

TEST_P(BallCentre, BallCentreIsAlongItsSpin) {
    Ball b;
    b.pos = Vec3(5.0f, 1.0f, -2.0f);
    b.cameraUp = Vec3(0.0f, 1.0f, 0.0f);
    b.spin = GetParam().spin;
    camera.attachToBall(b, 9);
    EXPECT_EQ(camera.attachedToBall, 1);
    EXPECT_EQ(camera.ball, &b);
    // Comparing addresses, not values, shows that the camera follows the ball's own fields and
    // holds no copy of them.
    EXPECT_EQ(camera.eyeY, &b.pos.y);
    EXPECT_EQ(camera.upY, &b.cameraUp.y);
    LookAtCentre c = camera.center();
    const Vec3& o = GetParam().offset;
    EXPECT_NEAR(c.x, 5.0 + o.x, 1e-6);
    EXPECT_NEAR(c.y, 1.0 + o.y, 1e-6);
    EXPECT_NEAR(c.z, -2.0 + o.z, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Spins, BallCentre,
                         ::testing::Values(SpinCase{Vec3(0, 0, 30), Vec3(0, 0, 1)},
                                           SpinCase{Vec3(3, 4, 0), Vec3(0.6f, 0.8f, 0)},
                                           SpinCase{Vec3(0, 0, 0), Vec3(0, 0, 0)}));

} // namespace
