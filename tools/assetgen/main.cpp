// korvane_assetgen <data folder>: writes every texture and sound of the game.
#include "Common.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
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
    return ok ? 0 : 1;
}
