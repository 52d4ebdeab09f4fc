// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The view: follows the Player's eye or rides a ball. It holds pointers to
// the followed object's fields so it always sees their current values.

class Player;
struct Ball;
class BallList;

struct LookAtCentre {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

class Camera {
  public:
    Player* player = nullptr;
    Ball* ball = nullptr; // meaningful only while attachedToBall is set
    float* eyeX = nullptr;
    float* eyeY = nullptr;
    float* eyeZ = nullptr;
    float* upX = nullptr;
    float* upY = nullptr;
    float* upZ = nullptr;
    int ballIndex = 0;
    int attachedToBall = 0; // 0 follows the player, 1 rides a ball

    void attachToPlayer(Player& p, int index);
    void attachToBall(Ball& b, int index);
    // The console's "camtach": rides ball n of the list (hidden while ridden,
    // a ball spawned into its slot too), or follows the player for n below 0.
    // The ball left behind is shown again. A slot past the live balls is refused.
    bool ride(BallList& list, Player& p, int n);
    // Player: position + its look direction from the angles. Ball: pos + its
    // spin as a unit vector.
    LookAtCentre center() const;
    // Loads the view onto the modelview matrix: gluLookAt and, on a ball, the
    // ball's spin rotation.
    void apply() const;
};

extern Camera camera;
