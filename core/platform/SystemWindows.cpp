// SPDX-License-Identifier: GPL-2.0-or-later
// Windows: the clock, the process, the player's folder in %APPDATA% (SDL's
// preference path), fonts from the Windows fonts folder.
#include "core/platform/System.h"
#include "core/platform/WideText.h"

#include "core/Folders.h"
#include "core/platform/Platform.h"
#include "core/platform/PlatformSystem.h"

#include <SDL2/SDL.h>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

using platform::windows::narrow;
using platform::windows::wide;

namespace {

// Backslashes become the game's slashes.
std::string withSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace

namespace platform {

// ---- clock ---------------------------------------------------------------------

int64_t counterFrequency() {
    LARGE_INTEGER f;
    return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? (int64_t)f.QuadPart : 1000;
}

int64_t counterValue() {
    LARGE_INTEGER v;
    if (QueryPerformanceCounter(&v)) return (int64_t)v.QuadPart;
    return (int64_t)GetTickCount64();
}

LocalTime localTime() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return LocalTime{t.wYear, t.wMonth,  t.wDayOfWeek, t.wDay,
                     t.wHour, t.wMinute, t.wSecond,    t.wMilliseconds};
}

// ---- processes ---------------------------------------------------------------------

std::vector<std::string> startArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) return std::vector<std::string>(argv, argv + (argc > 0 ? argc : 0));
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i)
        args.push_back(narrow(words[i]));
    LocalFree(words);
    return args;
}

long processId() {
    return (long)GetCurrentProcessId();
}

bool processGone(long pid) {
    if (pid <= 0) return false;
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, (DWORD)pid);
    if (h == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(h, &code) && code != STILL_ACTIVE;
    CloseHandle(h);
    return ended;
}

namespace {

std::wstring modulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), (DWORD)path.size());
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        if (path.size() > 32768) return {};
        path.resize(path.size() * 2);
    }
}

} // namespace

std::string executablePath() {
    return withSlashes(narrow(modulePath().c_str()));
}

std::string executableFolder() {
    std::string exe = executablePath();
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return {};
    return exe.substr(0, slash);
}

bool restartProgram() {
    // Windows has no exec: the new game is a new process started with this
    // one's own command line, quoting and all, which then waits for it and
    // ends with its status, so whoever started the game sees one game from
    // start to end, as with exec.
    const std::wstring exe = modulePath();
    if (exe.empty()) return false;
    std::wstring line = GetCommandLineW();
    std::fflush(nullptr);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    // The same standard handles (a log the game was started with); the
    // game's own files are opened not to be inherited.
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE),
           err = GetStdHandle(STD_ERROR_HANDLE);
    const bool handOver = (in && in != INVALID_HANDLE_VALUE) ||
                          (out && out != INVALID_HANDLE_VALUE) ||
                          (err && err != INVALID_HANDLE_VALUE);
    if (handOver) {
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = in;
        start.hStdOutput = out;
        start.hStdError = err;
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, handOver ? TRUE : FALSE, 0,
                        nullptr, nullptr, &start, &process)) {
        std::fprintf(stderr, "korvane: cannot restart %s: %s\n", narrow(exe.c_str()).c_str(),
                     errorText(windows::errnoOf(GetLastError())));
        return false;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    if (!GetExitCodeProcess(process.hProcess, &status)) status = 1;
    CloseHandle(process.hProcess);
    ExitProcess(status);
}

// ---- fonts -------------------------------------------------------------------------

