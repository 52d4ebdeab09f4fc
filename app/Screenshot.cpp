/*
 * Reads the finished frame from GL and turns it into a PNG that appears under its final name only
 * when complete. takeRequestedScreenshot drives the steps: read the pixels, open a temporary,
 * encode, close, then rename. The helpers report failure by their return value and mostly leave
 * the reason in errno, so the driver saves errno before any cleanup call can change it. Each
 * failure after the temporary is opened also removes it, and the outcome goes to the console as
 * one reply.
 */
#include "app/Screenshot.h"

#include "core/platform/Platform.h"
#include "console/Console.h"

#include <GL/gl.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

// Grows only in a frame that takes a shot; other frames never touch it.
std::vector<unsigned char> pixels;

void onPngError(png_structp png, png_const_charp) {
    // libpng does not allow an error handler to return, so this jumps to the setjmp in writePng,
    // which frees the structs.
    png_longjmp(png, 1);
}
void onPngWarning(png_structp, png_const_charp) {}

constexpr const char* folder = "screenshots";

} // namespace

void tidyScreenshotFolder() {
    DIR* d = opendir(folder);
    if (d == nullptr) return;
    const pid_t me = getpid();
    while (const dirent* e = readdir(d)) {
        long pid = 0;
        char rest[16] = "";
        // Both conversions must succeed: ".korvane-123.png.tmp" gives 123 and ".png.tmp". The
        // width of 15 leaves room for the terminator in rest.
        if (std::sscanf(e->d_name, ".korvane-%ld%15s", &pid, rest) != 2 ||
            std::strcmp(rest, ".png.tmp") != 0 || pid <= 0 || (pid_t)pid == me)
            continue;
        // Signal 0 delivers nothing and only tests whether the process exists. Only ESRCH proves
        // it is gone; EPERM, for one, means it runs under another user, so its file stays.
        if (kill((pid_t)pid, 0) == 0 || errno != ESRCH) continue;
        char path[300];
        std::snprintf(path, sizeof path, "%s/%s", folder, e->d_name);
        unlink(path);
    }
    closedir(d);
}

std::FILE* openScreenshotTemp(char* temp, size_t size) {
    if (mkdir(folder, 0755) != 0 && errno != EEXIST) return nullptr;
    static bool tidied = false;
    if (!tidied) {
        tidyScreenshotFolder();
        tidied = true;
    }
    std::snprintf(temp, size, "%s/.korvane-%ld.png.tmp", folder, (long)getpid());
    // Our own leftover (a picture that failed) goes; nothing is followed or
    // written into that was not made here and now.
    struct stat st;
    if (lstat(temp, &st) == 0 && !S_ISDIR(st.st_mode)) unlink(temp);
    const int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    std::FILE* f = fdopen(fd, "wb");
    if (f == nullptr) {
        // close and unlink may overwrite errno, and the caller prints it as the reason.
        const int saved = errno;
        close(fd);
        unlink(temp);
        errno = saved;
    }
    return f;
}

bool nameScreenshot(const char* temp, int year, int month, int day, int hour, int minute,
                    int second, char* name, size_t size) {
    // The first try has no suffix, the second adds "-2", and so on up to "-1000"; after that the
    // call fails with EEXIST.
    for (int n = 1; n <= 1000; ++n) {
        char suffix[16] = "";
        if (n > 1) std::snprintf(suffix, sizeof suffix, "-%d", n);
        std::snprintf(name, size, "%s/korvane-%04d%02d%02d-%02d%02d%02d%s.png", folder, year, month,
                      day, hour, minute, second, suffix);
        // Never over a picture that is already there.
        if (renameat2(AT_FDCWD, temp, AT_FDCWD, name, RENAME_NOREPLACE) == 0) return true;
        if (errno == EINVAL || errno == ENOSYS) {
            // No such rename on this file system: a second name, then the first goes.
            if (link(temp, name) == 0) {
                unlink(temp);
                return true;
            }
        }
        // errno here comes from the rename, or from link if that was tried. A taken name moves on
        // to the next number; any other error would not be cured by a new name.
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
    // Errors in the libpng calls below come back here with a nonzero value. png and info are set
    // before this point and not changed until they are destroyed, so they are still valid after
    // the jump.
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
    // PNG stores the top row first while the buffer starts with the bottom one, so the rows are
    // written from the last to the first.
    for (int row = height - 1; row >= 0; --row)
        png_write_row(png, rgbBottomUp + (size_t)row * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Data may still sit in the stdio buffer, so a full disk can show up only at this flush.
    return std::fflush(file) == 0 && !std::ferror(file);
}

void takeRequestedScreenshot() {
    if (!screenshotRequested()) return;
    // The request is dropped before anything can fail, so a failed shot is not tried again every
    // frame.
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
    // Rows must be packed to match the buffer size and writePng's stride. With an alignment of 4,
    // a 5 pixel row of 15 bytes would take 16, and the read would run past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(viewport[0], viewport[1], width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, oldAlign);

    platform::LocalTime t = platform::localTime();
    char temp[64];
    char name[Console::lineBytes];
    std::FILE* f = openScreenshotTemp(temp, sizeof temp);
    if (!f) {
        std::snprintf(reply, sizeof reply, "Couldn't create a file in screenshots/: %s",
                      std::strerror(errno));
    } else {
        bool ok = writePng(f, width, height, pixels.data());
        // Keeps the encoder's error from being replaced by fclose, whose own failure counts only
        // when the writing went well.
        int saved = errno;
        if (std::fclose(f) != 0 && ok) {
            ok = false;
            saved = errno;
        }
        if (!ok) {
            unlink(temp);
            std::snprintf(reply, sizeof reply, "Couldn't write a screenshot: %s",
                          std::strerror(saved != 0 ? saved : EIO));
        } else if (nameScreenshot(temp, t.year, t.month, t.day, t.hour, t.minute, t.second, name,
                                  sizeof name)) {
            std::snprintf(reply, sizeof reply, "Wrote %s", name);
        } else {
            saved = errno;
            unlink(temp);
            std::snprintf(reply, sizeof reply, "Couldn't name a screenshot in screenshots/: %s",
                          std::strerror(saved));
        }
    }
    // Whatever is being typed stays as it is.
    console.print(reply);
}
