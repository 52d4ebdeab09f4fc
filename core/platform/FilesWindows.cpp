// SPDX-License-Identifier: GPL-2.0-or-later
// Files on Windows: the player-file rules, the safe save and the small file
// operations of the seam, through the wide calls so that any name works.
#include "core/platform/System.h"
#include "core/platform/WideText.h"

#include "core/PlayerFile.h"
#include "core/SafeSave.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <aclapi.h>
#include <cerrno>
#include <cstring>
#include <cwctype>
#include <fcntl.h>
#include <io.h>
#include <string>

namespace platform::windows {

std::wstring wide(const char* utf8) {
    if (utf8 == nullptr || *utf8 == '\0') return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring out((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), n);
    out.resize((size_t)n - 1);
    return out;
}

std::string narrow(const wchar_t* text) {
    if (text == nullptr || *text == L'\0') return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize((size_t)n - 1);
    return out;
}

int errnoOf(unsigned long code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANNOT_MAKE:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
        return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_CANT_RESOLVE_FILENAME:
        return ELOOP;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    default:
        return EIO;
    }
}

} // namespace platform::windows

using platform::windows::errnoOf;
using platform::windows::wide;

namespace {

int lastErrno() {
    return errnoOf(GetLastError());
}

// The last name of a path, after any folder or drive.
std::wstring lastName(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"/\\:");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// Whether a name is one of the devices every folder has: CON, NUL, COM1 and
// the rest, with any extension ("nul.txt" is the device too) and trailing
// blanks.
bool isDeviceName(const std::wstring& path) {
    std::wstring base = lastName(path);
    base = base.substr(0, base.find(L'.'));
    while (!base.empty() && (base.back() == L' ' || base.back() == L'.'))
        base.pop_back();
    for (wchar_t& c : base)
        c = (wchar_t)std::towupper(c);
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"})
        if (base == device) return true;
    if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0)) {
        const wchar_t n = base[3];
        // The digits, and the superscripts ¹ ² ³ that Windows takes as digits here.
        return (n >= L'0' && n <= L'9') || n == 0x00B9 || n == 0x00B2 || n == 0x00B3;
    }
    return false;
}

bool isSlash(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// What a path in the device namespace names: \\.\pipe\x and \\server\pipe\x
// are named pipes, \\.\COM1 or \\?\GLOBALROOT\... devices. A drive path with
// the long-path prefix (\\?\C:\...) is an ordinary path.
PlayerFileKind namespaceKind(const std::wstring& path, bool& special) {
    special = false;
    if (path.size() < 4 || !isSlash(path[0]) || !isSlash(path[1])) return PlayerFileKind::file;
    const size_t second = path.find_first_of(L"/\\", 2);
    const std::wstring host =
        path.substr(2, second == std::wstring::npos ? std::wstring::npos : second - 2);
    std::wstring next;
    if (second != std::wstring::npos) {
        const size_t third = path.find_first_of(L"/\\", second + 1);
        next = path.substr(second + 1,
                           third == std::wstring::npos ? std::wstring::npos : third - second - 1);
        for (wchar_t& c : next)
            c = (wchar_t)std::towlower(c);
    }
    if (next == L"pipe") {
        special = true;
        return PlayerFileKind::pipe;
    }
    if (host == L"." || host == L"?") {
        const bool drive = next.size() == 2 && next[1] == L':';
        const bool unc = next == L"unc";
        if (!drive && !unc) {
            special = true;
            return PlayerFileKind::device;
        }
    }
    return PlayerFileKind::file;
}

// Whether the name is one the game must not open at all, and as what.
bool notAFileByName(const std::wstring& path, PlayerFileKind& kind) {
    bool special = false;
    kind = namespaceKind(path, special);
    if (special) return true;
    if (isDeviceName(path)) {
        kind = PlayerFileKind::device;
        return true;
    }
    return false;
}

// The user the game runs as.
struct RunningUser {
    alignas(TOKEN_USER) unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    PSID sid = nullptr;
    RunningUser() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size))
            sid = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
        CloseHandle(token);
    }
};