namespace {

std::wstring fontsFolder() {
    wchar_t windowsFolder[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(windowsFolder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return L"C:\\Windows\\Fonts\\";
    return std::wstring(windowsFolder, n) + L"\\Fonts\\";
}

bool isFile(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The file the system's font list gives for "FAMILY Bold (TrueType)": a
// name in the fonts folder, or a whole path for a font of the user's own.
std::wstring registeredFont(const char* family) {
    const std::wstring value = wide(family) + L" Bold (TrueType)";
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        wchar_t file[MAX_PATH];
        DWORD bytes = sizeof file;
        if (RegGetValueW(root, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                         value.c_str(), RRF_RT_REG_SZ, nullptr, file, &bytes) != ERROR_SUCCESS)
            continue;
        std::wstring path = file;
        if (path.find(L'\\') == std::wstring::npos) path = fontsFolder() + path;
        if (isFile(path)) return path;
    }
    return {};
}

// FreeType opens its files with the C library's narrow calls: a path that
// is not plain ASCII goes by its short form, which is.
std::string forFreeType(const std::wstring& path) {
    bool ascii = true;
    for (wchar_t c : path)
        ascii = ascii && c < 0x80;
    if (ascii) return narrow(path.c_str());
    wchar_t brief[MAX_PATH];
    const DWORD n = GetShortPathNameW(path.c_str(), brief, MAX_PATH);
    return n > 0 && n < MAX_PATH ? narrow(brief) : narrow(path.c_str());
}

} // namespace

std::string fontFile(const char* family, int& index) {
    index = 0;
    if (family == nullptr) family = "";
    const std::wstring registered = registeredFont(family);
    if (!registered.empty()) return forFreeType(registered);
    // The face's own file, then the faces with its metrics that other
    // systems ship in its place, then any bold face, as fontconfig's
    // substitutes do on Linux.
    std::wstring name = wide(family);
    for (wchar_t& c : name)
        c = (wchar_t)std::towlower(c);
    std::vector<const wchar_t*> files;
    if (name == L"times new roman")
        files = {L"timesbd.ttf", L"LiberationSerif-Bold.ttf", L"DejaVuSerif-Bold.ttf"};
    else if (name == L"arial")
        files = {L"arialbd.ttf", L"LiberationSans-Bold.ttf", L"DejaVuSans-Bold.ttf"};
    for (const wchar_t* any :
         {L"arialbd.ttf", L"LiberationSans-Bold.ttf", L"DejaVuSans-Bold.ttf", L"tahomabd.ttf",
          L"verdanab.ttf", L"segoeuib.ttf", L"arial.ttf", L"tahoma.ttf", L"segoeui.ttf",
          L"LiberationSans-Regular.ttf", L"DejaVuSans.ttf"})
        files.push_back(any);
    const std::wstring folder = fontsFolder();
    for (const wchar_t* file : files)
        if (isFile(folder + file)) return forFreeType(folder + file);
    // Last, any TrueType face the folder has, the first by name.
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW entry;
    HANDLE h = FindFirstFileExW((folder + L"*.ttf").c_str(), FindExInfoBasic, &entry,
                                FindExSearchNameMatch, nullptr, 0);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                found.push_back(entry.cFileName);
        } while (FindNextFileW(h, &entry));
        FindClose(h);
    }
    if (found.empty()) return {};
    std::sort(found.begin(), found.end());
    return forFreeType(folder + found.front());
}

// ---- the SDL side's needs (core/platform/PlatformSystem.h) ----------------------------

void setEverySize(SDL_Window*, const std::vector<IconPicture>&) {
    // SDL_SetWindowIcon gives the window its big and small icon from the one
    // picture: that is all Windows takes.
}

const char* const* windowDrivers() {
    static const char* const drivers[] = {"windows", nullptr};
    return drivers;
}

void catchQuitSignals(void (*handler)(int)) {
    std::signal(SIGINT, handler);
    std::signal(SIGTERM, handler);
    std::signal(SIGBREAK, handler);
}

} // namespace platform

// ---- the player's folder (core/Folders.h) --------------------------------------------

void ignoreInvalidXdgFolders() {
    // The XDG variables are the Linux desktop's; Windows has its own folders.
}

std::string xdgDataHome() {
    return {};
}

std::string playerHome(const char* app) {
    // %APPDATA%\korvane, made when missing.
    char* pref = SDL_GetPrefPath("", app);
    if (pref == nullptr) return {};
    std::string folder = withSlashes(pref);
    SDL_free(pref);
    if (folder.empty() || platform::pathKind(folder.c_str()) != platform::PathKind::folder)
        return {};
    if (folder.back() != '/') folder += '/';
    return folder;
}
