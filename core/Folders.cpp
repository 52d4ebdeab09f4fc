#include "core/Folders.h"

#include "core/platform/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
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
    if (platform::enterGameFolder()) {
        gameFolder = true;
        root[0] = player[0] = '\0';
        return;
    }
    gameFolder = false;
    copyText(root, sizeof root, installedShareFolder());
    std::string home = platform::preferencePath("korvane");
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
