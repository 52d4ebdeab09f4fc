// SPDX-License-Identifier: GPL-2.0-or-later
// The GAME frame and the static arena geometry.
#include "render/Scene.h"
#include "render/Overlay.h"

#include "core/platform/OpenGL.h"
#include <cmath>

#include "core/FrameTimer.h"
#include "render/TextureSet.h"
#include "game/Game.h"
#include "game/Player.h"
#include "render/BallSphere.h"
#include "render/Camera.h"
#include "render/Hud.h"
#include "sim/Ball.h"
#include "sim/WorldScale.h"

// When set, buildBallSphereList draws with this one and leaves it alive; when null, it makes a
// temporary one and deletes it.
GLUquadric* quadric = nullptr;
// List names, 0 while a list does not exist; deleteList puts the 0 back, so deleting twice does no
// harm.
unsigned int spriteCrossList = 0;
unsigned int backdropList = 0;
unsigned int domeList = 0;
unsigned int ballSphereList = 0;

// Green and blue share of the sky's colour: 1 draws the texture as it is, 0 leaves only red. The
// target follows the player's health.
float skyTint = 1.0f;
float skyTintTarget = 1.0f;
SkyScroll skyScroll;
SkyScroll skyScrollSpeed{0.07f, 0.0f, 0.05f};

namespace {
// The level start the sky was last drawn for: a new one starts the tint over.
int tintSerial = 0;
} // namespace

// drawSphereBand puts ring 0 at sphereStacks / 2, so the count must be even for that ring to start
// on the equator. With 60 stacks a ring is 3 degrees high, with 80 slices 4.5 degrees wide.
int sphereStacks = 60;
int sphereSlices = 80;

namespace {

constexpr double pi = 3.14159265358979323846;

float W() {
    return worldSize;
}
float S() {
    return worldScale;
}

// Size of the 2D overlays' pixel frame: the laid-out window, or the design
// frame before the layout exists.
double frameWidth() {
    return hudLayout.width > 0 ? hudLayout.width : 1024.0;
}
double frameHeight() {
    return hudLayout.height > 0 ? hudLayout.height : 768.0;
}

// A textured quad: four (u, v, x, y, z) corners in order.
struct Corner {
    float u, v, x, y, z;
};

// Texture, colour and blending are the caller's to set. Between glNewList and glEndList the
// corners are recorded in the list instead of drawn.
void quad(const Corner (&c)[4]) {
    glBegin(GL_QUADS);
    for (const Corner& k : c) {
        glTexCoord2f(k.u, k.v);
        glVertex3f(k.x, k.y, k.z);
    }
    glEnd();
}

// Horizontal square of half-size 2W at height y, texture 0..40 both ways.
void groundQuad(float y) {
    const float e = 2.0f * W();
    quad({{0, 0, -e, y, e}, {40, 0, e, y, e}, {40, 40, e, y, -e}, {0, 40, -e, y, -e}});
}

unsigned int newList() {
    return glGenLists(1);
}

void deleteList(unsigned int& list) {
    if (list != 0) glDeleteLists(list, 1);
    list = 0;
}

} // namespace

// Value 1 has no case of its own and shares the default with all unlisted values, so any int gives
// a usable texture index.
int floorTextureFor(int floorValue) {
    switch (floorValue) {
    case 0:
        return TEX_GROUND2;
    case 2:
        return TEX_GROUND3;
    case 3:
        return TEX_GROUND;
    default:
        return TEX_GROUND4;
    }
}

void setSphereTessellation() {
    sphereStacks = 60;
    sphereSlices = 80;
}

void initSkyScroll() {
    // Written in world units, so the repeat comes out as 2 at any scale.
    skyScroll.repeat = S() != 0.0f ? S() * (2.0f / S()) : 2.0f;
    skyScrollSpeed = SkyScroll{0.07f, 0.0f, 0.05f};
}

// Taking over the level serial here keeps the next updateSkyTint from treating the current level
// as a new one.
void resetSceneState() {
    skyTint = 1.0f;
    skyTintTarget = 1.0f;
    skyScroll.offsetU = 0.0f;
    skyScroll.offsetV = 0.0f;
    initSkyScroll();
    tintSerial = game.levelSerial;
}

