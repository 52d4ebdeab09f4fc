// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Heads-up display: score line, health, weapon and ammunition, stall countdown,
// frame-rate counter, the in-game message and the "Game Over" banner. Every
// position comes from one layout of a virtual 1024 x 768 screen scaled to the
// window once at start-up.
#include "core/FrameTimer.h"
#include "sim/Vec3.h"

class FontSet;

// Anchor points in window pixels, origin top-left, y downwards.
class HudLayout {
  public:
    float width = 0, height = 0;
    float halfWidth = 0, halfHeight = 0;
    float sx = 0, sy = 0, sz = 0;
    // Off 4:3 or at another text size: the one scale of every piece (the
    // largest 4:3 frame that fits, times the text size), and whether the
    // plain per-axis scaling of a 4:3 picture applies instead.
    float scale = 0;
    float frameScale = 0; // the same without the text size
    int textPercent = 100;
    bool plain = true;

    Vec3 fpsPos;
    Vec3 scorePos;
    Vec3 healthTextPos;
    Vec3 healthIcon[4];
    Vec3 gameOverPos;
    Vec3 consolePos;
    Vec3 weaponIcon[4];
    Vec3 stallIcon[4];
    Vec3 stallTextPos;
    Vec3 ammoTextPos;
    Vec3 bannerPos;
    Vec3 messagePos;

    // Scale factors and every anchor for a picture of this size and a text
    // size in percent. A 4:3 picture at 100% scales the frame per axis; any
    // other keeps each piece at its own side (left, centre or right; top or
    // bottom) with its proportions, scaled by `scale`.
    void layout(float windowWidth, float windowHeight, int percent = 100);
    // Centres the text on the screen in the given font slot (sets gameOverPos).
    void centreText(const char* text, FontSet& fonts, int slot);

    // An anchor of the centred 1024 x 768 frame (y up) in window pixels.
    Vec3 convert(float vx, float vy, float vz) const;
    // Which side of the picture a piece keeps to, across and down.
    enum class Side { start, middle, end };
    // `text`: the piece grows with the text size (all but the console's panel).
    Vec3 place(float vx, float vy, float vz, Side across, Side down, bool text = true) const;
};

extern HudLayout hudLayout;

// Console variable "info": 0 hides the whole HUD.
extern int info;

// The text of the game-over banner.
constexpr const char* gameOverText = "Game Over. You died";

// Frame-rate counter: mean of the last 15 frames, refreshed every 0.1 s.
class FpsCounter {
  public:
    static constexpr int sampleCapacity = 15;

    FrameTimer timer;
    float samples[sampleCapacity] = {};
    int n = 0;
    double fpsShown = 0.0;

    // One frame of length dt; returns the value to show (whole frames per second).
    int update(float dt);
    void reset();
};

extern FpsCounter fpsCounter;

// Whole seconds left of the running stall bonus, truncated toward zero.
int stallCountdown();

// The HUD of one GAME frame (called by drawGameFrame after the balls).
void drawHud();
