// SPDX-License-Identifier: GPL-2.0-or-later
// Files on Linux and other POSIX systems: the player-file rules, the safe
// save and the small file operations of the seam.
#include "core/platform/System.h"

#include "core/PlayerFile.h"
#include "core/SafeSave.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Walks the chain of links from `path` to its end (the path itself when it is
// no link). `linked`: there was at least one; `linksOurs`: every one belongs
// to the running user. False (errno set) for a chain that cannot be read or
// does not end.
bool walkLinks(const char* path, std::string& target, bool& linked, bool& linksOurs) {
    target = path;
    linked = false;
    linksOurs = true;
    const uid_t me = geteuid();
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        linked = true;
        if (st.st_uid != me) linksOurs = false;
        char link[PATH_MAX];
        const ssize_t n = readlink(target.c_str(), link, sizeof link - 1);
        if (n <= 0) return false;
        link[n] = '\0';
        // A relative link is relative to the folder the link is in.
        const size_t slash = target.rfind('/');
        if (link[0] == '/' || slash == std::string::npos)
            target = link;
        else
            target = target.substr(0, slash + 1) + link;
    }
    errno = ELOOP;
    return false;
}

PlayerFileKind kindOf(mode_t m) {
    return S_ISDIR(m)                 ? PlayerFileKind::folder
           : S_ISFIFO(m)              ? PlayerFileKind::fifo
           : S_ISCHR(m) || S_ISBLK(m) ? PlayerFileKind::device
           : S_ISSOCK(m)              ? PlayerFileKind::socket
           : S_ISREG(m)               ? PlayerFileKind::file
                                      : PlayerFileKind::other;
}

