/*
 * Opens the player's files only after checking what is really there, and puts a refusal into
 * words. openPlayerStream builds on openPlayerFile, which leaves the work to openChecked: it walks
 * the links when the file is to be written, looks at the target, opens it, then repeats the checks
 * on the open descriptor before anything is emptied. The outcome travels in a PlayerFile, which
 * holds either a descriptor or the reason there is none, and report turns that reason into one
 * line. playerWriteTarget applies the same link rules without opening anything.
 */
#include "core/PlayerFile.h"

#include "core/Config.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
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
        // A target that cannot be looked at ends the walk as a success: a file yet to be made is a
        // valid end, and other errors show up when the caller uses the path.
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        linked = true;
        if (st.st_uid != me) linksOurs = false;
        char link[PATH_MAX];
        // readlink adds no terminator, so one byte is kept back for it.
        const ssize_t n = readlink(target.c_str(), link, sizeof link - 1);
        if (n <= 0) return false;
        link[n] = '\0';
        // A relative link is relative to the folder the link is in.
        const size_t slash = target.rfind('/');
        // From "/data/top.dat", the link "old/top.dat" leads to "/data/old/top.dat". A path
        // without a slash lies in the current folder, so there the link's text serves as it is.
        if (link[0] == '/' || slash == std::string::npos)
            target = link;
        else
            target = target.substr(0, slash + 1) + link;
    }
    errno = ELOOP;
    return false;
}

bool refused(PlayerFileRefusal r) {
    return r != PlayerFileRefusal::none && r != PlayerFileRefusal::absent;
}

// Callers store errno in f.error before coming here, because close may change it.
PlayerFile refuse(PlayerFile f, PlayerFileRefusal why, int fd = -1) {
    if (fd >= 0) close(fd);
    f.fd = -1;
    f.refusal = why;
    return f;
}

void report(const char* path, const PlayerFile& f, PlayerFileReport where) {
    if (!refused(f.refusal) || where == PlayerFileReport::quiet) return;
    const std::string text = playerFileRefusalText(path, f);
    if (where == PlayerFileReport::inLog)
        logLine("%s\n", text.c_str());
    else
        std::fprintf(stderr, "korvane: %s\n", text.c_str());
}

PlayerFile openChecked(const char* path, PlayerFileUse use, long long sizeLimit) {
    PlayerFile f;
    if (path == nullptr || *path == '\0') {
        f.error = EINVAL;
        return refuse(f, PlayerFileRefusal::failed);
    }
    // readToSave counts as writing but not as making: its links are checked as early as the read,
    // because the save will go the same way, yet a missing file is reported absent and not
    // created.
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
        // A missing file that is to be made passes on to the open below, which creates it.
        if (errno != ENOENT) return refuse(f, PlayerFileRefusal::failed);
        if (!makes) return refuse(f, PlayerFileRefusal::absent);
    } else {
        if (!S_ISREG(st.st_mode)) {
            f.mode = (int)st.st_mode;
            return refuse(f, PlayerFileRefusal::notAFile);
        }
        // Ownership matters only behind a link. A file named directly is left to the system's own
        // permissions, whoever owns it.
        if (linked && st.st_uid != geteuid()) return refuse(f, PlayerFileRefusal::othersFile);
        if (sizeLimit >= 0 && (long long)st.st_size > sizeLimit) {
            f.size = (long long)st.st_size;
            return refuse(f, PlayerFileRefusal::tooLarge);
        }
    }

    // O_NONBLOCK keeps the open from waiting on a FIFO, O_NOCTTY keeps a terminal from becoming
    // the controlling one, and O_CLOEXEC keeps the descriptor out of programs started later.
    // O_TRUNC is left out on purpose, since it would empty the file before the second round of
    // checks.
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
            // Nothing was opened that fstat could examine, so the kind is set by hand for the
            // refusal text.
            f.mode = S_IFIFO;
            return refuse(f, PlayerFileRefusal::notAFile);
        }
        if (errno == EISDIR) {
            f.mode = S_IFDIR;
            return refuse(f, PlayerFileRefusal::notAFile);
        }
        // The file was there for stat but went away before the open.
        if (errno == ENOENT && !makes) return refuse(f, PlayerFileRefusal::absent);
        return refuse(f, PlayerFileRefusal::failed);
    }
    // Again on what was opened, in case the name changed hands meanwhile.
    if (fstat(fd, &st) != 0) {
        f.error = errno;
        return refuse(f, PlayerFileRefusal::failed, fd);
    }
    if (!S_ISREG(st.st_mode)) {
        f.mode = (int)st.st_mode;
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
    // Non-blocking mode was wanted for the open alone; callers get an ordinary blocking
    // descriptor.
    const int mode = fcntl(fd, F_GETFL);
    if (mode != -1) fcntl(fd, F_SETFL, mode & ~O_NONBLOCK);
    f.fd = fd;
    f.refusal = PlayerFileRefusal::none;
    // st still holds the size from before the file was emptied, hence the 0 for write.
    f.size = use == PlayerFileUse::write ? 0 : (long long)st.st_size;
    f.error = 0;
    return f;
}

} // namespace

