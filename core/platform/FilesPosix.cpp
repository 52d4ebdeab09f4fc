// SPDX-License-Identifier: GPL-2.0-or-later
// Files on Linux and other POSIX systems: the player-file rules, the safe
// save and the small file operations of the seam.
#include "core/platform/System.h"

#include "core/PlayerFile.h"
#include "core/SafeSave.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Whether a user other than `me` and root is in the group: listed as a
// member, or having it as their own group. A group or member the system
// cannot name counts as someone else's.
bool othersInGroup(gid_t gid, uid_t me) {
    std::vector<char> buffer(16384);
    group gr;
    group* found = nullptr;
    int e;
    while ((e = getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 22))
        buffer.resize(buffer.size() * 2);
    if (e != 0 || found == nullptr) return true;
    std::vector<char> userBuffer(16384);
    for (char** member = gr.gr_mem; member != nullptr && *member != nullptr; ++member) {
        passwd pw;
        passwd* user = nullptr;
        if (getpwnam_r(*member, &pw, userBuffer.data(), userBuffer.size(), &user) != 0 ||
            user == nullptr)
            return true;
        if (user->pw_uid != me && user->pw_uid != 0) return true;
    }
    bool others = false;
    setpwent();
    while (const passwd* pw = getpwent()) {
        if (pw->pw_gid == gid && pw->pw_uid != me && pw->pw_uid != 0) {
            others = true;
            break;
        }
    }
    endpwent();
    return others;
}

