#pragma once
// The view: follows the Player's eye or rides a ball. It holds pointers to
// the followed object's fields so it always sees their current values.

class Player;
struct Ball;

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
    // Player: position + lookDir. Ball: pos + its spin as a unit vector.
    LookAtCentre center() const;
    // Recomputes the followed player's lookDir from its angles.
    void refreshLookDir() const;
    // Loads the view onto the modelview matrix: lookDir refresh, gluLookAt and,
    // on a ball, the ball's spin rotation.
    void apply() const;
};

extern Camera camera;
