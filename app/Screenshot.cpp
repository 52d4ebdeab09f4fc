/*
 * Turns a requested screenshot into a PNG of the current GL viewport. takeRequestedScreenshot
 * drives it at the end of a frame: it reads the pixels back, opens a temporary file, encodes into
 * it, closes it and only then renames it to its dated name. The steps report failure through their
 * return value and mostly leave the cause in errno, so errno is saved before any cleanup call that
 * could change it. The outcome of an attempt ends as one line in the console.
 */
#include "app/Screenshot.h"

#include "console/Console.h"
#include "core/PlayerFile.h"
#include "core/platform/Platform.h"
#include "core/platform/System.h"

#include "core/platform/OpenGL.h"
#include <cerrno>
#include <cstring>
#include <png.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// Grows only in a frame that takes a shot; other frames never touch it.
std::vector<unsigned char> pixels;

// libpng requires that an error handler never returns. The jump lands at the setjmp in writePng,
// which frees the structs and returns false; the message text is dropped.
void onPngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void onPngWarning(png_structp, png_const_charp) {}

constexpr const char* folder = "screenshots";

} // namespace

void tidyScreenshotFolder() {
    std::vector<std::string> names;
    if (!platform::listFolder(folder, names)) return;
    const long me = platform::processId();
    for (const std::string& name : names) {
        // ".korvane-123.png.tmp" gives pid 123 and rest ".png.tmp". The width 15 keeps rest within
        // its 16 bytes, and a longer ending such as ".png.tmp.bak" fails the comparison, so that
        // file stays.
        long pid = 0;
        char rest[16] = "";
        if (std::sscanf(name.c_str(), ".korvane-%ld%15s", &pid, rest) != 2 ||
            std::strcmp(rest, ".png.tmp") != 0 || pid <= 0 || pid == me)
            continue;
        if (!platform::processGone(pid)) continue;
        const std::string path = std::string(folder) + "/" + name;
        platform::removeFile(path.c_str());
    }
}

std::FILE* openScreenshotTemp(char* temp, size_t size, std::string* why) {
    if (why != nullptr) why->clear();
    // Nothing is made, tidied or written in a folder the player-file rules
    // refuse (another user's, or a link of another user's to one).
    PlayerFile refused;
    // A refusal of kind failed leaves why empty, which makes the caller fall back to the text for
    // errno.
    if (!playerFolderWritable(folder, PlayerFileReport::inLog, &refused)) {
        if (why != nullptr && refused.refusal != PlayerFileRefusal::failed)
            *why = playerFileRefusalReason(refused);
        return nullptr;
    }
    if (!platform::makeFolder(folder)) return nullptr;
    static bool tidied = false;
    if (!tidied) {
        tidyScreenshotFolder();
        tidied = true;
    }
    std::snprintf(temp, size, "%s/.korvane-%ld.png.tmp", folder, platform::processId());
    // Our own leftover (a picture that failed) goes; nothing is followed or
    // written into that was not made here and now.
    const platform::PathKind there = platform::pathKind(temp, false);
    if (there != platform::PathKind::none && there != platform::PathKind::folder)
        platform::removeFile(temp);
    const int fd = platform::createNewFile(temp);
    if (fd < 0) return nullptr;
    std::FILE* f = platform::streamOf(fd, "wb");
    if (f == nullptr) {
        // Closing and removing may overwrite errno, and the caller still needs the reason the
        // stream could not be opened.
        const int saved = errno;
        platform::closeFile(fd);
        platform::removeFile(temp);
        errno = saved;
    }
    return f;
}

bool nameScreenshot(const char* temp, int year, int month, int day, int hour, int minute,
                    int second, char* name, size_t size) {
    for (int n = 1; n <= 1000; ++n) {
        char suffix[16] = "";
        if (n > 1) std::snprintf(suffix, sizeof suffix, "-%d", n);
        std::snprintf(name, size, "%s/korvane-%04d%02d%02d-%02d%02d%02d%s.png", folder, year, month,
                      day, hour, minute, second, suffix);
        // Never over a picture that is already there.
        if (platform::renameNoReplace(temp, name)) return true;
        // Only a taken name is worth another try; the first attempt has no suffix, the last is
        // "-1000".
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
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
    // Must be set before the first libpng call that can fail, since onPngError jumps here. png and
    // info are not changed afterwards, so their values are still valid after the jump.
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
    // PNG wants the top row first and GL delivers the bottom one first, so rows go out backwards:
    // for 4x2 pixels the stride is 12, and offset 12 is written before offset 0.
    for (int row = height - 1; row >= 0; --row)
        png_write_row(png, rgbBottomUp + (size_t)row * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Data may still sit in the stream's buffer; flushing brings out a late error, such as a full
    // disk, while the picture can still be rejected.
    return std::fflush(file) == 0 && !std::ferror(file);
}

void takeRequestedScreenshot() {
    if (!screenshotRequested()) return;
    // Dropped before any work, so a failed attempt is not repeated every frame.
    cancelScreenshot();
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[2], height = viewport[3];
    char reply[Console::lineBytes * 2];
    if (width <= 0 || height <= 0) {
        std::snprintf(reply, sizeof reply, "Couldn't take a screenshot: the window is %dx%d pixels",
                      width, height);
        console.print(reply);
        return;
    }
    pixels.resize((size_t)width * (size_t)height * 3);
    GLint oldAlign = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &oldAlign);
    // Rows must be packed tightly to match the buffer and writePng's stride. With an alignment of
    // 4, a width of 5 would pad each row from 15 to 16 bytes and run past the end of pixels.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(viewport[0], viewport[1], width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, oldAlign);

    platform::LocalTime t = platform::localTime();
    char temp[64];
    char name[Console::lineBytes];
    std::string why;
    std::FILE* f = openScreenshotTemp(temp, sizeof temp, &why);
    if (!f) {
        std::snprintf(reply, sizeof reply, "Couldn't create a file in screenshots/: %s",
                      why.empty() ? platform::errorText(errno) : why.c_str());
    } else {
        bool ok = writePng(f, width, height, pixels.data());
        int saved = errno;
        // A failed close also spoils the picture, but an earlier write error keeps its own errno.
        if (std::fclose(f) != 0 && ok) {
            ok = false;
            saved = errno;
        }
        if (!ok) {
            platform::removeFile(temp);
            // A libpng failure need not set errno, so 0 is reported as a general I/O error.
            std::snprintf(reply, sizeof reply, "Couldn't write a screenshot: %s",
                          platform::errorText(saved != 0 ? saved : EIO));
        } else if (nameScreenshot(temp, t.year, t.month, t.day, t.hour, t.minute, t.second, name,
                                  sizeof name)) {
            std::snprintf(reply, sizeof reply, "Wrote %s", name);
        } else {
            saved = errno;
            platform::removeFile(temp);
            std::snprintf(reply, sizeof reply, "Couldn't name a screenshot in screenshots/: %s",
                          platform::errorText(saved));
        }
    }
    // Whatever is being typed stays as it is.
    console.print(reply);
}
