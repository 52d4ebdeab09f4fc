#include "app/Screenshot.h"

#include "core/platform/Platform.h"
#include "console/Console.h"

#include <GL/gl.h>
#include <cerrno>
#include <cstring>
#include <png.h>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

namespace {

// Grows only in a frame that takes a shot; other frames never touch it.
std::vector<unsigned char> pixels;

void onPngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void onPngWarning(png_structp, png_const_charp) {}

} // namespace

std::FILE* openScreenshotFile(int year, int month, int day, int hour, int minute, int second,
                              char* name, size_t size) {
    if (mkdir("screenshots", 0755) != 0 && errno != EEXIST) return nullptr;
    for (int n = 1; n <= 1000; ++n) {
        char suffix[16] = "";
        if (n > 1) std::snprintf(suffix, sizeof suffix, "-%d", n);
        std::snprintf(name, size, "screenshots/korvane-%04d%02d%02d-%02d%02d%02d%s.png", year,
                      month, day, hour, minute, second, suffix);
        // "x": never replaces a picture that is already there.
        std::FILE* f = std::fopen(name, "wbx");
        if (f) return f;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

bool writePng(std::FILE* file, int width, int height, const unsigned char* rgbBottomUp) {
    if (!file || width <= 0 || height <= 0 || !rgbBottomUp) return false;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    // Speed over size: the game waits for this.
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    const size_t stride = (size_t)width * 3;
    for (int row = height - 1; row >= 0; --row)
        png_write_row(png, rgbBottomUp + (size_t)row * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fflush(file) == 0 && !std::ferror(file);
}

void takeRequestedScreenshot() {
    if (!screenshotRequested()) return;
    cancelScreenshot();
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[2], height = viewport[3];
    if (width <= 0 || height <= 0) return;
    pixels.resize((size_t)width * (size_t)height * 3);
    GLint oldAlign = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &oldAlign);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(viewport[0], viewport[1], width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, oldAlign);

    platform::LocalTime t = platform::localTime();
    char name[Console::lineBytes];
    std::FILE* f =
        openScreenshotFile(t.year, t.month, t.day, t.hour, t.minute, t.second, name, sizeof name);
    char reply[Console::lineBytes * 2];
    if (!f) {
        std::snprintf(reply, sizeof reply, "Couldn't create a file in screenshots/");
    } else {
        bool ok = writePng(f, width, height, pixels.data());
        ok = std::fclose(f) == 0 && ok;
        if (ok) {
            std::snprintf(reply, sizeof reply, "Wrote %s", name);
        } else {
            std::remove(name);
            std::snprintf(reply, sizeof reply, "Couldn't write %s", name);
        }
    }
    // The frame's end is no command: whatever is being typed stays.
    console.printKeepingInput(reply);
}
