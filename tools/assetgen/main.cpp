// SPDX-License-Identifier: GPL-2.0-or-later
// korvane_assetgen [--speaker PROGRAM | --fanfares] <data folder>: writes every
// texture and sound of the game, and the window's icons. The announcements are
// spoken by espeak-ng (or PROGRAM); --fanfares plays two notes instead. When
// the announcements cannot be spoken nothing stands in: the run fails.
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
    std::string speaker = "espeak-ng";
    int at = 1;
    if (argc == 4 && std::string(argv[1]) == "--speaker") {
        speaker = argv[2];
        at = 3;
    } else if (argc == 3 && std::string(argv[1]) == "--fanfares") {
        speaker.clear();
        at = 2;
    }
    if (argc != at + 1 || (at == 3 && speaker.empty())) {
        std::fprintf(stderr,
                     "usage: %s [--speaker PROGRAM | --fanfares] <data folder>\n"
                     "       %s --icons <folder> <name>\n",
                     argv[0], argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[at];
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
    ok = gen::writeSounds(dir.string(), speaker) && ok;
    ok = gen::writeWindowIcons(dir.string()) && ok;
    return ok ? 0 : 1;
}