// Whether an open file or link belongs to the running user (or to the
// Administrators group that owns what an elevated member makes). A file
// whose owner cannot be read counts as someone else's.
bool ownedByUs(HANDLE h) {
    static const RunningUser me;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &sd) != ERROR_SUCCESS)
        return false;
    bool ours = false;
    if (owner != nullptr && me.sid != nullptr && EqualSid(owner, me.sid)) ours = true;
    if (!ours && owner != nullptr && IsWellKnownSid(owner, WinBuiltinAdministratorsSid)) {
        BOOL member = FALSE;
        ours = CheckTokenMembership(nullptr, owner, &member) && member;
    }
    LocalFree(sd);
    return ours;
}

// Opens for looking only: the thing itself (the link, with `link`), or what it leads to.
HANDLE openToLook(const std::wstring& path, bool link) {
    return CreateFileW(
        path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (link ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
}

// A link or junction (any reparse point) at `path`: whose it is, whose its
// end is, and where that end is. False when nothing is there.
struct LinkCheck {
    bool linked = false;
    PlayerFileRefusal why = PlayerFileRefusal::none;
    std::wstring target; // the end of the link, or the path itself
    bool targetMissing = false;
};

LinkCheck checkLink(const std::wstring& path) {
    LinkCheck c;
    c.target = path;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return c;
    c.linked = true;
    HANDLE link = openToLook(path, true);
    if (link == INVALID_HANDLE_VALUE || !ownedByUs(link)) c.why = PlayerFileRefusal::othersLink;
    if (link != INVALID_HANDLE_VALUE) CloseHandle(link);
    if (c.why != PlayerFileRefusal::none) return c;
    HANDLE end = openToLook(path, false);
    if (end == INVALID_HANDLE_VALUE) {
        // A link to nothing yet: there is nothing of another user's to write into.
        c.targetMissing = true;
        return c;
    }
    if (!ownedByUs(end)) c.why = PlayerFileRefusal::othersFile;
    wchar_t buffer[MAX_PATH * 4];
    const DWORD n = GetFinalPathNameByHandleW(end, buffer, (DWORD)(sizeof buffer / sizeof *buffer),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(end);
    if (n > 0 && n < sizeof buffer / sizeof *buffer) {
        std::wstring full(buffer, n);
        // \\?\C:\... and \\?\UNC\server\... back to the usual forms.
        if (full.compare(0, 8, L"\\\\?\\UNC\\") == 0)
            full = L"\\\\" + full.substr(8);
        else if (full.compare(0, 4, L"\\\\?\\") == 0)
            full = full.substr(4);
        c.target = full;
    }
    return c;
}

PlayerFile refuse(PlayerFile f, PlayerFileRefusal why, HANDLE h = INVALID_HANDLE_VALUE) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    f.fd = -1;
    f.refusal = why;
    return f;
}

PlayerFileKind kindOfType(DWORD type) {
    return type == FILE_TYPE_CHAR   ? PlayerFileKind::device
           : type == FILE_TYPE_PIPE ? PlayerFileKind::pipe
                                    : PlayerFileKind::other;
}

// A C library descriptor that owns the handle, in binary mode; -1 when none.
int descriptorOf(HANDLE h, int flags) {
    const int fd = _open_osfhandle((intptr_t)h, flags);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
        return -1;
    }
    _setmode(fd, _O_BINARY);
    return fd;
}

// Whether another program holds the file open so that it may not be
// replaced (it shares no delete).
bool heldOpen(const std::wstring& path) {
    HANDLE h =
        CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    const DWORD e = GetLastError();
    return e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION;
}

} // namespace

