#include "core/SafeSave.h"

#include "core/PlayerFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
    // Through links only to the running user's own files (see PlayerFile.h).
    std::string target;
    if (!playerWriteTarget(path, target)) return false;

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
    // Whatever waits at the temporary's name (a leftover, a link that would
    // send the bytes elsewhere, a FIFO that would hold the save) is removed,
    // and the new one must be made afresh; only a folder there stops the save.
    struct stat tst;
    if (lstat(temp.c_str(), &tst) == 0) {
        if (S_ISDIR(tst.st_mode)) {
            errno = EISDIR;
            return false;
        }
        unlink(temp.c_str());
    }
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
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
