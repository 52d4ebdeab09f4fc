#include "core/SafeSave.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file a save really replaces: the end of a chain of links, or the path
// itself when it is no link. A link to a file that is not there yet stays a
// link too: the file is made where it points. Empty (errno ELOOP) for a
// chain that does not end.
std::string saveTarget(const char* path) {
    std::string target = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        char link[PATH_MAX];
        const ssize_t n = readlink(target.c_str(), link, sizeof link - 1);
        if (n <= 0) return {};
        link[n] = '\0';
        // A relative link is relative to the folder the link is in.
        const size_t slash = target.rfind('/');
        if (link[0] == '/' || slash == std::string::npos)
            target = link;
        else
            target = target.substr(0, slash + 1) + link;
    }
    errno = ELOOP;
    return {};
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
    if (path == nullptr || *path == '\0') {
        errno = EINVAL;
        return false;
    }
    const std::string target = saveTarget(path);
    if (target.empty()) return false;

    // The old file's permission bits carry over; a new file gets the usual ones.
    mode_t mode = 0644;
    struct stat st;
    bool existed = stat(target.c_str(), &st) == 0;
    if (existed) {
        // Never put a file over a folder or device.
        if (!S_ISREG(st.st_mode)) {
            errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return false;
        }
        // A file the player made read-only is theirs to keep as it is.
        // (No write bit at all counts too, so root keeps it as well.)
        if ((st.st_mode & 0222) == 0) {
            errno = EACCES;
            return false;
        }
        if (access(target.c_str(), W_OK) != 0) return false;
        mode = st.st_mode & 07777;
    }

    std::string temp = target + ".tmp";
    // A link waiting at the temporary's name would send the bytes elsewhere:
    // it is removed, and the open refuses to follow one that appears anyway.
    struct stat tst;
    if (lstat(temp.c_str(), &tst) == 0 && S_ISLNK(tst.st_mode)) unlink(temp.c_str());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = writeAll(fd, data, size);
    // The new file keeps the old one's owner and group where that is allowed
    // (a game run once by root must not take the player's files away from
    // them). Best effort: a file system without owners still gets its save.
    if (ok && existed) {
        const uid_t owner = geteuid() == 0 ? st.st_uid : (uid_t)-1;
        if (fchown(fd, owner, st.st_gid) != 0) errno = 0;
    }
    ok = ok && fchmod(fd, existed ? mode : (mode & ~currentUmask())) == 0;
    ok = ok && fsync(fd) == 0;
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        errno = saved; // the reason the save failed, not the clean-up's
    }
    return ok;
}
