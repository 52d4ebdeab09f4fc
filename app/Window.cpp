#include "app/Window.h"

#include "app/Canvas.h"
#include "app/InputRouter.h"
#include "core/Actions.h"
#include "core/Config.h"
#include "core/FrameTimer.h"
#include "core/Globals.h"
#include "core/Input.h"
#include "game/Demo.h"
#include "render/TextureSet.h"

#include "core/platform/OpenGL.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void creationError(const char* text) {
    platform::messageBox(text, "ERROR", platform::BoxIcon::exclamation);
}

const char* stepMessage(platform::WindowStep step) {
    switch (step) {
    case platform::WindowStep::window: return "Window Creation Error.";
    case platform::WindowStep::deviceContext: return "Can't Create A GL Device Context.";
    case platform::WindowStep::pixelFormat: return "Can't Find A Suitable PixelFormat.";
    case platform::WindowStep::setPixelFormat: return "Can't Set The PixelFormat.";
    case platform::WindowStep::renderContext: return "Can't Create A GL Rendering Context.";
    case platform::WindowStep::makeCurrent: return "Can't Activate The GL Rendering Context.";
    default: return "Window Creation Error.";
    }
}

} // namespace

bool windowedModeDeclined = false;

void fitWindowToDesktop(int width, int height) {
    if (platform::isFullScreen()) return;
    platform::keepWindowWhole(width, height);
}

bool createGLWindow(const char* title, int width, int height, int bits, int fullScreenFlag) {
    fullScreen = fullScreenFlag;
    windowedModeDeclined = false;
    if (!platform::openDisplay()) {
        // No display, so no box either: the reason goes to stderr.
        platform::messageBox(stepMessage(platform::WindowStep::window), "ERROR",
                             platform::BoxIcon::exclamation, platform::displayError());
        return false;
    }
    if (fullScreen && !platform::desktopFits(width, height)) {
        // Full screen scales the picture, so a mode larger than the desktop
        // still fits as a smaller picture: that is what is offered. A
        // question nobody can see is taken as Yes: scaled, it is all there.
        if (platform::askYesNo("The Requested Fullscreen Mode Is Not Supported By\n"
                               "Your Video Card. Use Fullscreen Scaled To Fit Instead?",
                               "Korvane", true)) {
            // Full screen it stays; the canvas scales the picture down.
        } else {
            windowedModeDeclined = true;
            platform::messageBox("Program Will Now Close.", "ERROR", platform::BoxIcon::stop);
            return false;
        }
    }
    platform::showCursor(false);
    platform::WindowStep step = platform::createWindow(title, width, height, bits, fullScreen != 0);
    if (step != platform::WindowStep::ok) {
        destroyGLWindow();
        platform::messageBox(stepMessage(step), "ERROR", platform::BoxIcon::exclamation,
                             platform::displayError());
        return false;
    }
    if (!canvas.init(width, height, bits) && fullScreen) {
        // Without an off-screen picture there is nothing to scale to the
        // desktop: play in a window of the chosen size instead.
        std::fprintf(stderr, "Full screen needs framebuffer objects; playing in a window.\n");
        platform::leaveFullScreen();
    }
    fitWindowToDesktop(width, height);
    resizeView(width, height);
    if (!initGLState()) {
        destroyGLWindow();
        creationError("Initialization Failed.");
        return false;
    }
    return true;
}

void destroyGLWindow() {
    canvas.release();
    platform::showCursor(true);
    platform::destroyWindow();
}

namespace {

// What pauses the game as Escape does, without a key.
void pauseFromOutside() {
    // A demo that plays is no game of the player's to pause: it goes on.
    if (!demos.playing()) inputFeed.pressAction(ACTION_PAUSE);
}

} // namespace

void windowProc(const platform::Event& e) {
    using platform::Event;
    switch (e.type) {
    case Event::activate:
        windowActive = e.active != 0;
        break;
    case Event::focus:
        if (e.active == 0) {
            // Nothing stays held while the keys go elsewhere.
            inputFeed.releaseAll();
            inputRouter.letGo();
            if (focusPause != 0) pauseFromOutside();
        }
        break;
    case Event::size:
        // The frame looks at the drawable itself: the canvas scales the old
        // picture until the window rests, then the picture follows it.
        break;
    case Event::close:
        platform::postQuit();
        break;
    case Event::padAdded:
        inputFeed.padAdded(e.pad);
        logLine("Gamepad connected: %s\n", platform::padName(e.pad));
        break;
    case Event::padRemoved:
        // Play stops as Escape would stop it.
        inputFeed.padRemoved(e.pad);
        inputRouter.forgetPad(e.pad);
        logLine("Gamepad disconnected\n");
        break;
    case Event::keyDown:
    case Event::keyUp:
    case Event::character:
    case Event::mouseDown:
    case Event::mouseUp:
    case Event::mouseMove:
    case Event::wheel:
    case Event::padDown:
    case Event::padUp:
    case Event::padAxis:
        // Each to the one owner that has it now.
        inputRouter.route(e);
        break;
    default:
        break;
    }
}

void resizeView(int width, int height) {
    if (height == 0) height = 1;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(gfov, (double)width / (double)height, (double)0.1f, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

bool initGLState() {
    if (!loadTextureSet()) {
        // A texture the game cannot do without: the reason is in the log.
        // The desktop is left as it was, then the game ends.
        destroyGLWindow();
        platform::closeDisplay();
        std::exit(1);
    }
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    return true;
}

bool hasExtensionToken(const char* list, const char* name) {
    if (!name || !list || !*list || !*name) return false;
    size_t n = std::strlen(name);
    const char* p = list;
    while (*p) {
        while (*p == ' ') ++p;
        const char* end = p;
        while (*end && *end != ' ') ++end;
        if ((size_t)(end - p) == n && std::strncmp(p, name, n) == 0) return true;
        p = end;
    }
    return false;
}

bool hasGLExtension(const char* name) {
    return hasExtensionToken((const char*)glGetString(GL_EXTENSIONS), name);
}

bool setupSwapControl() {
    // SDL carries the swap-interval entry of every GL driver it supports.
    return platform::hasWindow();
}
