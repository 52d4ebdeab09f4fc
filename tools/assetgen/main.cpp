// SPDX-License-Identifier: GPL-2.0-or-later
// korvane_assetgen <data folder>: writes every texture and sound of the game,
// and the window's icons.
// korvane_assetgen --icons <folder> <name>: writes the application icon in the
// hicolor layout (16x16/apps/<name>.png, ...).
#include "Common.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--icons")
        return gen::writeIcons(argv[2], argv[3]) ? 0 : 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder> | --icons <folder> <name>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    for (const char* sub : {"sounds/player", "sounds/game", "sounds/background"}) {
        std::filesystem::create_directories(dir / sub, ec);
        if (ec) {
            std::fprintf(stderr, "assetgen: cannot create %s: %s\n", (dir / sub).c_str(),
                         ec.message().c_str());
            return 1;
        }
    }
    bool ok = gen::writeTextures(dir.string());
    ok = gen::writeSounds(dir.string()) && ok;
    ok = gen::writeWindowIcons(dir.string()) && ok;
    return ok ? 0 : 1;
}
