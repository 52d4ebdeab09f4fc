// SPDX-License-Identifier: GPL-2.0-or-later
// Linux and other POSIX systems: the clock, the process, the player's folder
// by the XDG base directory rules, fonts through fontconfig.
#include "core/platform/System.h"

#include "core/Folders.h"
#include "core/PlayerFile.h"
#include "core/platform/Platform.h"
#include "core/platform/PlatformSystem.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// ---- clock ---------------------------------------------------------------------

int64_t counterFrequency() {
    return 1000000000LL;
}

int64_t counterValue() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

LocalTime localTime() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t now = ts.tv_sec;
    tm t{};
    localtime_r(&now, &t);
    return LocalTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_wday, t.tm_mday,
                     t.tm_hour,        t.tm_min,     t.tm_sec,  (int)(ts.tv_nsec / 1000000)};
}

// ---- processes ---------------------------------------------------------------------

std::vector<std::string> startArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + (argc > 0 ? argc : 0));
}

long processId() {
    return (long)getpid();
}

bool processGone(long pid) {
    return pid > 0 && kill((pid_t)pid, 0) != 0 && errno == ESRCH;
}

std::string executablePath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = 0;
    return buf;
}

std::string executableFolder() {
    std::string exe = executablePath();
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return {};
    return exe.substr(0, slash);
}

namespace {

// The arguments this process was started with, as the kernel keeps them.
std::vector<std::string> kernelArguments() {
    std::vector<std::string> args;
    FILE* f = std::fopen("/proc/self/cmdline", "rb");
    if (!f) return args;
    std::string arg;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c != 0) {
            arg += (char)c;
            continue;
        }
        args.push_back(arg);
        arg.clear();
    }
    std::fclose(f);
    return args;
}

} // namespace

bool restartProgram() {
    std::string exe = executablePath();
    std::vector<std::string> args = kernelArguments();
    if (exe.empty() || args.empty()) return false;
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The same process goes on as a new game: same PID and parent, same
    // terminal and arguments. Nothing opened here may leak into it.
    std::fflush(nullptr);
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) // kernels before 5.11
        for (int fd = 3; fd < 1024; ++fd)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
    execv(exe.c_str(), argv.data());
    // Gone or replaced since it started (a package upgrade): the image that runs now.
    int err = errno;
    execv("/proc/self/exe", argv.data());
    std::fprintf(stderr, "korvane: cannot restart %s: %s\n", exe.c_str(), std::strerror(err));
    return false;
}

// ---- fonts -------------------------------------------------------------------------

std::string fontFile(const char* family, int& index) {
    index = 0;
    if (FcInit() == FcFalse) return {};
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, (const FcChar8*)family);
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return {};
    FcChar8* file = nullptr;
    std::string path;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        path = (const char*)file;
    }
    FcPatternDestroy(match);
    return path;
}

} // namespace platform

// ---- the player's folder (core/Folders.h) --------------------------------------------

void ignoreInvalidXdgFolders() {
    // Only absolute paths count; anything else would put files wherever the
    // game happens to be started. Dropping the variable keeps the libraries
    // we load (fonts, GL, sound) from using it too.
    for (const char* name :
         {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const char* value = std::getenv(name);
        if (value && value[0] != '/') unsetenv(name);
    }
}

std::string xdgDataHome() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return data;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        // No usable HOME: the account's own home, as the login would set it.
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return {};
    std::string folder = home;
    if (folder.back() != '/') folder += '/';
    return folder + ".local/share";
}

std::string playerHome(const char* app) {
    std::string base = xdgDataHome();
    if (base.empty()) return {};
    std::string folder = base + "/" + app + "/";
    // Made the way the base directory rules ask: missing folders 0700. Each
    // part is looked at before anything is made in it: a link of another
    // user's on the way, or a folder others may write into, and the game
    // keeps out of it.
    for (size_t at = 1; at < folder.size(); ++at) {
        if (folder[at] != '/') continue;
        std::string part = folder.substr(0, at);
        PlayerFile why;
        if (!playerFolderWritable(part.c_str(), PlayerFileReport::quiet, &why)) {
            if (why.refusal != PlayerFileRefusal::failed)
                std::fprintf(stderr, "korvane: not using %s for the player's files: %s\n",
                             folder.c_str(), playerFileRefusalReason(why).c_str());
            return {};
        }
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return {};
    }
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(folder.c_str(), W_OK) != 0)
        return {};
    return folder;
}

// ---- signals (core/platform/PlatformSystem.h) -------------------------------------------

const char* const* platform::windowDrivers() {
    static const char* const drivers[] = {"x11", "wayland", nullptr};
    return drivers;
}

void platform::catchQuitSignals(void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}
