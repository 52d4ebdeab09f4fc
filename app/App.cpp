#include "app/App.h"

#include "app/Canvas.h"
#include "app/Demos.h"
#include "app/Screenshot.h"
#include "app/Window.h"
#include "app/WindowIcon.h"
#include "audio/SoundSystem.h"
#include "console/Console.h"
#include "core/Bindings.h"
#include "core/BuildInfo.h"
#include "core/Config.h"
#include "core/Folders.h"
#include "core/FrameTimer.h"
#include "core/Globals.h"
#include "core/Input.h"
#include "core/VideoModes.h"
#include "core/platform/Platform.h"
#include "core/platform/System.h"
#include "game/Demo.h"
#include "game/Game.h"
#include "game/Player.h"
#include "game/ScoreTable.h"
#include "render/Camera.h"
#include "render/FontSet.h"
#include "render/Hud.h"
#include "render/Scene.h"
#include "render/TextureSet.h"
#include "sim/Ball.h"
#include "sim/Random.h"
#include "sim/WorldScale.h"
#include "ui/Menu.h"
#include "ui/MenuBackground.h"

#include "core/platform/OpenGL.h"
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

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
    // Mouse look measures the pointer's motion from the anchor.
    platform::setCursorPos(game.cursorAnchor.x, game.cursorAnchor.y);
    player.initStartValues(&frameTimer);
    connectRooms();
    soundSystem.setVolumes((float)musicVolume / 100.0f, (float)effectsVolume / 100.0f);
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
    // A demo playing says what the console did when it was recorded.
    return demoConsoleOpen(console.closed != 1);
}

bool floorLoaded(int style) {
    return !textureSet.loadFailed[floorTextureFor(style)];
}

void hurtRumble() {
    if (padRumble != 0) platform::rumblePads(200);
}

// The player's own pad mappings, beside the settings; SDL's are built in.
constexpr const char* padMappingsFile = "gamecontrollerdb.txt";
constexpr long padMappingsLimit = 4L << 20;

} // namespace

void loadPadMappings() {
    std::string text, why;
    if (!readPlayerFile(padMappingsFile, padMappingsLimit, text, &why)) {
        if (errno != ENOENT)
            logLine("Couldn't read %s: %s\n", padMappingsFile,
                    why.empty() ? platform::errorText(errno) : why.c_str());
        return;
    }
    const int taken = platform::addPadMappings(text.data(), text.size());
    if (taken < 0)
        logLine("%s: no pad mappings in it\n", padMappingsFile);
    else
        logLine("%s: %d pad mappings\n", padMappingsFile, taken);
}

void takePlayInput() {
    // The pointer's motion since the last frame, then back to the anchor.
    int px = 0, py = 0;
    platform::cursorPos(px, py);
    const int lookX = px - game.cursorAnchor.x, lookY = py - game.cursorAnchor.y;
    if (lookX != 0 || lookY != 0) platform::setCursorPos(game.cursorAnchor.x, game.cursorAnchor.y);
    inputFeed.takeFrame(playInput, lookX, lookY);
    // What the app itself does with it: bound console lines and the screenshot.
    char line[InputFeed::lineBytes];
    while (inputFeed.takeLine(line, sizeof line))
        console.runKeyLine(line);
    if (playInput.pressed(ACTION_SCREENSHOT)) requestScreenshot();
}

void connectRooms() {
    gameHooks.consoleOpen = consoleHasKeyboard;
    gameHooks.floorReady = floorLoaded;
    gameHooks.playerHurt = hurtRumble;
    soundSystem.listener = player.listener();
    connectDemos();
}

void stepPage() {
    if (game.state != MENU) {
        menuSystem.dropEvents();
        return;
    }
    // A playing demo chooses what its recording chose.
    if (demoHoldsPages())
        menuSystem.dropEvents();
    else
        menuSystem.handleKey();
    demoMenuItem();
    menuSystem.actions();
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
    // The lap and the frame's input, the player's or a demo's.
    beginDemoFrame();
    console.update();
    demoConsoleStep();
    const int stateBefore = game.state;
    game.update();
    stepPage();
    // A pad button held as play goes on does not act in play until pressed again.
    if (stateBefore == MENU && game.state == GAME) inputFeed.holdOverPadButtons();
    // The pointer is the player's except while the game is being played.
    platform::setPointerCaptured(game.inPlay() && !demos.playing());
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
    // A changed binding is kept at once.
    if (bindings.changed()) bindings.saveIfChanged();
    endDemoFrame();
}

int runMainLoop() {
    buildDisplayLists();
    frameTimer.lap();
    soundSystem.playMusic();
    if (timedemoRequested()) {
        // Straight into the demo: no console, no start-up batch, no menu.
        if (!startTimedemo()) {
            shutdown();
            return demoExitStatus();
        }
    } else {
        console.open();
        console.runNow("batch auto");
    }
    if (quitRequested) {
        shutdown();
        return demoExitStatus();
    }
    for (;;) {
        platform::Event e;
        if (platform::pollEvent(e)) {
            if (e.type == platform::Event::quit) quitRequested = 1;
            else windowProc(e);
        } else if (windowActive) {
            if (demoFrameDue()) runFrame();
        } else {
            // Minimised: no frame runs, so sleep until something happens.
            platform::waitEvent();
        }
        if (quitRequested) {
            shutdown();
            return demoExitStatus();
        }
    }
}

void shutdown() {
    // A demo being recorded is written whole, while the log still takes its line.
    demos.shutdown();
    if (logFile) {
        logLine("Normal Shutdown\n");
        closeLog();
    }
    fontSet.deleteLists();
    // A timedemo run writes nothing of the player's.
    if (!timedemoRequested()) {
        scoreTable.save("top.dat");
        console.saveHistory(Console::historyFile);
    }
    deleteDisplayLists();
    textureSet.deleteAll();
    if (quadric) gluDeleteQuadric(quadric);
    quadric = nullptr;
    canvas.release();
}

int runGame(int fullScreenOverride) {
    setUpFolders();
    readSettings("korvane.config");
    bindings.load(Bindings::fileName);
    if (fullScreenOverride >= 0) fullScreen = fullScreenOverride;
    if (!createGLWindow(gameTitle, windowWidth, windowHeight, colourBits, fullScreen)) {
        platform::closeDisplay();
        // Only the player's own No ends a failed start without a fault.
        return windowedModeDeclined ? 0 : 1;
    }
    showWindowIcon();
    loadPadMappings();
    if (soundStat) soundSystem.init();
    chooseMode(windowWidth, windowHeight);
    findDisplayModes();
    initialiseGame();
    int status = runMainLoop();
    // A timedemo from the command line leaves the player's files as they were.
    if (!timedemoRequested()) {
        bindings.saveIfChanged(Bindings::fileName);
        configFile.saveAndClose();
    }
    // The desktop is given back before a new game may take it.
    destroyGLWindow();
    platform::closeDisplay();
    if (restartRequested) {
        // The sound device is let go first: the new game wants it too.
        SoundSystem::shutdown();
        platform::restartProgram();
    }
    return status;
}