namespace platform {

PlayerFile openCheckedPlayerFile(const char* path, PlayerFileUse use, long long sizeLimit) {
    PlayerFile f;
    const bool writes = use != PlayerFileUse::read;
    const bool makes = use == PlayerFileUse::write || use == PlayerFileUse::append;
    const std::wstring name = wide(path);
    if (name.empty()) {
        f.error = EINVAL;
        return refuse(f, PlayerFileRefusal::failed);
    }
    // A device or pipe by that name is never opened: a read could wait forever.
    if (notAFileByName(name, f.kind)) return refuse(f, PlayerFileRefusal::notAFile);

    // Looked at before it is opened.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD e = GetLastError();
        f.error = errnoOf(e);
        if (e == ERROR_SHARING_VIOLATION) return refuse(f, PlayerFileRefusal::inUse);
        if (f.error != ENOENT) return refuse(f, PlayerFileRefusal::failed);
        if (!makes) return refuse(f, PlayerFileRefusal::absent);
    } else {
        bool linked = false;
        if (writes && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            // Written through a link or junction only to the player's own file.
            const LinkCheck link = checkLink(name);
            if (link.why != PlayerFileRefusal::none) return refuse(f, link.why);
            linked = link.linked;
        }
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !linked) {
            f.kind = PlayerFileKind::folder;
            return refuse(f, PlayerFileRefusal::notAFile);
        }
        // A file the player made read-only is not written, whoever runs the game.
        if (makes && (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
            f.error = EACCES;
            return refuse(f, PlayerFileRefusal::failed);
        }
    }

    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    if (use == PlayerFileUse::write) {
        access = GENERIC_WRITE;
        disposition = OPEN_ALWAYS;
    } else if (use == PlayerFileUse::append) {
        access = FILE_APPEND_DATA | SYNCHRONIZE;
        disposition = OPEN_ALWAYS;
    }
    // Shared every way, so the game never stands in another program's way.
    HANDLE h =
        CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        f.error = errnoOf(e);
        if (e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION)
            return refuse(f, PlayerFileRefusal::inUse);
        if (e == ERROR_PIPE_BUSY) {
            f.kind = PlayerFileKind::pipe;
            return refuse(f, PlayerFileRefusal::notAFile);
        }
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            f.kind = PlayerFileKind::folder;
            return refuse(f, PlayerFileRefusal::notAFile);
        }
        if (f.error == ENOENT && !makes) return refuse(f, PlayerFileRefusal::absent);
        return refuse(f, PlayerFileRefusal::failed);
    }
    // Again on what was opened: only a file on a disk is taken.
    const DWORD type = GetFileType(h);
    if (type != FILE_TYPE_DISK) {
        f.kind = kindOfType(type);
        return refuse(f, PlayerFileRefusal::notAFile, h);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) {
        f.error = lastErrno();
        return refuse(f, PlayerFileRefusal::failed, h);
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        f.kind = PlayerFileKind::folder;
        return refuse(f, PlayerFileRefusal::notAFile, h);
    }
    const long long size = (long long)info.nFileSizeHigh << 32 | info.nFileSizeLow;
    if (sizeLimit >= 0 && size > sizeLimit) {
        f.size = size;
        return refuse(f, PlayerFileRefusal::tooLarge, h);
    }
    // Emptied only now that it is known to be a file the game may write.
    if (use == PlayerFileUse::write && size > 0) {
        LARGE_INTEGER zero{};
        if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) {
            f.error = lastErrno();
            return refuse(f, PlayerFileRefusal::failed, h);
        }
    }
    const int fd = descriptorOf(h, use == PlayerFileUse::append ? _O_APPEND : 0);
    if (fd < 0) {
        f.error = errno;
        return refuse(f, PlayerFileRefusal::failed);
    }
    f.fd = fd;
    f.refusal = PlayerFileRefusal::none;
    f.size = use == PlayerFileUse::write ? 0 : size;
    f.error = 0;
    return f;
}

long long readSome(int fd, void* buffer, size_t size) {
    const unsigned int n = size > 0x40000000u ? 0x40000000u : (unsigned int)size;
    return (long long)_read(fd, buffer, n);
}

void closeFile(int fd) {
    if (fd >= 0) _close(fd);
}

std::FILE* streamOf(int fd, const char* mode) {
    return _fdopen(fd, mode);
}

std::FILE* openStream(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    std::string how = mode;
    if (how.find('b') == std::string::npos) how += 'b';
    return _wfopen(wide(path).c_str(), wide(how.c_str()).c_str());
}