// Two upright quads crossing at right angles, each given twice with opposite winding, so that they
// show from both sides even with back faces culled. No texture is bound in the list: the caller
// binds one first.
void buildSpriteCrossList() {
    deleteList(spriteCrossList);
    spriteCrossList = newList();
    const float a = 50.0f * S(), b = 40.0f * S();
    glNewList(spriteCrossList, GL_COMPILE);
    glBegin(GL_QUADS);
    // Here u follows the height and v the width: corner 0 to corner 1 runs across the quad and
    // changes only v.
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const float v[4][4][3] = {
        {{-a, -b, 0}, {a, -b, 0}, {a, b, 0}, {-a, b, 0}},
        {{-a, b, 0}, {a, b, 0}, {a, -b, 0}, {-a, -b, 0}},
        {{0, -b, a}, {0, -b, -a}, {0, b, -a}, {0, b, a}},
        {{0, b, a}, {0, b, -a}, {0, -b, -a}, {0, -b, a}},
    };
    for (const auto& q : v)
        for (int i = 0; i < 4; ++i) {
            glTexCoord2f(uv[i][0], uv[i][1]);
            glVertex3f(q[i][0], q[i][1], q[i][2]);
        }
    glEnd();
    glEndList();
}

// The list keeps the texture names and world sizes as they are at this moment, so it must be built
// again when either changes.
void buildBackdropList() {
    deleteList(backdropList);
    backdropList = newList();
    // The walls reach from the lower plane of drawGround (-450 S) up to the height of drawSky's
    // plane (W + S), and all three extend 2W from the centre, so their edges meet.
    const float e = 2.0f * W(), top = W() + S(), bottom = -450.0f * S();
    glNewList(backdropList, GL_COMPILE);
    glColor4f(1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, textureSet.names[TEX_OUTER_WALLS]);
    quad({{0, 10, -e, top, e},
          {10, 10, -e, top, -e},
          {10, 0, -e, bottom, -e},
          {0, 0, -e, bottom, e}});
    // The outer walls stand behind everything; only the first one writes depth.
    glDepthMask(GL_FALSE);
    quad({{0, 10, e, top, -e}, {10, 10, e, top, e}, {10, 0, e, bottom, e}, {0, 0, e, bottom, -e}});
    quad({{0, 10, e, top, e}, {10, 10, -e, top, e}, {10, 0, -e, bottom, e}, {0, 0, e, bottom, e}});
    quad({{0, 10, -e, top, -e},
          {10, 10, e, top, -e},
          {10, 0, e, bottom, -e},
          {0, 0, -e, bottom, -e}});
    glEnable(GL_BLEND);
    if (!textureSet.loadFailed[TEX_GRAFFITI]) {
        const float w = W();
        // Set 20 scaled units in from the wall at -e, so the picture lies clearly in front of it
        // instead of sharing its plane and flickering. The poster does the same on the opposite
        // side.
        const float west = 20.0f * S() - e;
        glBindTexture(GL_TEXTURE_2D, textureSet.names[TEX_GRAFFITI]);
        quad({{0, 1, west, 0.75f * w, -w},
              {1, 1, west, 0.75f * w, w},
              {1, 0, west, 0.25f * w, w},
              {0, 0, west, 0.25f * w, -w}});
        const float east = e - 20.0f * S();
        glBindTexture(GL_TEXTURE_2D, textureSet.names[TEX_POSTER]);
        // Half alpha lets the wall show through the poster. This colour is still current after the
        // list has run, so what follows must set its own.
        glColor4f(1, 1, 1, 0.5f);
        quad({{0, 1, east, w - S(), -w},
              {1, 1, east, w - S(), w},
              {1, 0, east, 0.5f * w, w},
              {0, 0, east, 0.5f * w, -w}});
    }
    glDisable(GL_BLEND);
    // Lists change the real GL state each time they run; left off, the depth mask would stop later
    // drawing from writing depth.
    glDepthMask(GL_TRUE);
    glEndList();
}

