// Ball drawing: spinning spheres first, then the bursts of destroyed balls
// over them, and the removal of balls whose burst has finished.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "app/FrameTimer.h"
#include "app/TextureSet.h"
#include "render/Scene.h"
#include "render/ViewVolume.h"
#include "sim/Ball.h"

BallSubmission ballSubmission = BallSubmission::skipHidden;

namespace {

int sphereTexture(BallKind kind) {
    switch (kind) {
    case HEALTH:
        return TEX_HEALTH_BALL;
    case AMMO:
        return TEX_AMMO_BALL;
    case STALL:
        return TEX_TIMER;
    default:
        return TEX_BALL;
    }
}

int burstTexture(BallKind kind) {
    switch (kind) {
    case HEALTH:
        return TEX_MEDIC_SPARK;
    case AMMO:
        return TEX_AMMO_SPARK;
    case STALL:
        return TEX_TIMER;
    default:
        return TEX_SPARK;
    }
}

float frameDelta(const Ball& ball) {
    return ball.clock ? ball.clock->delta() : 0.0f;
}

// Drawing is what turns a ball: the spin grows by its rate every drawn frame.
void advanceSpin(Ball& ball, float dt, float& angle, Vec3& axis) {
    ball.spin = ball.spin + ball.spinRate * dt;
    angle = ball.spin.length();
    axis = ball.spin.normalized();
}

// Fades and grows the burst; false once it has faded out (the ball is then
// DEAD and removed by the next frame's second pass).
bool advanceBurst(Ball& ball, float dt) {
    ball.burstAlpha -= dt * ball.burstFadeRate;
    if (ball.burstAlpha < 0.0f) {
        ball.state = DEAD;
        return false;
    }
    ball.burstScale += dt * ball.burstGrowthRate;
    return true;
}

void sendSphere(const Ball& ball, float angle, const Vec3& axis) {
    glPushMatrix();
    glTranslatef(ball.pos.x, ball.pos.y, ball.pos.z);
    glRotatef(angle, axis.x, axis.y, axis.z);
    // The list holds a unit sphere; scaling by the radius gives the same
    // vertices and texture coordinates as a sphere of that radius.
    glScalef(ball.radius, ball.radius, ball.radius);
    glCallList(ballSphereList);
    glPopMatrix();
}

void sendBurst(const Ball& ball) {
    glColor4f(1.0f, 1.0f, 1.0f, ball.burstAlpha);
    glPushMatrix();
    const float s = ball.burstScale;
    glScalef(s, s, s);
    glTranslatef(ball.pos.x / s, ball.pos.y / s, ball.pos.z / s);
    glCallList(spriteCrossList);
    glPopMatrix();
}

// ---- every ball on its own -------------------------------------------------

void drawSphere(Ball& ball, float dt) {
    glBindTexture(GL_TEXTURE_2D, textureSet.names[sphereTexture(ball.kind)]);
    float angle = 0.0f;
    Vec3 axis;
    advanceSpin(ball, dt, angle, axis);
    sendSphere(ball, angle, axis);
}

void drawBurst(Ball& ball, float dt) {
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, textureSet.names[burstTexture(ball.kind)]);
    if (advanceBurst(ball, dt)) sendBurst(ball);
    glDepthMask(GL_TRUE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_BLEND);
}

void drawBall(Ball& ball, int pass) {
    if (!ball.visible) return;
    const float dt = frameDelta(ball);
    if (pass == 0 && ball.state == ACTIVE)
        drawSphere(ball, dt);
    else if (pass == 1 && ball.state == DYING)
        drawBurst(ball, dt);
}

void drawEveryBall(BallList& list) {
    for (int i = 0; i < list.count; ++i)
        drawBall(list.items[i], 0);
    // A removed ball's successor moves into its slot and is drawn there; it is
    // examined for removal only in the next frame.
    for (int i = 0; i < list.count; ++i) {
        if (list.items[i].state == DEAD) list.remove(i);
        if (i < list.count) drawBall(list.items[i], 1);
    }
}

// ---- hidden balls skipped, each texture bound once per run ----------------

// The texture unit's binding as this pass left it.
struct Binding {
    bool known = false;
    unsigned int name = 0;

    void bind(unsigned int texture) {
        if (known && name == texture) return;
        glBindTexture(GL_TEXTURE_2D, texture);
        known = true;
        name = texture;
    }
};

// The burst sprite is two crossed quads of 100 x 80 design units, scaled.
float burstRadius(const Ball& ball) {
    const double a = 50.0 * (double)worldScale, b = 40.0 * (double)worldScale;
    return (float)((double)ball.burstScale * std::sqrt(a * a + b * b));
}

void drawSkippingHidden(BallList& list) {
    ViewVolume view;
    {
        double modelview[16], projection[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        view.set(modelview, projection);
    }
    Binding binding;
    // What the plain way would leave bound: its last bind.
    bool anyBind = false;
    unsigned int lastBind = 0;

    for (int i = 0; i < list.count; ++i) {
        Ball& ball = list.items[i];
        if (!ball.visible || ball.state != ACTIVE) continue;
        float angle = 0.0f;
        Vec3 axis;
        advanceSpin(ball, frameDelta(ball), angle, axis);
        lastBind = textureSet.names[sphereTexture(ball.kind)];
        anyBind = true;
        if (!view.mayShow(ball.pos, ball.radius)) continue;
        binding.bind(lastBind);
        sendSphere(ball, angle, axis);
    }

    bool anyBurst = false;
    bool burstState = false;
    for (int i = 0; i < list.count; ++i) {
        if (list.items[i].state == DEAD) list.remove(i);
        if (i >= list.count) break;
        Ball& ball = list.items[i];
        if (!ball.visible || ball.state != DYING) continue;
        anyBurst = true;
        lastBind = textureSet.names[burstTexture(ball.kind)];
        anyBind = true;
        if (!advanceBurst(ball, frameDelta(ball))) continue;
        // A scale that is not a positive number cannot be bounded: sent as is.
        const bool bounded = ball.burstScale > 0.0f && std::isfinite(ball.burstScale);
        if (bounded && !view.mayShow(ball.pos, burstRadius(ball))) continue;
        if (!burstState) {
            glDepthMask(GL_FALSE);
            glEnable(GL_BLEND);
            burstState = true;
        }
        binding.bind(lastBind);
        sendBurst(ball);
    }

    // Leave the state exactly as the plain way does.
    if (anyBurst) {
        glDepthMask(GL_TRUE);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glDisable(GL_BLEND);
    }
    if (anyBind) binding.bind(lastBind);
}

} // namespace

void BallList::draw() {
    if (!items) return;
    if (ballSphereList == 0) buildBallSphereList();
    if (ballSubmission == BallSubmission::everyBall)
        drawEveryBall(*this);
    else
        drawSkippingHidden(*this);
}