int createNewFile(const char* path) {
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = lastErrno();
        return -1;
    }
    return descriptorOf(h, 0);
}

PathKind pathKind(const char* path, bool followLinks, long long* size) {
    const std::wstring name = wide(path);
    PlayerFileKind kind;
    if (name.empty()) {
        errno = ENOENT;
        return PathKind::none;
    }
    if (notAFileByName(name, kind)) return PathKind::other;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) {
        errno = lastErrno();
        return PathKind::none;
    }
    DWORD attributes = data.dwFileAttributes;
    long long bytes = (long long)data.nFileSizeHigh << 32 | data.nFileSizeLow;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (!followLinks) return PathKind::link;
        HANDLE h = openToLook(name, false);
        if (h == INVALID_HANDLE_VALUE) {
            errno = lastErrno();
            return PathKind::none;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        const bool ok = GetFileInformationByHandle(h, &info);
        CloseHandle(h);
        if (!ok) return PathKind::other;
        attributes = info.dwFileAttributes;
        bytes = (long long)info.nFileSizeHigh << 32 | info.nFileSizeLow;
    }
    if (size != nullptr) *size = bytes;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::folder : PathKind::file;
}

bool makeFolder(const char* path) {
    if (CreateDirectoryW(wide(path).c_str(), nullptr)) return true;
    if (GetLastError() == ERROR_ALREADY_EXISTS) return true;
    errno = lastErrno();
    return false;
}

bool removeFile(const char* path) {
    if (DeleteFileW(wide(path).c_str())) return true;
    errno = lastErrno();
    return false;
}

bool renameNoReplace(const char* from, const char* to) {
    // Without MOVEFILE_REPLACE_EXISTING a name that is taken stays as it is.
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    errno = lastErrno();
    return false;
}

bool listFolder(const char* path, std::vector<std::string>& names) {
    names.clear();
    std::wstring pattern = wide(path);
    if (pattern.empty()) return false;
    pattern += L"\\*";
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) {
        errno = lastErrno();
        return GetLastError() == ERROR_FILE_NOT_FOUND; // an empty folder
    }
    do {
        if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0)
            continue;
        names.push_back(windows::narrow(found.cFileName));
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return true;
}

bool enterFolder(const char* path) {
    if (SetCurrentDirectoryW(wide(path).c_str())) return true;
    errno = lastErrno();
    return false;
}

const char* errorText(int error) {
    // The C library's words where it has them and they are right for what
    // the seam means.
    switch (error) {
    case EBUSY:
        return "another program holds it open";
    case ELOOP:
        return "Too many levels of symbolic links";
    case ENOTSUP:
        return "Operation not supported";
    default:
        return std::strerror(error);
    }
}

int ownStreamAt(const char* path) {
    HANDLE h = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION there{};
    const bool known = GetFileInformationByHandle(h, &there);
    CloseHandle(h);
    if (!known) return 0;
    const DWORD streams[2] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 2; ++i) {
        HANDLE out = GetStdHandle(streams[i]);
        BY_HANDLE_FILE_INFORMATION info{};
        if (out == nullptr || out == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(out, &info))
            continue;
        if (info.dwVolumeSerialNumber == there.dwVolumeSerialNumber &&
            info.nFileIndexHigh == there.nFileIndexHigh && info.nFileIndexLow == there.nFileIndexLow)
            return i + 1;
    }
    return 0;
}

bool writeStraight(const char* path, const void* data, size_t size) {
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = lastErrno();
        return false;
    }
    const char* p = static_cast<const char*>(data);
    bool ok = true;
    while (ok && size > 0) {
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : (DWORD)size;
        DWORD written = 0;
        ok = WriteFile(h, p, chunk, &written, nullptr) && written > 0;
        p += written;
        size -= written;
    }
    if (!ok) errno = lastErrno();
    CloseHandle(h);
    return ok;
}

} // namespace platform

