/*
 * Opens the game's window on the shared virtual display and copies its back buffer into an Image.
 * When the display or the window cannot be had, ok() stays false, and readBack() returns an empty
 * image.
 */
#include "support/GLContext.h"

#include "core/platform/Platform.h"
#include "support/Xvfb.h"

#include <GL/gl.h>

GLTestContext::GLTestContext(int width, int height) : width_(width), height_(height) {
    if (!sharedXvfb()) return;
    ok_ = platform::createWindow("Korvane test", width, height, 32, false) == platform::WindowStep::ok;
    if (ok_) {
        glViewport(0, 0, width, height);
        // Let the window settle so the first read-back is of a mapped surface.
        platform::Event e;
        while (platform::pollEvent(e)) {
        }
    }
}

GLTestContext::~GLTestContext() {
    if (ok_) platform::destroyWindow();
}

Image GLTestContext::readBack() const {
    Image img;
    if (!ok_) return img;
    img.width = width_;
    img.height = height_;
    std::vector<uint8_t> raw((size_t)width_ * height_ * 3);
    // The default alignment of 4 pads rows: at a width of 1023, 3069 bytes would become 3072 and
    // overrun the tightly packed buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, raw.data());
    img.rgb.resize(raw.size());
    // GL's row 0 is the bottom row.
    for (int y = 0; y < height_; ++y)
        std::copy(raw.begin() + (size_t)(height_ - 1 - y) * width_ * 3,
                  raw.begin() + (size_t)(height_ - y) * width_ * 3, img.rgb.begin() + (size_t)y * width_ * 3);
    return img;
}

void GLTestContext::swap() const { platform::swapBuffers(); }

GLTestContext& sharedGLContext(int width, int height) {
    // The first call fixes the size, and later arguments have no effect. The object is never
    // deleted, so its destructor does not run at exit.
    static GLTestContext* ctx = new GLTestContext(width, height);
    return *ctx;
}
