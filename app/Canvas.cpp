/*
 * Draws the game's frames into an off-screen texture when the window's drawable has another size,
 * then stretches that texture into the window with black bars. init() loads the framebuffer calls,
 * which need a current GL context, and records the picture size. Each frame then runs begin(), the
 * game's drawing and present(), with begin() comparing sizes anew and making the GL objects when
 * first needed. The bound flag carries the choice of target from begin() to present(), and failed
 * stops further attempts until the next init().
 */
#include "app/Canvas.h"

#include "app/Window.h"
#include "core/platform/Platform.h"
#include "render/FlatMatrices.h"

#include "core/platform/OpenGL.h"
#include <cstdio>
#include <cstdlib>

Canvas canvas;

PictureRect fitPicture(int width, int height, int targetWidth, int targetHeight) {
    PictureRect r;
    // A target without area gives an empty rectangle; a picture without area gets the whole
    // target.
    if (targetWidth <= 0 || targetHeight <= 0) return r;
    r.width = targetWidth;
    r.height = targetHeight;
    if (width <= 0 || height <= 0) return r;
    // Wide pictures fill the width, tall ones the height; the rest is rounded.
    const long long across = (long long)targetWidth * height;
    // The aspect ratios are compared by cross-multiplying, in 64 bits so the products cannot
    // overflow. For 800x600 in 1920x1080, across is 1152000 and down is 864000, so the height
    // stays 1080, the width becomes 1440 and x is 240.
    const long long down = (long long)targetHeight * width;
    if (across <= down)
        r.height = (int)((2 * across + width) / (2LL * width));
    else
        r.width = (int)((2 * down + height) / (2LL * height));
    r.x = (targetWidth - r.width) / 2;
    r.y = (targetHeight - r.height) / 2;
    return r;
}

namespace {

// The framebuffer calls: core names with ARB_framebuffer_object, the same
// calls with EXT names on older drivers. The enums are the same.
struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC framebufferTexture2D = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;

    bool complete() const {
        return genFramebuffers && bindFramebuffer && deleteFramebuffers && framebufferTexture2D &&
               genRenderbuffers && bindRenderbuffer && deleteRenderbuffers && renderbufferStorage &&
               framebufferRenderbuffer && checkFramebufferStatus;
    }
};

FramebufferCalls fb;

// Joins name and suffix, so "glGenFramebuffers" with "EXT" looks up glGenFramebuffersEXT.
template <class F> void load(F& f, const char* name, const char* suffix) {
    char full[64];
    std::snprintf(full, sizeof full, "%s%s", name, suffix);
    platform::loadGLCall(f, full);
}

bool loadCalls() {
    const char* suffix = nullptr;
    if (hasGLExtension("GL_ARB_framebuffer_object"))
        suffix = "";
    else if (hasGLExtension("GL_EXT_framebuffer_object"))
        suffix = "EXT";
    if (!suffix) return false;
    load(fb.genFramebuffers, "glGenFramebuffers", suffix);
    load(fb.bindFramebuffer, "glBindFramebuffer", suffix);
    load(fb.deleteFramebuffers, "glDeleteFramebuffers", suffix);
    load(fb.framebufferTexture2D, "glFramebufferTexture2D", suffix);
    load(fb.genRenderbuffers, "glGenRenderbuffers", suffix);
    load(fb.bindRenderbuffer, "glBindRenderbuffer", suffix);
    load(fb.deleteRenderbuffers, "glDeleteRenderbuffers", suffix);
    load(fb.renderbufferStorage, "glRenderbufferStorage", suffix);
    load(fb.framebufferRenderbuffer, "glFramebufferRenderbuffer", suffix);
    load(fb.checkFramebufferStatus, "glCheckFramebufferStatus", suffix);
    // An advertised extension is not enough: one missing entry point rules out scaling.
    return fb.complete();
}

bool anyTextureSize() {
    const char* version = (const char*)glGetString(GL_VERSION);
    // atoi stops at the first non-digit, so a version string starting "2.1" counts as 2.
    return (version && std::atoi(version) >= 2) ||
           hasGLExtension("GL_ARB_texture_non_power_of_two");
}

int powerOfTwoAtLeast(int n) {
    int p = 1;
    // The bound on p keeps the shift from overflowing an int.
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

bool needsScaling(int width, int height) {
    int w = 0, h = 0;
    platform::windowSize(w, h);
    // A drawable without area never asks for scaling.
    return w > 0 && h > 0 && (w != width || h != height);
}

} // namespace