// Rings are counted upwards from the equator: with 60 stacks, ring 0 spans 0 to 3 degrees of
// elevation and ring 29 ends at the pole. Passing firstRing + ringCount above stacks / 2 would run
// past the pole.
void drawSphereBand(float radius, int firstRing, int ringCount) {
    const int stacks = sphereStacks, slices = sphereSlices;
    const double dPhi = 180.0 / stacks, dTheta = 360.0 / slices;
    const double toRad = pi / 180.0;
    glBegin(GL_TRIANGLES);
    for (int j = 0; j < slices; ++j) {
        const double th0d = j * dTheta, th1d = (j + 1) * dTheta;
        const double th0 = th0d * toRad, th1 = th1d * toRad;
        // s falls from 10 to -10 round the circle, 0.25 per slice of 4.5 degrees. The ends differ
        // by a whole 20 repeats, so a repeating texture meets itself at the seam.
        const float s0 = (float)((180.0 - th0d) / 18.0), s1 = (float)((180.0 - th1d) / 18.0);
        const int first = stacks / 2 + firstRing;
        for (int i = first; i < first + ringCount; ++i) {
            const double ph0 = (i * dPhi - 90.0) * toRad, ph1 = ((i + 1) * dPhi - 90.0) * toRad;
            // t is 10 on the equator and 20 at the pole, so a ring of 3 degrees takes a third of a
            // repeat.
            const float t0 = (float)((ph0 + pi / 2) * 20.0 / pi);
            const float t1 = (float)((ph1 + pi / 2) * 20.0 / pi);
            auto corner = [radius](double th, double ph, float s, float t) {
                glTexCoord2f(s, t);
                glVertex3f((float)(radius * std::cos(th) * std::cos(ph)),
                           (float)(radius * std::sin(ph)),
                           (float)(radius * std::sin(th) * std::cos(ph)));
            };
            // Two triangles per cell. In the ring that touches the pole both upper corners fall
            // together, so the first triangle has practically no area and the second fills the
            // cell.
            corner(th0, ph0, s0, t0);
            corner(th0, ph1, s0, t1);
            corner(th1, ph1, s1, t1);
            corner(th0, ph0, s0, t0);
            corner(th1, ph1, s1, t1);
            corner(th1, ph0, s1, t0);
        }
    }
    glEnd();
}

// The given wall texture covers only the lowest ring, the other one everything from there to the
// pole: rings 1 to 29 with 60 stacks. Blending lets what was drawn earlier show through, so the
// list belongs after the sky, walls and ground.
void buildDomeList(unsigned int wallTexture, float radius) {
    deleteList(domeList);
    domeList = newList();
    glNewList(domeList, GL_COMPILE);
    glEnable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, wallTexture);
    drawSphereBand(radius, 0, 1);
    glBindTexture(GL_TEXTURE_2D, textureSet.names[TEX_WALLS_TGA]);
    drawSphereBand(radius, 1, sphereStacks / 2 - 1);
    glDisable(GL_BLEND);
    glEndList();
}

// The sphere has radius 1, so whoever calls the list scales it to the ball's size.
void buildBallSphereList() {
    deleteList(ballSphereList);
    GLUquadric* q = quadric;
    if (!q) {
        q = gluNewQuadric();
        gluQuadricTexture(q, GL_TRUE);
    }
    ballSphereList = newList();
    glNewList(ballSphereList, GL_COMPILE);
    gluSphere(q, 1.0, 10, 10);
    glEndList();
    if (q != quadric) gluDeleteQuadric(q);
    captureBallSphere();
    startBallPassHelpers();
}

// Needs a current GL context, with textures loaded and the world's size set, since the lists
// record both. Each builder deletes its old list first, so calling this again rebuilds them.
void buildDisplayLists() {
    buildSpriteCrossList();
    buildBackdropList();
    buildDomeList(textureSet.names[TEX_WALLS_BMP], worldSize);
    buildBallSphereList();
}

void deleteDisplayLists() {
    deleteList(spriteCrossList);
    deleteList(backdropList);
    deleteList(domeList);
    deleteList(ballSphereList);
    releaseBallSphere();
}

// Moves the tint towards health / 100 by at most dt * skyTintRate. At health 40 it sinks from 1 to
// 0.4 and stops there: the clamps keep it from overshooting and swinging about the target. A new
// level first jumps back to 1.
void updateSkyTint(float dt) {
    if (tintSerial != game.levelSerial) {
        tintSerial = game.levelSerial;
        skyTint = 1.0f;
    }
    skyTintTarget = (float)player.health * 0.01f;
    if (skyTint < skyTintTarget) {
        skyTint += dt * skyTintRate;
        if (skyTint > skyTintTarget) skyTint = skyTintTarget;
    } else if (skyTint > skyTintTarget) {
        skyTint -= dt * skyTintRate;
        if (skyTint < skyTintTarget) skyTint = skyTintTarget;
    }
}