bool playerWriteTarget(const char* path, std::string& target, PlayerFile* why) {
    PlayerFile f;
    f.refusal = PlayerFileRefusal::none;
    target = path != nullptr ? path : "";
    const LinkCheck link = checkLink(wide(path));
    if (link.why != PlayerFileRefusal::none) {
        f.refusal = link.why;
    } else if (link.linked && link.targetMissing) {
        // Where a link to nothing leads cannot be read without the link's own
        // data; the save is not made rather than made over the link.
        f.refusal = PlayerFileRefusal::failed;
        f.error = ENOENT;
    } else if (link.linked) {
        target = platform::windows::narrow(link.target.c_str());
    }
    if (why != nullptr) *why = f;
    if (f.refusal == PlayerFileRefusal::none) return true;
    errno = f.refusal == PlayerFileRefusal::failed ? f.error : EPERM;
    return false;
}

// Windows looks at the folder's own name as at a file's: a link or junction
// there is followed only when it and the folder it leads to are the
// player's. The folders on the way are not looked at (their access lists
// would be what tells who may write there).
PlayerFile platform::checkPlayerFolder(const char* path) {
    PlayerFile f;
    f.refusal = PlayerFileRefusal::none;
    const std::wstring name = wide(path);
    const LinkCheck link = checkLink(name);
    if (link.why == PlayerFileRefusal::othersFile) {
        f.refusal = PlayerFileRefusal::othersFolder;
        f.part = windows::narrow(link.target.c_str());
        return f;
    }
    if (link.why != PlayerFileRefusal::none) {
        f.refusal = link.why;
        return f;
    }
    if (link.targetMissing) return f;
    const DWORD attributes = GetFileAttributesW(link.target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const int e = lastErrno();
        if (e != ENOENT) {
            f.refusal = PlayerFileRefusal::failed;
            f.error = e;
        }
    } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        f.refusal = PlayerFileRefusal::failed;
        f.error = ENOTDIR;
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
    const std::wstring name = wide(target.c_str());
    PlayerFileKind kind;
    if (name.empty() || notAFileByName(name, kind)) {
        errno = EINVAL;
        return false;
    }
    DWORD keep = 0; // the old file's attributes that carry over
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // Never put a file over a folder.
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            errno = EISDIR;
            return false;
        }
        // A file the player made read-only is theirs to keep as it is.
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            errno = EACCES;
            return false;
        }
        // Held open by a program that shares no delete: replacing it would fail.
        if (heldOpen(name)) {
            errno = EBUSY;
            return false;
        }
        keep = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE |
                             FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    }

    const std::wstring temp = name + L".tmp";
    // Whatever waits at the temporary's name (a leftover, a link) is removed,
    // and the new one must be made afresh; only a folder there stops the save.
    const DWORD tempAttributes = GetFileAttributesW(temp.c_str());
    if (tempAttributes != INVALID_FILE_ATTRIBUTES) {
        if ((tempAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(tempAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            errno = EISDIR;
            return false;
        }
        if (tempAttributes & FILE_ATTRIBUTE_READONLY)
            SetFileAttributesW(temp.c_str(), tempAttributes & ~FILE_ATTRIBUTE_READONLY);
        if (!DeleteFileW(temp.c_str())) RemoveDirectoryW(temp.c_str());
    }
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = lastErrno();
        return false;
    }
    bool ok = true;
    const char* p = static_cast<const char*>(data);
    for (size_t left = size; ok && left > 0;) {
        const DWORD chunk = left > 0x40000000u ? 0x40000000u : (DWORD)left;
        DWORD written = 0;
        ok = WriteFile(h, p, chunk, &written, nullptr) && written > 0;
        p += written;
        left -= written;
    }
    ok = ok && FlushFileBuffers(h);
    int saved = ok ? 0 : lastErrno();
    if (!CloseHandle(h) && ok) {
        ok = false;
        saved = lastErrno();
    }
    if (ok && keep != 0) SetFileAttributesW(temp.c_str(), keep);
    if (ok && !MoveFileExW(temp.c_str(), name.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        saved = lastErrno();
        if (saved == EACCES && heldOpen(name)) saved = EBUSY;
    }
    if (!ok) {
        DeleteFileW(temp.c_str());
        errno = saved; // the reason the save failed, not the clean-up's
    }
    return ok;
}