bool Canvas::init(int width_, int height_, int colourBits_) {
    // Must come before loadCalls(), since the old objects are deleted through the pointers already
    // loaded.
    release();
    width = width_;
    height = height_;
    colourBits = colourBits_;
    failed = false;
    entriesLoaded = loadCalls();
    if (!entriesLoaded) failed = true;
    // Success here does not promise that scaling works: with equal sizes nothing is created, and
    // begin() may still try later.
    if (!needsScaling(width, height)) return true;
    if (!create()) return false;
    begin();
    return true;
}

bool Canvas::create() {
    // The failed flag keeps begin() from repeating a hopeless attempt every frame.
    if (failed || !entriesLoaded || width <= 0 || height <= 0) return false;
    const bool exact = anyTextureSize();
    // Without free texture sizes 800x600 is held in 1024x1024, and the picture fills only the
    // lower left part.
    textureWidth = exact ? width : powerOfTwoAtLeast(width);
    textureHeight = exact ? height : powerOfTwoAtLeast(height);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (textureWidth > maxSize || textureHeight > maxSize) {
        failed = true;
        return false;
    }

    // The picture as the window has it: no alpha, the same colour depth.
    GLint previousTexture = 0;
    // The caller's texture binding is put back once the new texture is set up.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Only level 0 exists, so the default mipmapped filter would leave the texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, colourBits <= 16 ? GL_RGB5 : GL_RGB8, textureWidth,
                 textureHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, (GLuint)previousTexture);

    fb.genRenderbuffers(1, &depth);
    fb.bindRenderbuffer(GL_RENDERBUFFER, depth);
    // Same size as the texture, because EXT_framebuffer_object requires attachments of equal
    // dimensions.
    fb.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, textureWidth, textureHeight);
    fb.bindRenderbuffer(GL_RENDERBUFFER, 0);

    fb.genFramebuffers(1, &framebuffer);
    fb.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    fb.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    fb.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    const bool ok = fb.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    fb.bindFramebuffer(GL_FRAMEBUFFER, 0);
    bound = false;
    if (!ok) {
        release();
        failed = true;
        return false;
    }
    // The first frame must not show what the driver left in the texture.
    fb.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    fb.bindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

void Canvas::begin() {
    bool want = needsScaling(width, height);
    // If creation fails, want turns false and the frame goes straight to the window.
    if (want && framebuffer == 0) want = create();
    // Also keeps the framebuffer calls untouched when they were never loaded, as both flags are
    // then false.
    if (want == bound) return;
    fb.bindFramebuffer(GL_FRAMEBUFFER, want ? framebuffer : 0);
    bound = want;
}

void Canvas::present() {
    if (!bound) {
        platform::swapBuffers();
        return;
    }
    drawToWindow();
    platform::swapBuffers();
    // bound is still true, so the next begin() would skip binding and the game would draw into the
    // window.
    fb.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void Canvas::drawToWindow() {
    if (!bound) return;
    int w = 0, h = 0;
    platform::windowSize(w, h);
    const PictureRect r = fitPicture(width, height, w, h);
    fb.bindFramebuffer(GL_FRAMEBUFFER, 0);

    // Everything the game set stays as it was for the next frame.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    pushFlatMatrices(1.0, 1.0);
    const GLenum off[] = {GL_DEPTH_TEST,    GL_BLEND,         GL_LIGHTING,      GL_FOG,
                          GL_ALPHA_TEST,    GL_CULL_FACE,     GL_SCISSOR_TEST,  GL_STENCIL_TEST,
                          GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_COLOR_LOGIC_OP};
    // The scissor test and the colour mask limit glClear, so both are reset before the bars are
    // cleared; the viewport does not limit it.
    for (GLenum cap : off)
        glDisable(cap);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // Black bars where the picture does not reach.
    glViewport(0, 0, w, h);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(r.x, r.y, r.width, r.height);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // Leaves out the texture's padding: 800 of 1024 gives u = 0.78125, and an exact texture gives
    // 1.
    const float u = (float)width / (float)textureWidth;
    const float v = (float)height / (float)textureHeight;
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(u, 0.0f);
    glVertex2f(1.0f, 0.0f);
    glTexCoord2f(u, v);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(0.0f, v);
    glVertex2f(0.0f, 1.0f);
    glEnd();

    popMatrices();
    glPopAttrib();
}

void Canvas::release() {
    // The pointer checks let this run before any calls are loaded.
    if (bound && fb.bindFramebuffer) fb.bindFramebuffer(GL_FRAMEBUFFER, 0);
    bound = false;
    if (framebuffer && fb.deleteFramebuffers) fb.deleteFramebuffers(1, &framebuffer);
    if (depth && fb.deleteRenderbuffers) fb.deleteRenderbuffers(1, &depth);
    if (texture) glDeleteTextures(1, &texture);
    // Zeroed names make a second release harmless and tell begin() to create the objects again.
    framebuffer = depth = texture = 0;
}
