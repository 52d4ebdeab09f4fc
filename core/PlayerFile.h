#pragma once
// The one way the game opens a file of the player's: the settings, the log,
// the scores, the history, batches and demos. Whoever put something odd in a
// file's place gets their thing back as it was:
// - the open never blocks (a FIFO, named pipe or device by that name is not
//   waited on), and only a plain file is taken;
// - a file larger than the caller's limit, which no file of ours comes near,
//   is not opened and stays as it is on disk;
// - when the game is to write the file (now, or at exit through
//   saveFileSafely), every part of its path is looked at, from the working
//   folder (or from the root, for a full path) to the file:
//   - a symbolic link (on Windows any reparse point: a link or junction) as
//     the file's own name is followed only if it, every link after it and
//     the file at the end belong to the user running the game;
//   - a link on the way to it (a folder's name) belongs to that user or to
//     root, and so does each folder on the way, which no other user may
//     write into unless it is sticky (POSIX: /tmp is fine, a folder of mode
//     0777 is not). Root is the user running the game when it runs as root:
//     any other user's links and folders are then another user's;
//   - a file of another user with more than one name (a hard link) is left
//     alone, as a link to it is;
// - a file another program holds open so that the game may not share it
//   (Windows) is left alone and kept;
// - whatever is refused gets one line that names the file and says why, in
//   the log (or on stderr, for the log itself).
// A file that is not there is no refusal, and nothing is said about it.
#include <cstdio>
#include <string>

enum class PlayerFileUse {
    read,       // only read (batches, demos)
    readToSave, // read now and saved later (settings, scores, history)
    write,      // written now: made when missing, emptied once it is taken (the log)
    append,     // written at its end, made when missing (late log lines)
};

enum class PlayerFileRefusal {
    none,         // opened
    absent,       // not there (for reading)
    notAFile,     // a folder, FIFO, device or socket
    othersLink,   // a link on the way belongs to another user
    othersFile,   // a link leads to a file of another user, or it is one of its hard links
    othersFolder, // a folder on the way belongs to another user
    openFolder,   // a folder on the way that other users may write into, not sticky
    tooLarge,     // over the caller's limit
    inUse,        // another program holds it open and shares it with no one
    failed,       // the system said no (errno tells why)
};

// What was found in a file's place, for notAFile.
enum class PlayerFileKind { file, folder, fifo, pipe, device, socket, other };

enum class PlayerFileReport { inLog, onStderr, quiet };

struct PlayerFile {
    int fd = -1; // open (blocking, not inherited, binary), or -1
    PlayerFileRefusal refusal = PlayerFileRefusal::absent;
    long long size = 0; // bytes: of the file opened, or of one too large
    PlayerFileKind kind = PlayerFileKind::file; // what was found, for notAFile
    int error = 0;                              // errno, for failed
    // The folder or link on the way that was refused, as the path names it
    // ("demos", "/tmp/shared"); empty when it is the file's own name.
    std::string part;
    bool opened() const { return fd >= 0; }
};

// Settings and batch files are at most this large: a real one is a few kB.
constexpr long long playerTextLimit = 1LL << 20;
constexpr long long noSizeLimit = -1;

// Opens `path` for `use`, refusing anything larger than `sizeLimit` bytes
// (noSizeLimit: any size). The refusal is reported as `report` says; a caller
// that reports it itself passes quiet and may use playerFileRefusalText.
PlayerFile openPlayerFile(const char* path, PlayerFileUse use, long long sizeLimit,
                          PlayerFileReport report = PlayerFileReport::inLog);

// The same as a stdio stream ("rb", "wb" or "ab"), or null. `result`, when
// given, tells why there is none.
std::FILE* openPlayerStream(const char* path, PlayerFileUse use, long long sizeLimit,
                            PlayerFileReport report = PlayerFileReport::inLog,
                            PlayerFile* result = nullptr);

// "Left top.dat as it is: it is a FIFO, not a file" (no line end); empty for
// none and absent.
std::string playerFileRefusalText(const char* path, const PlayerFile& file);
// The reason alone: "it is a FIFO, not a file", "demos is a link of another
// user's"; for failed the system's words.
std::string playerFileRefusalReason(const PlayerFile& file);

// Where a write through `path` lands: the end of its chain of links (or the
// path itself), when the game may write there under the rules above. False,
// with errno set, when it may not: EPERM for a link, folder or file the rules
// refuse, ELOOP for a chain of links that does not end, ENOENT or ENOTDIR
// for a folder on the way that is missing or no folder. `why`, when given,
// tells which rule (its refusal, part and error).
bool playerWriteTarget(const char* path, std::string& target, PlayerFile* why = nullptr);

// Whether the game may put files into the folder `path` (screenshots/,
// demos/): every part of the way as above, and the folder itself the same as
// a folder on the way. A folder not there yet is fine when the one it is to
// be made in is. A refusal is reported as `report` says (a failure, such as
// no folder on the way, is only told through `result` and errno).
bool playerFolderWritable(const char* path, PlayerFileReport report = PlayerFileReport::inLog,
                          PlayerFile* result = nullptr);
