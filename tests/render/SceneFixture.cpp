/*
 * Brings the GL context and the game's globals to a known state before each scene test and
 * measures what the test has drawn. The first set-up in the process builds what all tests share,
 * such as the ball list, display lists and fonts; later ones only reset the scene, the player, the
 * camera and the game flags. Each set-up ends in startFrame, which a test calls again for every
 * further frame. The image helpers then work on pixels read back from that frame.
 */
#include "SceneFixture.h"

#include "core/Globals.h"
#include "game/Game.h"
#include "game/Player.h"
#include "render/Camera.h"
#include "render/FontSet.h"
#include "render/Hud.h"
#include "render/Scene.h"
#include "sim/Ball.h"
#include "sim/WorldScale.h"

void SceneGL::SetUp() {
    ASSERT_TRUE(context().ok()) << "no GL context on the private X server";
    static bool once = false;
    // The flag is set before the work, so a step that fails is reported once and not tried again
    // by later tests.
    if (!once) {
        once = true;
        computeWorldScale();
        setSphereTessellation();
        initSkyScroll();
        if (!quadric) {
            quadric = gluNewQuadric();
            gluQuadricTexture(quadric, GL_TRUE);
        }
        ballList.allocate(BallList::capacity);
        game.balls = &ballList;
        // Reading the error also clears it, so an error found at one of these checks belongs to
        // the steps since the one before.
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "before the lists";
        buildDisplayLists();
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "display lists";
        hudLayout.layout((float)width, (float)height);
        fontSet.init(width, height);
        fontSet.build();
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "fonts";
        // Comes after the fonts are built, because centring takes the font set.
        hudLayout.centreText(gameOverText, fontSet, 4);
    }
    resetSceneState();
    draw = 1;
    info = 1;
    ballList.count = 0;
    player.setPose(0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    player.health = 100;
    player.lifeState = 0;
    camera.attachToPlayer(player, 0);
    game.fadeState = FADE_NONE;
    game.fadeLevel = 1.0f;
    game.fadeRate = 1.0f;
    game.levelEnding = false;
    game.stallActive = false;
    game.messageVisible = false;
    startFrame();
}

void SceneGL::TearDown() {
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

void SceneGL::startFrame(float r, float g, float b) {
    resizeView(width, height);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.001f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    // Has to precede glClear, which leaves the depth buffer alone while depth writes are off.
    glDepthMask(GL_TRUE);
    glColor4f(1, 1, 1, 1);
    glClearColor(r, g, b, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

int litPixels(const Image& img, int x, int y, int w, int h, int threshold) {
    return img.count(x, y, w, h, [threshold](int r, int g, int b) {
        return r > threshold || g > threshold || b > threshold;
    });
}

// Both corners are inclusive, so a width is x1 - x0 + 1. When nothing is lit, the four outputs
// keep their old values.
bool litBox(const Image& img, int x, int y, int w, int h, int& x0, int& y0, int& x1, int& y1,
            int threshold) {
    bool any = false;
    for (int j = y; j < y + h && j < img.height; ++j)
        for (int i = x; i < x + w && i < img.width; ++i) {
            const Rgb p = img.at(i, j);
            if (p.r <= threshold && p.g <= threshold && p.b <= threshold) continue;
            if (!any) {
                x0 = x1 = i;
                y0 = y1 = j;
                any = true;
            }
            x0 = std::min(x0, i);
            x1 = std::max(x1, i);
            y0 = std::min(y0, j);
            y1 = std::max(y1, j);
        }
    return any;
}
