#include "app/Window.h"

#include "app/Config.h"
#include "app/FrameTimer.h"
#include "app/Globals.h"
#include "app/Input.h"
#include "app/Screenshot.h"
#include "app/TextureSet.h"
#include "game/Game.h"
#include "game/Player.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cstdlib>
#include <cstring>

GLUquadric* quadric = nullptr;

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

bool createGLWindow(const char* title, int width, int height, int bits, int fullScreenFlag) {
    fullScreen = fullScreenFlag;
    if (fullScreen && !platform::switchDisplayMode(width, height, bits)) {
        if (platform::askYesNo("The Requested Fullscreen Mode Is Not Supported By\n"
                               "Your Video Card. Use Windowed Mode Instead?",
                               "Korvane")) {
            fullScreen = 0;
        } else {
            platform::messageBox("Program Will Now Close.", "ERROR", platform::BoxIcon::stop);
            return false;
        }
    }
    platform::showCursor(false);
    platform::WindowStep step = platform::createWindow(title, width, height, bits, fullScreen != 0);
    if (step != platform::WindowStep::ok) {
        destroyGLWindow();
        creationError(stepMessage(step));
        return false;
    }
    resizeView(width, height);
    if (!initGLState()) {
        destroyGLWindow();
        creationError("Initialization Failed.");
        return false;
    }
    return true;
}

void destroyGLWindow() {
    platform::showCursor(true);
    platform::destroyWindow();
}

void windowProc(const platform::Event& e) {
    using platform::Event;
    switch (e.type) {
    case Event::activate:
        windowActive = e.active != 0;
        break;
    case Event::size:
        resizeView(e.width, e.height);
        break;
    case Event::close:
        platform::postQuit();
        break;
    case Event::keyDown:
        if (!input) break;
        // F12: one picture per press, not one per key repeat.
        if (e.vk == VK_F12 && !keyDown[VK_F12]) requestScreenshot();
        keyQueue.push(0, e.vk, e.scan);
        keyDown[e.vk & 255] = 1;
        break;
    case Event::keyUp:
        if (!input) break;
        charByScan[e.scan & 127] = 0;
        keyDown[e.vk & 255] = 0;
        break;
    case Event::character:
        if (!input) break;
        charByScan[e.scan & 127] = e.ch;
        keyQueue.setChar((unsigned char)e.ch, e.scan);
        break;
    case Event::mouseDown:
        if (!input) break;
        if (game.state == GAME) player.primeAutoFire();
        mouseButtonDown = 1;
        break;
    case Event::mouseUp:
        if (!input) break;
        mouseButtonDown = 0;
        break;
    case Event::wheel:
        if (!input) break;
        // Kept in a sane range should nobody take it for a while.
        if (mouseWheel > -1000 && mouseWheel < 1000) mouseWheel += e.notches;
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