// Why the game may not write through this folder, or none: it belongs to
// another user, or another user may put names into it (and so swap ours for
// a link) and it is not sticky. Root's folders are everybody's to trust:
// root could change anything anyway.
PlayerFileRefusal folderRefusal(const struct stat& st, uid_t me) {
    if (st.st_uid != me && st.st_uid != 0) return PlayerFileRefusal::othersFolder;
    if (st.st_mode & S_ISVTX) return PlayerFileRefusal::none;
    if (st.st_mode & S_IWOTH) return PlayerFileRefusal::openFolder;
    if ((st.st_mode & S_IWGRP) && othersInGroup(st.st_gid, me))
        return PlayerFileRefusal::openFolder;
    return PlayerFileRefusal::none;
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The names of a path in order, without empty ones and ".".
void splitPath(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    size_t from = 0;
    while (from <= path.size()) {
        size_t to = path.find('/', from);
        if (to == std::string::npos) to = path.size();
        std::string name = path.substr(from, to - from);
        if (!name.empty() && name != ".") names.push_back(std::move(name));
        from = to + 1;
    }
}

// What a walk of a path the game writes through found.
struct Walk {
    std::string target;  // the end, links followed (there or not)
    bool linked = false; // the end was reached through a link
    PlayerFile why;      // refusal none when every part passed
};

bool stopWalk(Walk& w, PlayerFileRefusal why, const std::string& part = {}, int error = 0) {
    w.why.refusal = why;
    w.why.part = part;
    w.why.error = error;
    return false;
}

// Walks `path` part by part as the system resolves it, and checks each part
// under the rules of core/PlayerFile.h: the folder it starts from (the
// working folder, or /), every folder and link on the way, and the links of
// the last name. The file at the end is the caller's to look at. Names are
// looked up one at a time, so no part of the way is taken that was not
// looked at, and none of it can change hands afterwards: no one but the
// player and root may rename anything in the folders that passed (a sticky
// folder lets others add names, never replace ours).
bool walkPath(const char* path, Walk& w) {
    w = Walk{};
    w.why.refusal = PlayerFileRefusal::none;
    const uid_t me = geteuid();
    std::string at = path[0] == '/' ? "/" : ""; // the folder reached; "" is the working folder
    struct stat st;
    if (stat(at.empty() ? "." : at.c_str(), &st) != 0)
        return stopWalk(w, PlayerFileRefusal::failed, {}, errno);
    if (const PlayerFileRefusal why = folderRefusal(st, me); why != PlayerFileRefusal::none) {
        std::string name = at;
        if (name.empty()) {
            char cwd[PATH_MAX];
            name = getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
        }
        return stopWalk(w, why, name);
    }
    std::vector<std::string> names, more;
    splitPath(path, names);
    std::reverse(names.begin(), names.end()); // the next name at the back
    int hops = 0;
    while (!names.empty()) {
        const std::string name = names.back();
        names.pop_back();
        const bool last = names.empty();
        const std::string here = joinPath(at, name);
        if (lstat(here.c_str(), &st) != 0) {
            const int e = errno;
            if (e == ENOENT && last) {
                w.target = here;
                return true;
            }
            return stopWalk(w, PlayerFileRefusal::failed, {}, e);
        }
        if (S_ISLNK(st.st_mode)) {
            // The file's own links are the player's; a folder's may be root's too.
            if (last) {
                w.linked = true;
                if (st.st_uid != me) return stopWalk(w, PlayerFileRefusal::othersLink);
            } else if (st.st_uid != me && st.st_uid != 0) {
                return stopWalk(w, PlayerFileRefusal::othersLink, here);
            }
            if (++hops > 40) return stopWalk(w, PlayerFileRefusal::failed, {}, ELOOP);
            char link[PATH_MAX];
            const ssize_t n = readlink(here.c_str(), link, sizeof link - 1);
            if (n <= 0) return stopWalk(w, PlayerFileRefusal::failed, {}, n == 0 ? ENOENT : errno);
            link[n] = '\0';
            if (link[0] == '/') {
                at = "/";
                if (lstat("/", &st) != 0) return stopWalk(w, PlayerFileRefusal::failed, {}, errno);
                if (const PlayerFileRefusal why = folderRefusal(st, me);
                    why != PlayerFileRefusal::none)
                    return stopWalk(w, why, "/");
            }
            // A relative link goes on from the folder the link is in.
            splitPath(link, more);
            names.insert(names.end(), more.rbegin(), more.rend());
            continue;
        }
        if (last) {
            w.target = here;
            return true;
        }
        if (!S_ISDIR(st.st_mode)) return stopWalk(w, PlayerFileRefusal::failed, {}, ENOTDIR);
        if (const PlayerFileRefusal why = folderRefusal(st, me); why != PlayerFileRefusal::none)
            return stopWalk(w, why, here);
        at = here;
    }
    // A link to a folder, or a path of no names: it ends at a folder passed already.
    w.target = at.empty() ? "." : at;
    return true;
}

// Another user's file at the end of the way: through a link, or as one of
// the names of a file with several (a hard link), which is left alone as a
// link to it is.
bool othersFileThere(const struct stat& st, bool linked) {
    if (st.st_uid == geteuid()) return false;
    return linked || (S_ISREG(st.st_mode) && st.st_nlink > 1);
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

    // For writing, the path is walked here and the end opened without
    // following a link; for reading, the system follows them.
    std::string target = path;
    bool linked = false;
    if (writes) {
        Walk w;
        if (!walkPath(path, w)) {
            f.refusal = w.why.refusal;
            f.part = w.why.part;
            f.error = w.why.error;
            // A folder on the way that is not there: the file is not there either.
            if (f.refusal == PlayerFileRefusal::failed && f.error == ENOENT && !makes)
                f.refusal = PlayerFileRefusal::absent;
            return refuse(f, f.refusal);
        }
        target = w.target;
        linked = w.linked;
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
        if (writes && othersFileThere(st, linked)) return refuse(f, PlayerFileRefusal::othersFile);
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
    if (writes && othersFileThere(st, linked)) return refuse(f, PlayerFileRefusal::othersFile, fd);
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

int ownStreamAt(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return 0;
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat out;
        if (fstat(fd, &out) == 0 && out.st_dev == st.st_dev && out.st_ino == st.st_ino) return fd;
    }
    return 0;
}

bool writeStraight(const char* path, const void* data, size_t size) {
    // Opened without waiting: a FIFO nobody reads fails with ENXIO at once.
    const int fd = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    bool ok = writeAll(fd, data, size);
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) errno = error;
    return ok;
}

} // namespace platform

bool playerWriteTarget(const char* path, std::string& target, PlayerFile* why) {
    PlayerFile f;
    f.refusal = PlayerFileRefusal::none;
    Walk w;
    if (!walkPath(path, w)) {
        f = w.why;
    } else {
        target = w.target;
        struct stat st;
        if (lstat(target.c_str(), &st) == 0 && othersFileThere(st, w.linked))
            f.refusal = PlayerFileRefusal::othersFile;
    }
    if (why != nullptr) *why = f;
    if (f.refusal == PlayerFileRefusal::none) return true;
    errno = f.refusal == PlayerFileRefusal::failed ? f.error : EPERM;
    return false;
}

PlayerFile platform::checkPlayerFolder(const char* path) {
    Walk w;
    if (!walkPath(path, w)) return w.why;
    PlayerFile f;
    f.refusal = PlayerFileRefusal::none;
    struct stat st;
    if (lstat(w.target.c_str(), &st) != 0) {
        // Not there: made in a folder that passed.
        if (errno != ENOENT) {
            f.refusal = PlayerFileRefusal::failed;
            f.error = errno;
        }
        return f;
    }
    if (!S_ISDIR(st.st_mode)) {
        f.refusal = PlayerFileRefusal::failed;
        f.error = ENOTDIR;
    } else if ((f.refusal = folderRefusal(st, geteuid())) != PlayerFileRefusal::none) {
        f.part = w.target;
    }
    return f;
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
