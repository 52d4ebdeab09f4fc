#include "app/App.h"

#include "app/Canvas.h"
#include "core/Config.h"
#include "core/Folders.h"
#include "core/FrameTimer.h"
#include "core/Globals.h"
#include "core/VideoModes.h"
#include "app/Screenshot.h"
#include "render/TextureSet.h"
#include "app/Window.h"
#include "core/platform/Platform.h"
#include "audio/SoundSystem.h"
#include "console/Console.h"
#include "game/Game.h"
#include "game/Player.h"
#include "render/Camera.h"
#include "render/FontSet.h"
#include "render/Hud.h"
#include "ui/Menu.h"
#include "ui/MenuBackground.h"
#include "render/Scene.h"
#include "game/ScoreTable.h"
#include "sim/Ball.h"
#include "sim/Random.h"
#include "sim/WorldScale.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <ctime>

void initialiseGame() {
    quadric = gluNewQuadric();
    gluQuadricTexture(quadric, GL_TRUE);
    setSphereTessellation();
    computeWorldScale();
    scaleWalkSpeed();
    scoreTable.load("top.dat");
    initBallGravity();
    scalePlayerGravity();
    initSkyScroll();
    gameSrand((unsigned)std::time(nullptr));
    ballList.startupFill();
    camera.attachToPlayer(player, -1);
    game.init(&ballList);
    player.initStartValues(&frameTimer);
    connectRooms();
    const int percent = textPercent();
    fontSet.init(windowWidth, windowHeight, percent);
    fontSet.build();
    menuSystem.build(configFile, &fontSet);
    menuSystem.setLineGap((float)fontSet.slots[0].height);
    game.fadeRate = 1.0f;
    game.fadeLevel = 1.0f;
    hudLayout.layout((float)windowWidth, (float)windowHeight, percent);
    hudLayout.centreText(gameOverText, fontSet, 4);
    console.init();
    console.loadHistory(Console::historyFile);
    if (setupSwapControl() && useVsync == 0) platform::setSwapInterval(0);
}

int textPercent() {
    return textSize > 0 ? clampTextSize(textSize) : defaultTextSize(windowHeight);
}

void layOutPicture() {
    layoutWanted = false;
    const int percent = textPercent();
    // The fonts are drawn for their size: a new one means new glyphs.
    fontSet.deleteLists();
    fontSet.release();
    fontSet.init(windowWidth, windowHeight, percent);
    fontSet.build();
    menuSystem.relayout((float)windowWidth, (float)windowHeight, (float)fontSet.slots[0].height);
    hudLayout.layout((float)windowWidth, (float)windowHeight, percent);
    hudLayout.centreText(gameOverText, fontSet, 4);
    console.relayout();
    resizeView(windowWidth, windowHeight);
}

namespace {

// The mode the player chose, and the drawable's size as last seen with the
// time since it last changed: a window being dragged to a new size shows its
// old picture scaled until it rests.
VideoMode chosenMode;
VideoMode seenDrawable;
FrameTimer restClock;
constexpr double restSeconds = 0.25;

} // namespace

void chooseMode(int width, int height) {
    chosenMode = VideoMode{width, height};
    seenDrawable = VideoMode{};
}

void followWindow() {
    VideoMode drawable;
    platform::windowSize(drawable.width, drawable.height);
    if (drawable.width <= 0 || drawable.height <= 0) return;
    if (!(drawable == seenDrawable)) {
        seenDrawable = drawable;
        restClock.lap();
        return;
    }
    if (restClock.elapsed() < restSeconds) return;
    const VideoMode want = pictureFor(chosenMode, drawable, platform::isFullScreen());
    if (want.width == windowWidth && want.height == windowHeight) return;
    windowWidth = want.width;
    windowHeight = want.height;
    // Without framebuffer objects the canvas cannot scale: the picture then
    // stays as it is, drawn at the window's corner.
    canvas.init(windowWidth, windowHeight, colourBits);
    layOutPicture();
}

