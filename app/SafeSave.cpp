#include "app/SafeSave.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file a save really replaces: the end of a chain of links, or the path
// itself when nothing is there yet (or it is a link to nowhere: then the link
// is replaced, as a new file would be).
std::string saveTarget(const char* path) {
    char resolved[PATH_MAX];
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && realpath(path, resolved) != nullptr)
        return resolved;
    return path;
}

bool writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= (size_t)n;
    }
    return true;
}

mode_t currentUmask() {
    mode_t m = umask(022);
    umask(m);
    return m;
}

} // namespace

bool saveFileSafely(const char* path, const void* data, size_t size) {
    if (path == nullptr || *path == '\0') return false;
    const std::string target = saveTarget(path);

    // The old file's permission bits carry over; a new file gets the usual ones.
    mode_t mode = 0644;
    struct stat st;
    bool existed = stat(target.c_str(), &st) == 0;
    if (existed) {
        if (!S_ISREG(st.st_mode)) return false; // never put a file over a folder or device
        // A file the player made read-only is theirs to keep as it is.
        // (No write bit at all counts too, so root keeps it as well.)
        if ((st.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) return false;
        mode = st.st_mode & 07777;
    }

    std::string temp = target + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = writeAll(fd, data, size);
    ok = ok && fchmod(fd, existed ? mode : (mode & ~currentUmask())) == 0;
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}
