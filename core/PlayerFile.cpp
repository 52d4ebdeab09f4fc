/*
 * Opens the player's files through the system's checks and turns the outcome into a PlayerFile, a
 * line of text and errno. openPlayerStream builds on openPlayerFile and puts a stdio stream over
 * its descriptor; playerFolderWritable only gets a verdict on a folder. Their refusals go through
 * the same report, which takes its words from playerFileRefusalText. openPlayerFile and
 * playerFolderWritable give the caller's errno back on success and set it on failure.
 */
#include "core/PlayerFile.h"

#include "core/Config.h"
#include "core/platform/System.h"

#include <cerrno>
#include <cstring>

// The checks themselves are the system's (core/platform/Files*.cpp); here is
// what every system shares: the report and the stream.

namespace {

// A missing file does not count, so report and playerFileRefusalText both stay silent about it.
bool refused(PlayerFileRefusal r) {
    return r != PlayerFileRefusal::none && r != PlayerFileRefusal::absent;
}

void report(const char* path, const PlayerFile& f, PlayerFileReport where) {
    if (!refused(f.refusal) || where == PlayerFileReport::quiet) return;
    const std::string text = playerFileRefusalText(path, f);
    if (where == PlayerFileReport::inLog)
        logLine("%s\n", text.c_str());
    else
        std::fprintf(stderr, "korvane: %s\n", text.c_str());
}

} // namespace

PlayerFile openPlayerFile(const char* path, PlayerFileUse use, long long sizeLimit,
                          PlayerFileReport where) {
    const int saved = errno;
    PlayerFile f;
    if (path == nullptr || *path == '\0') {
        f.error = EINVAL;
        f.refusal = PlayerFileRefusal::failed;
    } else {
        f = platform::openCheckedPlayerFile(path, use, sizeLimit);
    }
    report(path, f, where);
    // Set last, because the checks and the report's output may change errno even when the open
    // succeeds.
    errno = f.opened() ? saved : f.error;
    return f;
}

std::FILE* openPlayerStream(const char* path, PlayerFileUse use, long long sizeLimit,
                            PlayerFileReport where, PlayerFile* result) {
    PlayerFile f = openPlayerFile(path, use, sizeLimit, where);
    std::FILE* stream = nullptr;
    if (f.opened()) {
        // readToSave falls to "rb" as well: this stream only reads, and the later save opens its
        // own file.
        const char* how = use == PlayerFileUse::write    ? "wb"
                          : use == PlayerFileUse::append ? "ab"
                                                         : "rb";
        stream = platform::streamOf(f.fd, how);
        if (stream == nullptr) {
            // Taken before closeFile, which may change errno. With fd back at -1, opened() turns
            // false, so `result` tells the caller of a failure and not of a closed descriptor.
            f.error = errno;
            platform::closeFile(f.fd);
            f.fd = -1;
            f.refusal = PlayerFileRefusal::failed;
            // Still one line per file: the report in openPlayerFile printed nothing, as the file
            // was open then. errno is set again afterwards since printing may change it.
            report(path, f, where);
            errno = f.error;
        }
    }
    if (result != nullptr) *result = f;
    return stream;
}

// Only the link and folder cases name the refused part; the others speak of the file itself. With
// part "demos", openFolder gives "demos is a folder other users can write into".
std::string playerFileRefusalReason(const PlayerFile& f) {
    // A part on the way, or the file's own name.
    const std::string it = f.part.empty() ? std::string("it") : f.part;
    switch (f.refusal) {
    case PlayerFileRefusal::notAFile: {
        const char* kind = f.kind == PlayerFileKind::folder   ? "a folder"
                           : f.kind == PlayerFileKind::fifo   ? "a FIFO"
                           : f.kind == PlayerFileKind::pipe   ? "a named pipe"
                           : f.kind == PlayerFileKind::device ? "a device"
                           : f.kind == PlayerFileKind::socket ? "a socket"
                                                              : "something else";
        return std::string("it is ") + kind + ", not a file";
    }
    case PlayerFileRefusal::othersLink:
        return it + " is a link of another user's";
    case PlayerFileRefusal::othersFile:
        return "it is a link to a file of another user";
    case PlayerFileRefusal::othersFolder:
        return it + " is a folder of another user's";
    case PlayerFileRefusal::openFolder:
        return it + " is a folder other users can write into";
    case PlayerFileRefusal::tooLarge:
        return std::to_string(f.size) + " bytes, more than such a file can be";
    case PlayerFileRefusal::inUse:
        return "another program holds it open";
    case PlayerFileRefusal::failed:
        return platform::errorText(f.error);
    default:
        return {};
    }
}

std::string playerFileRefusalText(const char* path, const PlayerFile& f) {
    const char* name = path != nullptr ? path : "";
    if (!refused(f.refusal)) return {};
    // Only a refusal by the rules says the file was left as it is; a system failure says it
    // couldn't be opened.
    if (f.refusal == PlayerFileRefusal::failed)
        return std::string("Couldn't open ") + name + ": " + playerFileRefusalReason(f);
    return std::string("Left ") + name + " as it is: " + playerFileRefusalReason(f);
}

bool playerFolderWritable(const char* path, PlayerFileReport where, PlayerFile* result) {
    const int saved = errno;
    PlayerFile f;
    if (path == nullptr || *path == '\0') {
        f.refusal = PlayerFileRefusal::failed;
        f.error = EINVAL;
    } else {
        f = platform::checkPlayerFolder(path);
    }
    // A folder that is missing or no folder is the caller's to tell.
    if (f.refusal != PlayerFileRefusal::failed) report(path, f, where);
    if (result != nullptr) *result = f;
    if (f.refusal == PlayerFileRefusal::none) {
        errno = saved;
        return true;
    }
    // A refusal by the rules has no system error of its own, so it becomes EPERM. Any result but
    // none ends here, absent included.
    errno = f.refusal == PlayerFileRefusal::failed ? f.error : EPERM;
    return false;
}