PlayerFile openPlayerFile(const char* path, PlayerFileUse use, long long sizeLimit,
                          PlayerFileReport where) {
    const int saved = errno;
    PlayerFile f = openChecked(path, use, sizeLimit);
    report(path, f, where);
    // Set last, because report may change errno. Success gives the caller its old errno back; a
    // refusal gives f.error, which is 0 when the game's own check, such as the size limit, turned
    // down a file that stat had found.
    errno = f.opened() ? saved : f.error;
    return f;
}

std::FILE* openPlayerStream(const char* path, PlayerFileUse use, long long sizeLimit,
                            PlayerFileReport where, PlayerFile* result) {
    PlayerFile f = openPlayerFile(path, use, sizeLimit, where);
    std::FILE* stream = nullptr;
    if (f.opened()) {
        const char* how = use == PlayerFileUse::write    ? "wb"
                          : use == PlayerFileUse::append ? "ab"
                                                         : "rb";
        // The stream takes over the descriptor, so fclose closes it and the fd in result must not
        // be closed separately. Unlike fopen, fdopen with "wb" does not empty the file;
        // openChecked has done that.
        stream = fdopen(f.fd, how);
        if (stream == nullptr) {
            f.error = errno;
            close(f.fd);
            f.fd = -1;
            f.refusal = PlayerFileRefusal::failed;
            // openPlayerFile had succeeded and said nothing, so this is the first report of the
            // failure.
            report(path, f, where);
            errno = f.error;
        }
    }
    if (result != nullptr) *result = f;
    return stream;
}

std::string playerFileRefusalText(const char* path, const PlayerFile& f) {
    // Room for the longest usual path plus the sentence around it; snprintf cuts anything longer.
    char text[PATH_MAX + 200];
    const char* name = path != nullptr ? path : "";
    switch (f.refusal) {
    case PlayerFileRefusal::notAFile: {
        const mode_t m = (mode_t)f.mode;
        const char* kind = S_ISDIR(m)                 ? "a folder"
                           : S_ISFIFO(m)              ? "a FIFO"
                           : S_ISCHR(m) || S_ISBLK(m) ? "a device"
                           : S_ISSOCK(m)              ? "a socket"
                                                      : "something else";
        std::snprintf(text, sizeof text, "Left %s as it is: it is %s, not a file", name, kind);
        break;
    }
    case PlayerFileRefusal::othersLink:
        std::snprintf(text, sizeof text, "Left %s as it is: it is a link of another user's", name);
        break;
    case PlayerFileRefusal::othersFile:
        std::snprintf(text, sizeof text, "Left %s as it is: it is a link to a file of another user",
                      name);
        break;
    case PlayerFileRefusal::tooLarge:
        std::snprintf(text, sizeof text,
                      "Left %s as it is: %lld bytes, more than such a file can be", name, f.size);
        break;
    case PlayerFileRefusal::failed:
        std::snprintf(text, sizeof text, "Couldn't open %s: %s", name, std::strerror(f.error));
        break;
    default:
        return {};
    }
    return text;
}

// target is filled in even when the answer is false. On a failed walk errno is the one walkLinks
// left.
bool playerWriteTarget(const char* path, std::string& target, PlayerFileRefusal* refusal) {
    if (refusal != nullptr) *refusal = PlayerFileRefusal::none;
    bool linked = false, linksOurs = true;
    if (!walkLinks(path, target, linked, linksOurs)) {
        if (refusal != nullptr) *refusal = PlayerFileRefusal::failed;
        return false;
    }
    // Without a link there is no owner to compare, and whether the write is allowed shows only
    // when it is tried.
    if (!linked) return true;
    PlayerFileRefusal why = PlayerFileRefusal::none;
    struct stat st;
    // The links come first, so a foreign link to a foreign file is reported as othersLink. If the
    // end does not exist, lstat fails and the write may go ahead to create it.
    if (!linksOurs)
        why = PlayerFileRefusal::othersLink;
    else if (lstat(target.c_str(), &st) == 0 && st.st_uid != geteuid())
        why = PlayerFileRefusal::othersFile;
    if (why == PlayerFileRefusal::none) return true;
    if (refusal != nullptr) *refusal = why;
    errno = EPERM;
    return false;
}
