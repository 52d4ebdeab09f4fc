// SPDX-License-Identifier: GPL-2.0-or-later
// Heads-up display over the 3D scene.
#include "render/Hud.h"
#include "render/Overlay.h"

#include <GL/gl.h>
#include <climits>
#include <cmath>

#include "core/Config.h"
#include "render/TextureSet.h"
#include "game/Game.h"
#include "game/Player.h"
#include "render/FontSet.h"
#include "sim/Ball.h"

HudLayout hudLayout;
int info = 1;
FpsCounter fpsCounter;

Vec3 HudLayout::convert(float vx, float vy, float vz) const {
    return Vec3((vx + 512.0f) * sx, (384.0f - vy) * sy, vz * sz);
}

void HudLayout::layout(float windowWidth, float windowHeight) {
    width = windowWidth;
    height = windowHeight;
    halfWidth = width * 0.5f;
    halfHeight = height * 0.5f;
    sx = width * 0.0009765625f;
    sy = height * 0.0013020834f;
    sz = 1.0f;

    // Anchors of the centred frame, x right and y up, 1024 x 768 units.
    fpsPos = convert(430, 380, 0);
    scorePos = convert(-500, 380, 0);
    healthTextPos = convert(-390, -330, 0);
    healthIcon[0] = convert(-470, -380, 1);
    healthIcon[1] = convert(-470, -330, 1);
    healthIcon[2] = convert(-400, -330, 1);
    healthIcon[3] = convert(-400, -380, 1);
    consolePos = convert(-500, 150, 0);
    weaponIcon[0] = convert(-100, -380, 1);
    weaponIcon[1] = convert(-100, -340, 1);
    weaponIcon[2] = convert(40, -340, 1);
    weaponIcon[3] = convert(40, -380, 1);
    stallIcon[0] = convert(-500, 250, 1);
    stallIcon[1] = convert(-500, 300, 1);
    stallIcon[2] = convert(-450, 300, 1);
    stallIcon[3] = convert(-450, 250, 1);
    stallTextPos = convert(-440, 300, 0);
    ammoTextPos = convert(50, -330, 0);
    bannerPos = convert(-460, -340, 0);
    messagePos = convert(-250, 350, 0);
}

void HudLayout::centreText(const char* text, FontSet& fonts, int slot) {
    const TextSize size = fonts.measure(text, slot);
    gameOverPos =
        Vec3(512.0f * sx - (float)size.width * 0.5f, 384.0f * sy - (float)size.height * 0.5f, 0.0f);
}

void FpsCounter::reset() {
    timer.lap();
    for (float& s : samples)
        s = 0.0f;
    n = 0;
    fpsShown = 0.0;
}

int FpsCounter::update(float dt) {
    const float sample = 1.0f / dt;
    if (n == 0) {
        fpsShown = sample;
        timer.lap();
    }
    if (n == sampleCapacity) {
        for (int i = 1; i < sampleCapacity; ++i)
            samples[i - 1] = samples[i];
    } else {
        ++n;
    }
    samples[n - 1] = sample;
    if (timer.elapsed() > 0.1) {
        timer.lap();
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += samples[i];
        fpsShown = sum / n;
    }
    // A zero-length frame gives an infinite rate; show the largest number instead.
    const double shown = std::floor(fpsShown);
    if (!(shown < (double)INT_MAX)) return INT_MAX;
    if (shown < 0.0) return 0;
    return (int)shown;
}

int stallCountdown() {
    return (int)((double)game.stallSeconds - game.stallClock.elapsed());
}

namespace {

void textureQuad(unsigned int texture, const Vec3 (&corners)[4]) {
    static const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        glTexCoord2f(uv[i][0], uv[i][1]);
        glVertex3f(corners[i].x, corners[i].y, corners[i].z);
    }
    glEnd();
}

} // namespace

void drawHud() {
    if (info == 0) return;
    const HudLayout& l = hudLayout;
    // The colour comes back at the end, so whatever draws next finds its own.
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    // Text lands at mid depth; a ball right in front of a ball camera would
    // hide it. The HUD lies over everything.
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);

    glDisable(GL_TEXTURE_2D);
    if (game.messageVisible && game.messageText) {
        glColor3f(game.messageColour[0], game.messageColour[1], game.messageColour[2]);
        fontSet.print((int)l.messagePos.x, (int)l.messagePos.y, game.messageFont, "%s",
                      game.messageText->c_str());
    }
    glColor3f(1.0f, 1.0f, 1.0f);
    fontSet.print((int)l.scorePos.x, (int)l.scorePos.y, 2, "Your score: %d Level:%d. Balls Left:%d",
                  player.score, player.level, ballList.count);
    if (game.stallActive)
        fontSet.print((int)l.stallTextPos.x, (int)l.stallTextPos.y, 2, "Stall left: %d",
                      stallCountdown());
    if (showfps == 1) {
        const int fps = fpsCounter.update(frameTimer.delta());
        fontSet.print((int)l.fpsPos.x, (int)l.fpsPos.y, 1, "%d", fps);
    }
    fontSet.print((int)l.healthTextPos.x, (int)l.healthTextPos.y, 1, "%d", player.health);
    if (player.lifeState != 0)
        fontSet.print((int)l.gameOverPos.x, (int)l.gameOverPos.y, 4, "%s", gameOverText);
    if (player.weapon == 1)
        fontSet.print((int)l.ammoTextPos.x, (int)l.ammoTextPos.y, 2, "Ammo %d", player.ammo);
    else
        fontSet.print((int)l.ammoTextPos.x, (int)l.ammoTextPos.y, 2, "Ammo unlimited.");

    glEnable(GL_TEXTURE_2D);
    beginOverlay(0.0, l.width > 0 ? l.width : 1024.0, l.height > 0 ? l.height : 768.0, 0.0, -1.0, 1.0);
    glEnable(GL_BLEND);

    textureQuad(textureSet.names[TEX_HEALTH_ICON], l.healthIcon);
    if (game.stallActive) textureQuad(textureSet.names[TEX_TIMER], l.stallIcon);
    textureQuad(textureSet.names[player.weapon == 1 ? TEX_MACHINEGUN : TEX_WINCHESTER],
                l.weaponIcon);

    glDisable(GL_BLEND);
    endOverlay();
    glColor4fv(colour);
    if (depthTest) glEnable(GL_DEPTH_TEST);
}
