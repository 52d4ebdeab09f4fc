#include "core/Folders.h"

#include "core/BuildInfo.h"
#include "core/PlayerFile.h"
#include "core/SafeSave.h"
#include "core/platform/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#ifndef KORVANE_SHARE_FROM_EXE
#define KORVANE_SHARE_FROM_EXE "../share/games/korvane"
#endif

namespace {

bool gameFolder = true;
char root[4096] = "";
char player[4096] = "";
char share[4096] = "";

void copyText(char* out, size_t size, const std::string& text) {
    std::snprintf(out, size, "%s", text.c_str());
}

} // namespace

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
    // Made the way the base directory rules ask: missing folders 0700.
    for (size_t at = 1; at < folder.size(); ++at) {
        if (folder[at] != '/') continue;
        std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return {};
    }
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(folder.c_str(), W_OK) != 0)
        return {};
    return folder;
}

std::string gameFolderOfExecutable() {
    // Only the executable's own place decides: a data/ folder wherever the
    // game is started from (a home with ~/data) is not the game's.
    std::string folder = platform::executableFolder();
    if (folder.empty()) return {};
    struct stat st;
    std::string data = folder + "/data";
    if (stat(data.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return folder;
}

bool enterGameFolder() {
    std::string own = gameFolderOfExecutable();
    if (own.empty()) return false;
    if (chdir(own.c_str()) == 0) return true;
    std::fprintf(stderr, "korvane: cannot enter %s: %s\n", own.c_str(), std::strerror(errno));
    return false;
}

const char* installedShareFolder() {
    if (share[0] == '\0') {
        std::string exeDir = platform::executableFolder();
        std::string folder = exeDir + "/" KORVANE_SHARE_FROM_EXE;
        std::error_code ec;
        std::filesystem::path canonical = std::filesystem::canonical(folder, ec);
        copyText(share, sizeof share, (ec ? folder : canonical.string()) + "/");
    }
    return share;
}

namespace {

// The player's folder lists, one a line, the shipped files whose copy was
// completed there. An empty file that is listed was emptied by the player;
// one that is not was left by a copy that failed (before copies were made
// whole), and is copied again.
constexpr const char* copiedList = ".shipped-copies";
constexpr long long listLimit = 4096;

std::string folderOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? std::string(path, (size_t)(slash - path + 1)) : std::string();
}

const char* nameOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The whole of a small file, or false.
bool readSmallFile(const char* path, long long limit, std::string& text) {
    PlayerFile f = openPlayerFile(path, PlayerFileUse::read, limit, PlayerFileReport::quiet);
    if (!f.opened()) return false;
    text.clear();
    char buffer[4096];
    ssize_t n;
    while ((n = read(f.fd, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (long long)(text.size() + (size_t)n) > limit) {
            close(f.fd);
            return false;
        }
        text.append(buffer, (size_t)n);
    }
    close(f.fd);
    return true;
}

// Whether one of the list's lines is the name.
bool hasLine(const std::string& text, const char* name) {
    std::string lines = "\n";
    lines += text;
    std::string line = "\n";
    line += name;
    line += '\n';
    return lines.find(line) != std::string::npos;
}

bool listedAsCopied(const std::string& list, const char* name) {
    std::string text;
    if (!readSmallFile(list.c_str(), listLimit, text)) return false;
    return hasLine(text, name);
}

void listAsCopied(const std::string& list, const char* name) {
    std::string text;
    if (!readSmallFile(list.c_str(), listLimit, text)) text.clear();
    if (hasLine(text, name)) return;
    text += std::string(name) + "\n";
    if (!saveFileSafely(list.c_str(), text.data(), text.size()))
        std::fprintf(stderr, "korvane: cannot note the copy of %s in %s: %s\n", name, list.c_str(),
                     std::strerror(errno));
}

} // namespace

bool copyIfAbsent(const char* src, const char* dst) {
    const std::string list = folderOf(dst) + copiedList;
    struct stat st;
    if (stat(dst, &st) == 0) {
        // The player's own, whatever it holds; only an empty plain file that
        // no copy ever completed is ours to fill.
        if (!S_ISREG(st.st_mode) || st.st_size != 0 || listedAsCopied(list, nameOf(dst)))
            return true;
        std::fprintf(stderr, "korvane: %s is empty, left by a copy that failed: copying it again\n",
                     dst);
    } else if (errno != ENOENT) {
        return false;
    }
    std::string text;
    if (!readSmallFile(src, playerTextLimit, text)) return false;
    // Written whole or not at all: a full disk leaves no empty file behind.
    // The copy is the player's to change, even where the shipped file is
    // read-only.
    if (!saveFileSafely(dst, text.data(), text.size())) return false;
    listAsCopied(list, nameOf(dst));
    return true;
}

namespace {

// A game folder without settings gets the shipped ones, as an installed
// game's first start does; a run on the built-in defaults would otherwise
// end by saving an empty file in their place. Anything there already, an
// empty file too, is the player's.
void copyShippedSettings(const char* name) {
    struct stat st;
    if (stat(name, &st) == 0 || errno != ENOENT) return;
    if (!saveFileSafely(name, shippedSettings, shippedSettingsSize))
        std::fprintf(stderr, "korvane: cannot write the shipped settings to %s: %s\n", name,
                     std::strerror(errno));
}

} // namespace

void setUpFolders() {
    ignoreInvalidXdgFolders();
    if (enterGameFolder()) {
        gameFolder = true;
        root[0] = player[0] = '\0';
        copyShippedSettings("korvane.config");
        return;
    }
    gameFolder = false;
    copyText(root, sizeof root, installedShareFolder());
    std::string home = playerHome("korvane");
    if (home.empty()) {
        // No home to write to: the files stay in the working directory.
        std::fprintf(stderr, "korvane: no folder for the player's files (HOME is not set?); "
                             "using the working directory\n");
        return;
    }
    copyText(player, sizeof player, home);
    for (const char* name : {"korvane.config", "auto"}) {
        std::string src = std::string(root) + name;
        std::string dst = home + name;
        if (!copyIfAbsent(src.c_str(), dst.c_str()))
            std::fprintf(stderr, "korvane: cannot copy %s to %s\n", src.c_str(), dst.c_str());
    }
    if (chdir(home.c_str()) != 0)
        std::fprintf(stderr, "korvane: cannot enter %s: %s\n", home.c_str(), std::strerror(errno));
}

bool inGameFolder() {
    return gameFolder;
}

const char* dataRoot() {
    return root;
}

const char* playerFolder() {
    return player;
}

const char* dataPath(const char* name, char* out, size_t size) {
    if (name == nullptr) return nullptr;
    if (size == 0) return out;
    std::snprintf(out, size, "%s%s", root, name);
    return out;
}