PlayerFile refuse(PlayerFile f, PlayerFileRefusal why, int fd = -1) {
    if (fd >= 0) close(fd);
    f.fd = -1;
    f.refusal = why;
    return f;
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

namespace platform {

PlayerFile openCheckedPlayerFile(const char* path, PlayerFileUse use, long long sizeLimit) {
    PlayerFile f;
    const bool writes = use != PlayerFileUse::read;
    const bool makes = use == PlayerFileUse::write || use == PlayerFileUse::append;

    // For writing, the links are walked here and the end opened without
    // following one; for reading, the system follows them.
    std::string target = path;
    bool linked = false;
    if (writes) {
        bool linksOurs = true;
        if (!walkLinks(path, target, linked, linksOurs)) {
            f.error = errno;
            return refuse(f, PlayerFileRefusal::failed);
        }
        if (!linksOurs) return refuse(f, PlayerFileRefusal::othersLink);
    }

    // Looked at before it is opened: a device is not even opened.
    struct stat st;
    if (stat(target.c_str(), &st) != 0) {
        f.error = errno;
        if (errno != ENOENT) return refuse(f, PlayerFileRefusal::failed);
        if (!makes) return refuse(f, PlayerFileRefusal::absent);
    } else {
        if (!S_ISREG(st.st_mode)) {
            f.kind = kindOf(st.st_mode);
            return refuse(f, PlayerFileRefusal::notAFile);
        }
        if (linked && st.st_uid != geteuid()) return refuse(f, PlayerFileRefusal::othersFile);
        if (sizeLimit >= 0 && (long long)st.st_size > sizeLimit) {
            f.size = (long long)st.st_size;
            return refuse(f, PlayerFileRefusal::tooLarge);
        }
    }

    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (use == PlayerFileUse::read || use == PlayerFileUse::readToSave)
        flags |= O_RDONLY;
    else
        flags |= O_WRONLY | O_CREAT | (use == PlayerFileUse::append ? O_APPEND : 0);
    // A link that appeared since the walk is not followed.
    if (writes) flags |= O_NOFOLLOW;
    const int fd = ::open(target.c_str(), flags, 0666);
    if (fd < 0) {
        f.error = errno;
        // A FIFO that no one reads cannot be opened for writing without waiting.
        if (errno == ENXIO) {
            f.kind = PlayerFileKind::fifo;
            return refuse(f, PlayerFileRefusal::notAFile);
        }
        if (errno == EISDIR) {
            f.kind = PlayerFileKind::folder;
            return refuse(f, PlayerFileRefusal::notAFile);
        }
        if (errno == ENOENT && !makes) return refuse(f, PlayerFileRefusal::absent);
        return refuse(f, PlayerFileRefusal::failed);
    }
    // Again on what was opened, in case the name changed hands meanwhile.
    if (fstat(fd, &st) != 0) {
        f.error = errno;
        return refuse(f, PlayerFileRefusal::failed, fd);
    }
    if (!S_ISREG(st.st_mode)) {
        f.kind = kindOf(st.st_mode);
        return refuse(f, PlayerFileRefusal::notAFile, fd);
    }
    if (linked && st.st_uid != geteuid()) return refuse(f, PlayerFileRefusal::othersFile, fd);
    if (sizeLimit >= 0 && (long long)st.st_size > sizeLimit) {
        f.size = (long long)st.st_size;
        return refuse(f, PlayerFileRefusal::tooLarge, fd);
    }
    // Emptied only now that it is known to be a file the game may write.
    if (use == PlayerFileUse::write && st.st_size > 0 && ftruncate(fd, 0) != 0) {
        f.error = errno;
        return refuse(f, PlayerFileRefusal::failed, fd);
    }
    const int mode = fcntl(fd, F_GETFL);
    if (mode != -1) fcntl(fd, F_SETFL, mode & ~O_NONBLOCK);
    f.fd = fd;
    f.refusal = PlayerFileRefusal::none;
    f.size = use == PlayerFileUse::write ? 0 : (long long)st.st_size;
    f.error = 0;
    return f;
}

long long readSome(int fd, void* buffer, size_t size) {
    for (;;) {
        const ssize_t n = read(fd, buffer, size);
        if (n < 0 && errno == EINTR) continue;
        return (long long)n;
    }
}

void closeFile(int fd) {
    if (fd >= 0) close(fd);
}

std::FILE* streamOf(int fd, const char* mode) {
    return fdopen(fd, mode);
}

std::FILE* openStream(const char* path, const char* mode) {
    return path != nullptr ? std::fopen(path, mode) : nullptr;
}

int createNewFile(const char* path) {
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

PathKind pathKind(const char* path, bool followLinks, long long* size) {
    struct stat st;
    if ((followLinks ? stat(path, &st) : lstat(path, &st)) != 0) return PathKind::none;
    if (size != nullptr) *size = (long long)st.st_size;
    return S_ISREG(st.st_mode)   ? PathKind::file
           : S_ISDIR(st.st_mode) ? PathKind::folder
           : S_ISLNK(st.st_mode) ? PathKind::link
                                 : PathKind::other;
}

bool makeFolder(const char* path) {
    return mkdir(path, 0755) == 0 || errno == EEXIST;
}

bool removeFile(const char* path) {
    return unlink(path) == 0;
}

bool renameNoReplace(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a second name, then the first goes.
    if (link(from, to) != 0) return false;
    return unlink(from) == 0;
}

bool listFolder(const char* path, std::vector<std::string>& names) {
    names.clear();
    DIR* d = opendir(path);
    if (d == nullptr) return false;
    while (const dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    closedir(d);
    return true;
}

bool enterFolder(const char* path) {
    return chdir(path) == 0;
}

const char* errorText(int error) {
    return std::strerror(error);
}

} // namespace platform

bool playerWriteTarget(const char* path, std::string& target, PlayerFileRefusal* refusal) {
    if (refusal != nullptr) *refusal = PlayerFileRefusal::none;
    bool linked = false, linksOurs = true;
    if (!walkLinks(path, target, linked, linksOurs)) {
        if (refusal != nullptr) *refusal = PlayerFileRefusal::failed;
        return false;
    }
    if (!linked) return true;
    PlayerFileRefusal why = PlayerFileRefusal::none;
    struct stat st;
    if (!linksOurs)
        why = PlayerFileRefusal::othersLink;
    else if (lstat(target.c_str(), &st) == 0 && st.st_uid != geteuid())
        why = PlayerFileRefusal::othersFile;
    if (why == PlayerFileRefusal::none) return true;
    if (refusal != nullptr) *refusal = why;
    errno = EPERM;
    return false;
}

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
