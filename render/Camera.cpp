/*
 * Points the view at a player's or a ball's own position and up vector. ride() picks the target
 * and keeps the balls' visible flags and the list's hiddenSlot in step with it. apply() then reads
 * through the pointers, aims at center() and multiplies the result onto the current matrix.
 */
#include "render/Camera.h"

#include "core/platform/OpenGL.h"

#include "game/Player.h"
#include "sim/Ball.h"

Camera camera;

void Camera::attachToPlayer(Player& p, int index) {
    player = &p;
    eyeX = &p.position.x;
    eyeY = &p.position.y;
    eyeZ = &p.position.z;
    upX = &p.up.x;
    upY = &p.up.y;
    upZ = &p.up.z;
    ballIndex = index;
    attachedToBall = 0;
}

void Camera::attachToBall(Ball& b, int index) {
    ball = &b;
    eyeX = &b.pos.x;
    eyeY = &b.pos.y;
    eyeZ = &b.pos.z;
    upX = &b.cameraUp.x;
    upY = &b.cameraUp.y;
    upZ = &b.cameraUp.z;
    ballIndex = index;
    attachedToBall = 1;
}

// A refused n, such as 3 in a list of 3, changes nothing; a negative n works even with an empty
// list.
bool Camera::ride(BallList& list, Player& p, int n) {
    // The camera never rides a record that is not a live ball.
    if (n >= 0 && (n >= list.count || list.items == nullptr)) return false;
    // Comes before the new ball is hidden, so riding the same ball again still ends with it
    // hidden.
    if (attachedToBall && ball != nullptr) ball->visible = true;
    if (n < 0) {
        attachToPlayer(p, 0);
        list.hiddenSlot = -1;
    } else {
        attachToBall(list.items[n], n);
        list.items[n].visible = false;
        list.hiddenSlot = n;
    }
    return true;
}

LookAtCentre Camera::center() const {
    LookAtCentre c;
    if (attachedToBall) {
        if (ball == nullptr) return c;
        Vec3 dir = ball->spin;
        // A ball that has not spun yet looks along its zero spin.
        if (dir.x != 0.0f || dir.y != 0.0f || dir.z != 0.0f) dir = dir.normalized();
        Vec3 at = ball->pos + dir;
        c.x = at.x;
        c.y = at.y;
        c.z = at.z;
    } else if (player != nullptr) {
        Vec3 at = player->position + lookDirection(player->pitch, player->yaw);
        c.x = at.x;
        c.y = at.y;
        c.z = at.z;
    }
    return c;
}

void Camera::apply() const {
    // Until something is attached the pointers are null, and the matrix stays as it was.
    if (eyeX == nullptr || upX == nullptr) return;
    LookAtCentre c = center();
    gluLookAt(*eyeX, *eyeY, *eyeZ, c.x, c.y, c.z, *upX, *upY, *upZ);
    if (attachedToBall && ball != nullptr)
        glRotatef(ball->spin.length(), ball->pos.x, ball->pos.y, ball->pos.z);
}
