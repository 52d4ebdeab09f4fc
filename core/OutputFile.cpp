// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/OutputFile.h"

#include "core/PlayerFile.h"
#include "core/SafeSave.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= (size_t)n;
    }
    return true;
}

std::string folderOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return ".";
    if (slash == path) return "/";
    return std::string(path, (size_t)(slash - path));
}

// Why a write failed, in words.
std::string reasonFor(const char* path, int error, PlayerFileRefusal refusal) {
    if (refusal == PlayerFileRefusal::othersLink) return "it is a link of another user's";
    if (refusal == PlayerFileRefusal::othersFile) return "it is a link to a file of another user";
    struct stat st;
    switch (error) {
    case EISDIR:
        return "it is a folder";
    case ENOENT:
    case ENOTDIR: {
        const std::string folder = folderOf(path);
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return "there is no folder " + folder;
        return std::strerror(error);
    }
    case ENOSPC:
        return "the disk is full";
    case EDQUOT:
        return "the disk quota is used up";
    case EFBIG:
        return "it would be larger than the file size limit allows";
    case ENXIO:
        return "it is a FIFO that nobody reads";
    default:
        return std::strerror(error);
    }
}

// The game's own stdout or stderr when `st` is the file one of them writes
// to; -1 otherwise.
int ownStream(const struct stat& st) {
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat out;
        if (fstat(fd, &out) == 0 && out.st_dev == st.st_dev && out.st_ino == st.st_ino) return fd;
    }
    return -1;
}

// Written where the stream stands, so what the game printed there stays.
bool writeToStream(int fd, const char* path, const void* data, size_t size, std::string& why) {
    std::fflush(fd == STDOUT_FILENO ? stdout : stderr);
    if (writeAll(fd, data, size)) return true;
    why = reasonFor(path, errno, PlayerFileRefusal::none);
    return false;
}

// A pipe or a device, opened for what it is; a FIFO nobody reads is not
// waited on.
bool writeStraight(const char* path, const void* data, size_t size, std::string& why) {
    const int fd = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = reasonFor(path, errno, PlayerFileRefusal::none);
        return false;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    bool ok = writeAll(fd, data, size);
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) why = reasonFor(path, error, PlayerFileRefusal::none);
    return ok;
}

} // namespace

bool writeOutputFile(const char* path, const void* data, size_t size, std::string& why) {
    why.clear();
    if (path == nullptr || *path == '\0') {
        why = "no file named";
        return false;
    }
    std::string target;
    PlayerFileRefusal refusal = PlayerFileRefusal::none;
    const bool mayWrite = playerWriteTarget(path, target, &refusal);
    const int walkError = errno;
    struct stat st;
    if (stat(path, &st) == 0) {
        // The game's stdout stays its stdout, also when it is redirected to
        // a file: the text goes after the lines printed there, not over them.
        const int own = ownStream(st);
        if (own >= 0) return writeToStream(own, path, data, size, why);
        if (S_ISDIR(st.st_mode)) {
            why = reasonFor(path, EISDIR, PlayerFileRefusal::none);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            if (refusal == PlayerFileRefusal::othersLink) {
                why = reasonFor(path, EPERM, refusal);
                return false;
            }
            return writeStraight(path, data, size, why);
        }
    }
    if (!mayWrite) {
        why = reasonFor(path, walkError, refusal);
        return false;
    }
    if (saveFileSafely(path, data, size)) return true;
    why = reasonFor(path, errno, PlayerFileRefusal::none);
    return false;
}
