// Ball drawing: spinning spheres first, then the bursts of destroyed balls
// over them, and the removal of balls whose burst has finished.
#include <GL/gl.h>
#include <GL/glu.h>

#include "app/FrameTimer.h"
#include "app/TextureSet.h"
#include "render/Scene.h"
#include "sim/Ball.h"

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

void drawSphere(Ball& ball, float dt) {
    glPushMatrix();
    glTranslatef(ball.pos.x, ball.pos.y, ball.pos.z);
    glBindTexture(GL_TEXTURE_2D, textureSet.names[sphereTexture(ball.kind)]);
    ball.spin = ball.spin + ball.spinRate * dt;
    const float angle = ball.spin.length();
    const Vec3 axis = ball.spin.normalized();
    glRotatef(angle, axis.x, axis.y, axis.z);
    // The list holds a unit sphere; scaling by the radius gives the same
    // vertices and texture coordinates as a sphere of that radius.
    glScalef(ball.radius, ball.radius, ball.radius);
    glCallList(ballSphereList);
    glPopMatrix();
}

void drawBurst(Ball& ball, float dt) {
    glDepthMask(GL_FALSE);
    glPushMatrix();
    glEnable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, textureSet.names[burstTexture(ball.kind)]);
    ball.burstAlpha -= dt * ball.burstFadeRate;
    if (ball.burstAlpha < 0.0f) {
        // Faded out: removed by the next frame's second pass.
        ball.state = DEAD;
    } else {
        ball.burstScale += dt * ball.burstGrowthRate;
        glColor4f(1.0f, 1.0f, 1.0f, ball.burstAlpha);
        const float s = ball.burstScale;
        glScalef(s, s, s);
        glTranslatef(ball.pos.x / s, ball.pos.y / s, ball.pos.z / s);
        glCallList(spriteCrossList);
    }
    glPopMatrix();
    glDepthMask(GL_TRUE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_BLEND);
}

void drawBall(Ball& ball, int pass) {
    if (!ball.visible) return;
    const float dt = ball.clock ? ball.clock->delta() : 0.0f;
    if (pass == 0 && ball.state == ACTIVE)
        drawSphere(ball, dt);
    else if (pass == 1 && ball.state == DYING)
        drawBurst(ball, dt);
}

} // namespace

void BallList::draw() {
    if (!items) return;
    if (ballSphereList == 0) buildBallSphereList();
    for (int i = 0; i < count; ++i)
        drawBall(items[i], 0);
    // A removed ball's successor moves into its slot and is drawn there; it is
    // examined for removal only in the next frame.
    for (int i = 0; i < count; ++i) {
        if (items[i].state == DEAD) remove(i);
        if (i < count) drawBall(items[i], 1);
    }
}
