#include "app/Window.h"

#include "app/Canvas.h"
#include "core/Actions.h"
#include "core/Config.h"
#include "core/FrameTimer.h"
#include "core/Globals.h"
#include "core/Input.h"
#include "core/PlayInput.h"
#include "app/Screenshot.h"
#include "render/TextureSet.h"
#include "console/Console.h"
#include "game/Demo.h"
#include "game/Game.h"
#include "game/Player.h"
#include "ui/Menu.h"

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

// "input 0" shuts the player's keys and mouse out of the game; while a demo
// plays they never reach the game anyway, and Escape must still stop it.
bool inputTaken() {
    return input != 0 || demos.playing();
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

// Typing goes to the console or the name field: keys that type bind nothing then.
bool textHasKeyboard() {
    return console.closed != 1 || menuSystem.fieldHasKeyboard();
}

// The Controls page is waiting for a key: the next one is its, and nothing else's.
void captureKey(const platform::Event& e) {
    using platform::Event;
    switch (e.type) {
    case Event::keyDown:
        if (e.repeat) return;
        if (e.vk == VK_ESCAPE)
            inputFeed.cancelCapture();
        else if (e.vk == VK_DELETE)
            inputFeed.clearCapture();
        else
            inputFeed.capture(keyOfVirtualKey(e.vk, e.extended));
        return;
    case Event::mouseDown:
        inputFeed.capture(keyOfMouseButton(e.button));
        return;
    case Event::wheel:
        inputFeed.capture(keyOfWheel(e.notches));
        return;
    default:
        return;
    }
}

// The pad drives the menus as the arrows, Enter and Escape do.
uint32_t menuKeyOfPad(int button) {
    switch (button) {
    case platform::PAD_A: return VK_RETURN;
    case platform::PAD_B:
    case platform::PAD_START: return VK_ESCAPE;
    case platform::PAD_UP: return VK_UP;
    case platform::PAD_DOWN: return VK_DOWN;
    case platform::PAD_LEFT: return VK_LEFT;
    case platform::PAD_RIGHT: return VK_RIGHT;
    default: return 0;
    }
}

void pushMenuKey(uint32_t vk) {
    if (vk != 0 && game.state == MENU) keyQueue.push(0, vk, 0);
}

// What pauses the game as Escape does, without a key.
void pauseFromOutside() {
    // A demo that plays is no game of the player's to pause: it goes on.
    if (!demos.playing()) inputFeed.pressAction(ACTION_PAUSE);
}

} // namespace

void windowProc(const platform::Event& e) {
    using platform::Event;
    const bool capturing = inputFeed.capturing();
    switch (e.type) {
    case Event::activate:
        windowActive = e.active != 0;
        break;
    case Event::focus:
        if (e.active == 0) {
            // Nothing stays held while the keys go elsewhere.
            inputFeed.releaseAll();
            mouseButtonDown = 0;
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
    case Event::keyDown:
        if (!inputTaken()) break;
        if (capturing) {
            captureKey(e);
            break;
        }
        // Escape's repeats would go back and forth between play and the pause page.
        if (!(e.repeat && e.vk == VK_ESCAPE)) keyQueue.push(0, e.vk, e.scan);
        keyDown[e.vk & 255] = 1;
        if (e.repeat) break;
        // Escape pauses whatever is bound; the console key is the console's own.
        if (e.vk == VK_ESCAPE)
            inputFeed.pressAction(ACTION_PAUSE);
        else
            inputFeed.press(keyOfVirtualKey(e.vk, e.extended), textHasKeyboard());
        break;
    case Event::keyUp:
        if (!inputTaken()) break;
        charByScan[e.scan & 127] = 0;
        keyDown[e.vk & 255] = 0;
        inputFeed.release(keyOfVirtualKey(e.vk, e.extended));
        break;
    case Event::character:
        if (!inputTaken()) break;
        charByScan[e.scan & 127] = e.ch;
        keyQueue.setChar(e.ch, e.scan);
        break;
    case Event::mouseDown:
        if (!inputTaken()) break;
        if (capturing) {
            captureKey(e);
            break;
        }
        if (e.button == 1) mouseButtonDown = 1;
        inputFeed.press(keyOfMouseButton(e.button), textHasKeyboard());
        break;
    case Event::mouseUp:
        if (!inputTaken()) break;
        if (e.button == 1) mouseButtonDown = 0;
        inputFeed.release(keyOfMouseButton(e.button));
        break;
    case Event::wheel:
        if (!inputTaken()) break;
        if (capturing) {
            captureKey(e);
            break;
        }
        // Kept in a sane range should nobody take it for a while.
        if (mouseWheel > -1000 && mouseWheel < 1000) mouseWheel += e.notches;
        inputFeed.wheel(e.notches);
        break;
    case Event::padAdded:
        inputFeed.padAdded(e.pad);
        logLine("Gamepad connected: %s\n", platform::padName(e.pad));
        break;
    case Event::padRemoved:
        // Play stops as Escape would stop it.
        inputFeed.padRemoved(e.pad);
        logLine("Gamepad disconnected\n");
        break;
    case Event::padDown:
        if (!inputTaken()) break;
        // A wait of the Controls page takes the button (the feed sees to it).
        inputFeed.padButton(e.pad, e.button, true);
        if (!capturing) pushMenuKey(menuKeyOfPad(e.button));
        break;
    case Event::padUp:
        inputFeed.padButton(e.pad, e.button, false);
        break;
    case Event::padAxis: {
        if (!inputTaken()) break;
        const uint32_t arrow = inputFeed.padAxis(e.pad, e.axis, e.value);
        if (!capturing) pushMenuKey(arrow);
        break;
    }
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
