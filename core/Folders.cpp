#include "core/Folders.h"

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

bool copyIfAbsent(const char* src, const char* dst) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(dst, ec)) return true;
    if (!fs::copy_file(src, dst, fs::copy_options::skip_existing, ec)) return false;
    // The shipped files may be read-only; the player's copy is theirs to change.
    fs::permissions(dst, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
    return true;
}

void setUpFolders() {
    ignoreInvalidXdgFolders();
    if (enterGameFolder()) {
        gameFolder = true;
        root[0] = player[0] = '\0';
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