// Advances the scroll as well as drawing, so call it once per frame; a dt of 0 draws the sky
// standing still.
void drawSky(float dt) {
    glColor3f(1.0f, skyTint, skyTint);
    glBindTexture(GL_TEXTURE_2D, textureSet.names[TEX_SKY]);
    skyScroll.offsetU += dt * skyScrollSpeed.offsetU;
    skyScroll.repeat += dt * skyScrollSpeed.repeat;
    skyScroll.offsetV += dt * skyScrollSpeed.offsetV;
    const float e = 2.0f * W();
    // Both offsets wrap: the texture repeats, and small offsets keep the
    // texture coordinates precise however long the game runs.
    if (std::fabs(skyScroll.offsetU) >= e) skyScroll.offsetU = 0.0f;
    if (std::fabs(skyScroll.offsetV) >= e) skyScroll.offsetV = 0.0f;
    const float u = skyScroll.offsetU, v = skyScroll.offsetV, r = skyScroll.repeat;
    const float y = W() + S();
    quad({{u, v, -e, y, e}, {u + r, v, e, y, e}, {u + r, v + r, e, y, -e}, {u, v + r, -e, y, -e}});
}

// The lower plane must come first: the floor at height 0 is blended over what the colour buffer
// already holds.
void drawGround() {
    glColor4f(1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, textureSet.names[TEX_GROUND2]);
    groundQuad(-450.0f * S());
    // Transparent parts of the floor show the lower plane beneath.
    glBindTexture(GL_TEXTURE_2D, textureSet.names[floorTextureFor(game.floorStyle)]);
    glEnable(GL_BLEND);
    groundQuad(0.0f);
    glDisable(GL_BLEND);
}

// beginOverlay saves neither colour, blending, texturing nor the depth test, so these are put back
// by hand here.
void drawFadeOverlay() {
    const double w = frameWidth(), h = frameHeight();
    // The colour comes back at the end, so whatever draws next finds its own.
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    glEnable(GL_BLEND);
    // The HUD icons lie nearer than the overlay's plane; without the depth
    // test the black covers them too, so a level really starts black.
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    beginOverlay(0.0, w, h, 0.0, -1.0, 1.0);
    // With texturing on, the black quad's alpha would be multiplied by that of whichever texture
    // is bound.
    glDisable(GL_TEXTURE_2D);

    glColor4f(0.0f, 0.0f, 0.0f, game.fadeAlpha());
    glBegin(GL_QUADS);
    glVertex3f(0.0f, 0.0f, 0.5f);
    glVertex3f((float)w, 0.0f, 0.5f);
    glVertex3f((float)w, (float)h, 0.5f);
    glVertex3f(0.0f, (float)h, 0.5f);
    glEnd();

    glEnable(GL_TEXTURE_2D);
    endOverlay();

    glColor4fv(colour);
    if (depthTest) glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}

void drawCrosshair(bool consoleHidden) {
    if (player.lifeState != 0 || !consoleHidden) return;
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    glEnable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, 0.5f);

    GLdouble modelview[16], projection[16];
    GLint viewport[4];
    // Read before beginOverlay replaces both matrices; the camera's view must still be loaded at
    // this point.
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const Vec3 aim = player.position + lookDirection(player.pitch, player.yaw);
    GLdouble wx = 0, wy = 0, wz = 0;
    gluProject(aim.x, aim.y, aim.z, modelview, projection, viewport, &wx, &wy, &wz);

    const HudLayout& l = hudLayout;
    // A scale not yet laid out counts as 1, which also keeps the divisions below from dividing by
    // zero.
    const float sx = l.sx > 0 ? l.sx : 1.0f, sy = l.sy > 0 ? l.sy : 1.0f;
    const float sz = l.sz > 0 ? l.sz : 1.0f;
    // Here y grows upwards, as in gluProject's results, unlike the fade's frame where it grows
    // downwards.
    beginOverlay(0.0, viewport[2], 0.0, viewport[3], -1.0, 1.0);
    glScalef(sx, sy, sz);
    // The scale applies to this shift too, hence the divisions: with sx = 2 and wx = 800 it moves
    // 400, which lands on pixel 800, while the 30 units of half-width become 60 pixels. Depth
    // comes out as 1, on the near plane.
    glTranslated(wx / sx, wy / sy, 1.0 / sz);

    glBindTexture(GL_TEXTURE_2D, textureSet.names[TEX_CROSSHAIR]);
    quad({{0, 0, -30, -30, 0}, {1, 0, 30, -30, 0}, {1, 1, 30, 30, 0}, {0, 1, -30, 30, 0}});

    endOverlay();
    glColor4fv(colour);
    glDisable(GL_BLEND);
}

// The camera comes first because everything after it is placed by its view. The order then runs
// from back to front for blending: sky, walls, ground and last the dome.
void drawArena(float dt) {
    camera.apply();
    updateSkyTint(dt);
    drawSky(dt);
    // Clears the sky's red tint, which would otherwise stay the current colour.
    glColor3f(1.0f, 1.0f, 1.0f);
    glCallList(backdropList);
    drawGround();
    glCallList(domeList);
}
