#include "core/Folders.h"

#include "core/BuildInfo.h"
#include "core/PlayerFile.h"
#include "core/SafeSave.h"
#include "core/platform/Platform.h"
#include "core/platform/System.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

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

std::string gameFolderOfExecutable() {
    // Only the executable's own place decides: a data/ folder wherever the
    // game is started from (a home with ~/data) is not the game's.
    std::string folder = platform::executableFolder();
    if (folder.empty()) return {};
    std::string data = folder + "/data";
    if (platform::pathKind(data.c_str()) != platform::PathKind::folder) return {};
    return folder;
}

bool enterGameFolder() {
    std::string own = gameFolderOfExecutable();
    if (own.empty()) return false;
    if (platform::enterFolder(own.c_str())) return true;
    std::fprintf(stderr, "korvane: cannot enter %s: %s\n", own.c_str(), platform::errorText(errno));
    return false;
}

const char* installedShareFolder() {
    if (share[0] == '\0') {
        std::string exeDir = platform::executableFolder();
        std::string folder = exeDir + "/" KORVANE_SHARE_FROM_EXE;
        // As UTF-8 both ways: a plain std::string is the system's code page on Windows.
        std::error_code ec;
        const std::filesystem::path canonical = std::filesystem::canonical(
            std::filesystem::path(std::u8string(folder.begin(), folder.end())), ec);
        const std::u8string found = canonical.generic_u8string();
        copyText(share, sizeof share,
                 (ec ? folder : std::string(found.begin(), found.end())) + "/");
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
    long long n;
    while ((n = platform::readSome(f.fd, buffer, sizeof buffer)) != 0) {
        if (n < 0 || (long long)text.size() + n > limit) {
            platform::closeFile(f.fd);
            return false;
        }
        text.append(buffer, (size_t)n);
    }
    platform::closeFile(f.fd);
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
                     platform::errorText(errno));
}

} // namespace

bool copyIfAbsent(const char* src, const char* dst) {
    const std::string list = folderOf(dst) + copiedList;
    long long size = 0;
    errno = 0;
    const platform::PathKind kind = platform::pathKind(dst, true, &size);
    if (kind != platform::PathKind::none) {
        // The player's own, whatever it holds; only an empty plain file that
        // no copy ever completed is ours to fill.
        if (kind != platform::PathKind::file || size != 0 || listedAsCopied(list, nameOf(dst)))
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
    errno = 0;
    if (platform::pathKind(name, false) != platform::PathKind::none || errno != ENOENT) return;
    if (!saveFileSafely(name, shippedSettings, shippedSettingsSize))
        std::fprintf(stderr, "korvane: cannot write the shipped settings to %s: %s\n", name,
                     platform::errorText(errno));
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
        if (xdgDataHome().empty())
            std::fprintf(stderr, "korvane: no folder for the player's files (HOME is not set?); "
                                 "using the working directory\n");
        else
            std::fprintf(stderr, "korvane: no folder for the player's files; "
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
    if (!platform::enterFolder(home.c_str()))
        std::fprintf(stderr, "korvane: cannot enter %s: %s\n", home.c_str(),
                     platform::errorText(errno));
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
