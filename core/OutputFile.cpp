// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/OutputFile.h"

#include "core/PlayerFile.h"
#include "core/SafeSave.h"
#include "core/platform/System.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::string folderOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return ".";
    if (slash == path) return "/";
    return std::string(path, (size_t)(slash - path));
}

// Why a write failed, in words.
std::string reasonFor(const char* path, int error) {
    switch (error) {
    case EISDIR:
        return "it is a folder";
    case ENOENT:
    case ENOTDIR: {
        const std::string folder = folderOf(path);
        if (platform::pathKind(folder.c_str()) != platform::PathKind::folder)
            return "there is no folder " + folder;
        return platform::errorText(error);
    }
    case ENOSPC:
        return "the disk is full";
#ifdef EDQUOT
    case EDQUOT:
        return "the disk quota is used up";
#endif
    case EFBIG:
        return "it would be larger than the file size limit allows";
    case ENXIO:
        return "it is a FIFO that nobody reads";
    default:
        return platform::errorText(error);
    }
}

// Written where the stream stands, so what the game printed there stays.
bool writeToStream(std::FILE* stream, const char* path, const void* data, size_t size,
                   std::string& why) {
    errno = 0;
    if (std::fwrite(data, 1, size, stream) == size && std::fflush(stream) == 0) return true;
    why = reasonFor(path, errno != 0 ? errno : EIO);
    return false;
}

} // namespace

bool writeOutputFile(const char* path, const void* data, size_t size, std::string& why) {
    why.clear();
    if (path == nullptr || *path == '\0') {
        why = "no file named";
        return false;
    }
    std::string target;
    PlayerFile refused;
    const bool mayWrite = playerWriteTarget(path, target, &refused);
    const int walkError = errno;
    const platform::PathKind kind = platform::pathKind(path);
    if (kind != platform::PathKind::none) {
        // The game's stdout stays its stdout, also when it is redirected to
        // a file: the text goes after the lines printed there, not over them.
        if (const int own = platform::ownStreamAt(path); own != 0)
            return writeToStream(own == 1 ? stdout : stderr, path, data, size, why);
        if (kind == platform::PathKind::folder) {
            why = reasonFor(path, EISDIR);
            return false;
        }
        if (kind != platform::PathKind::file) {
            if (refused.refusal == PlayerFileRefusal::othersLink) {
                why = playerFileRefusalReason(refused);
                return false;
            }
            // A pipe, a terminal or a device, written as it is; a FIFO that
            // nobody reads is not waited on.
            if (platform::writeStraight(path, data, size)) return true;
            why = reasonFor(path, errno);
            return false;
        }
    }
    if (!mayWrite) {
        if (refused.refusal != PlayerFileRefusal::failed &&
            refused.refusal != PlayerFileRefusal::none &&
            refused.refusal != PlayerFileRefusal::absent)
            why = playerFileRefusalReason(refused);
        else
            why = reasonFor(path, walkError);
        return false;
    }
    if (saveFileSafely(path, data, size)) return true;
    why = reasonFor(path, errno);
    return false;
}
