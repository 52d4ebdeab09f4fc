// SPDX-License-Identifier: GPL-2.0-or-later
// Heads-up display over the 3D scene.
#include "render/Hud.h"
#include "render/Overlay.h"

#include "core/platform/OpenGL.h"
#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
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

Vec3 HudLayout::place(float vx, float vy, float vz, Side across, Side down, bool text) const {
    // A 4:3 picture at the plain text size is the layout's own frame.
    if (plain) return convert(vx, vy, vz);
    // Otherwise each piece keeps its distance from its own side, in units of
    // the one scale that fits a 4:3 frame into the picture, times the text
    // size for what holds text: icons keep their shape and the pieces stay
    // in their corners.
    const float k = text ? scale : frameScale;
    float x = 0.0f, y = 0.0f;
    switch (across) {
    case Side::start: x = (vx + 512.0f) * k; break;
    case Side::middle: x = halfWidth + vx * k; break;
    case Side::end: x = width - (512.0f - vx) * k; break;
    }
    switch (down) {
    case Side::start: y = (384.0f - vy) * k; break;
    case Side::middle: y = halfHeight - vy * k; break;
    case Side::end: y = height - (384.0f + vy) * k; break;
    }
    return Vec3(x, y, vz * sz);
}

void HudLayout::layout(float windowWidth, float windowHeight, int percent) {
    width = windowWidth;
    height = windowHeight;
    halfWidth = width * 0.5f;
    halfHeight = height * 0.5f;
    sx = width * 0.0009765625f;
    sy = height * 0.0013020834f;
    sz = 1.0f;
    textPercent = percent;
    plain = percent == 100 && (long long)width * 3 == (long long)height * 4;
    frameScale = std::min(width / 1024.0f, height / 768.0f);
    scale = frameScale * (float)percent / 100.0f;

    // Anchors of the centred frame, x right and y up, 1024 x 768 units,
    // each with the sides of the picture it keeps to.
    const Side L = Side::start, M = Side::middle, R = Side::end, T = Side::start, B = Side::end;
    fpsPos = place(430, 380, 0, R, T);
    scorePos = place(-500, 380, 0, L, T);
    healthTextPos = place(-390, -330, 0, L, B);
    healthIcon[0] = place(-470, -380, 1, L, B);
    healthIcon[1] = place(-470, -330, 1, L, B);
    healthIcon[2] = place(-400, -330, 1, L, B);
    healthIcon[3] = place(-400, -380, 1, L, B);
    // The console's panel is a share of the picture, whatever its text size.
    consolePos = place(-500, 150, 0, L, T, false);
    weaponIcon[0] = place(-100, -380, 1, M, B);
    weaponIcon[1] = place(-100, -340, 1, M, B);
    weaponIcon[2] = place(40, -340, 1, M, B);
    weaponIcon[3] = place(40, -380, 1, M, B);
    stallIcon[0] = place(-500, 250, 1, L, T);
    stallIcon[1] = place(-500, 300, 1, L, T);
    stallIcon[2] = place(-450, 300, 1, L, T);
    stallIcon[3] = place(-450, 250, 1, L, T);
    stallTextPos = place(-440, 300, 0, L, T);
    ammoTextPos = place(50, -330, 0, M, B);
    bannerPos = place(-460, -340, 0, L, B);
    messagePos = place(-250, 350, 0, M, T);
}

void HudLayout::centreText(const char* text, FontSet& fonts, int slot) {
    const TextSize size = fonts.measure(text, slot);
    const float cx = plain ? 512.0f * sx : halfWidth, cy = plain ? 384.0f * sy : halfHeight;
    gameOverPos = Vec3(cx - (float)size.width * 0.5f, cy - (float)size.height * 0.5f, 0.0f);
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

namespace {

// HUD text over whatever the scene shows behind it: a thin dark outline
// first, then the text in the current colour on top.
void printOutlined(int x, int y, int slot, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

void printOutlined(int x, int y, int slot, const char* format, ...) {
    char text[FontSet::textBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    const int h = slot >= 0 && slot < fontSet.slotCount ? fontSet.slotHeight(slot) : 0;
    const int d = std::max(1, h / 24);
    glColor4f(0.0f, 0.0f, 0.0f, 0.8f);
    static const int around[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& o : around)
        fontSet.printText(x + o[0] * d, y + o[1] * d, slot, text);
    glColor4fv(colour);
    fontSet.printText(x, y, slot, text);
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
        printOutlined((int)l.messagePos.x, (int)l.messagePos.y, game.messageFont, "%s",
                      game.messageText->c_str());
    }
    glColor3f(1.0f, 1.0f, 1.0f);
    printOutlined((int)l.scorePos.x, (int)l.scorePos.y, 2, "Your score: %d Level:%d. Balls Left:%d",
                  player.score, player.level, ballList.count);
    if (game.stallActive)
        printOutlined((int)l.stallTextPos.x, (int)l.stallTextPos.y, 2, "Stall left: %d",
                      stallCountdown());
    if (showfps == 1) {
        const int fps = fpsCounter.update(frameTimer.measured());
        printOutlined((int)l.fpsPos.x, (int)l.fpsPos.y, 1, "%d", fps);
    }
    printOutlined((int)l.healthTextPos.x, (int)l.healthTextPos.y, 1, "%d", player.health);
    if (player.lifeState != 0)
        printOutlined((int)l.gameOverPos.x, (int)l.gameOverPos.y, 4, "%s", gameOverText);
    if (player.weapon == 1)
        printOutlined((int)l.ammoTextPos.x, (int)l.ammoTextPos.y, 2, "Ammo %d", player.ammo);
    else
        printOutlined((int)l.ammoTextPos.x, (int)l.ammoTextPos.y, 2, "Ammo unlimited.");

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