void findDisplayModes() {
    DisplayModeList& d = displayModeList;
    d = DisplayModeList{};
    platform::desktopSize(d.desktop.width, d.desktop.height);
    platform::ModeSize sizes[maxVideoModes];
    const int n = platform::displayModes(sizes, maxVideoModes);
    for (int i = 0; i < n; ++i)
        d.modes[d.count++] = VideoMode{sizes[i].width, sizes[i].height};
}

namespace {

bool consoleHasKeyboard() {
    return console.closed != 1;
}

void menuKey() {
    menuSystem.handleKey();
}

void menuActions() {
    menuSystem.actions();
}

bool floorLoaded(int style) {
    return !textureSet.loadFailed[floorTextureFor(style)];
}

} // namespace

void connectRooms() {
    gameHooks.consoleOpen = consoleHasKeyboard;
    gameHooks.pageKey = menuKey;
    gameHooks.pageActions = menuActions;
    gameHooks.floorReady = floorLoaded;
    soundSystem.listener = player.listener();
}

void drawGameFrame() {
    const float dt = frameTimer.delta();
    if (draw == 1) {
        drawArena(dt);
        // Drawing turns the balls, seen or not, and ends the bursts.
        ballList.animate();
        drawBalls(ballList);
        drawHud();
    }
    // These run whatever draw holds: the console stays usable and a cleared
    // level still ends.
    console.draw();
    game.checkLevelEnd();
    if (draw == 1) {
        if (game.fading()) {
            drawFadeOverlay();
            game.advanceFade(dt);
        } else if (camera.attachedToBall == 0) {
            drawCrosshair(console.closed && console.fadeDone);
        }
        glFlush();
    }
}

void drawMenuFrame() {
    drawMenuBackground();
    menuSystem.draw();
    console.draw();
}

void runFrame() {
    followWindow();
    if (layoutWanted) layOutPicture();
    soundSystem.watchDevice();
    canvas.begin();
    if (benchRunning) ++benchFrames;
    frameTimer.lap();
    console.update();
    game.update();
    // The pointer is the player's except while the game is being played.
    platform::setPointerCaptured(game.inPlay());
    if (draw == 1) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
    }
    if (game.state == MENU) {
        drawMenuFrame();
    } else if (game.state == GAME) {
        drawGameFrame();
    }
    // The frame as drawn, read before the swap hands it to the window.
    takeRequestedScreenshot();
    if (draw == 1) canvas.present();
}

int runMainLoop() {
    buildDisplayLists();
    frameTimer.lap();
    soundSystem.playMusic();
    console.open();
    console.runNow("batch auto");
    if (quitRequested) {
        shutdown();
        return 0;
    }
    for (;;) {
        platform::Event e;
        if (platform::pollEvent(e)) {
            if (e.type == platform::Event::quit) quitRequested = 1;
            else windowProc(e);
        } else if (windowActive) {
            runFrame();
        } else {
            // Minimised: no frame runs, so sleep until something happens.
            platform::waitEvent();
        }
        if (quitRequested) {
            shutdown();
            return 0;
        }
    }
}

void shutdown() {
    if (logFile) {
        logLine("Normal Shutdown\n");
        closeLog();
    }
    fontSet.deleteLists();
    scoreTable.save("top.dat");
    console.saveHistory(Console::historyFile);
    deleteDisplayLists();
    textureSet.deleteAll();
    if (quadric) gluDeleteQuadric(quadric);
    quadric = nullptr;
    canvas.release();
}

int runGame(int fullScreenOverride) {
    setUpFolders();
    readSettings("korvane.config");
    if (fullScreenOverride >= 0) fullScreen = fullScreenOverride;
    if (!createGLWindow("Korvane 1.01", windowWidth, windowHeight, colourBits, fullScreen)) {
        platform::closeDisplay();
        // Only the player's own No ends a failed start without a fault.
        return windowedModeDeclined ? 0 : 1;
    }
    if (soundStat) soundSystem.init();
    chooseMode(windowWidth, windowHeight);
    findDisplayModes();
    initialiseGame();
    int status = runMainLoop();
    configFile.saveAndClose();
    // The desktop is given back before a new game may take it.
    destroyGLWindow();
    platform::closeDisplay();
    if (restartRequested) platform::restartProgram();
    return status;
}
