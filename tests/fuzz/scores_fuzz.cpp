// SPDX-License-Identifier: GPL-2.0-or-later
// The score-file reader on arbitrary bytes: it must stay inside its buffers,
// leave every name terminated, and what it read must survive a save and reload.
// Read from a file, bytes of a table's size are loaded as the parser reads
// them, and anything else is set aside whole as top.dat.bad.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "game/ScoreTable.h"

namespace {

// The image length once every CR LF is one LF again.
size_t imageLength(const uint8_t* data, size_t size) {
    size_t n = 0;
    for (size_t i = 0; i < size; ++i, ++n)
        if (data[i] == 0x0D && i + 1 < size && data[i + 1] == 0x0A) ++i;
    return n;
}

std::string fileBytes(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            out.append(buffer, n);
        std::fclose(f);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScoreTable table;
    static ScoreTable again;
    static ScoreTable loaded;
    const int records = table.parse(data, size);
    if (records < 0 || records > ScoreTable::storedCount) std::abort();
    for (int k = 0; k < ScoreTable::storedCount; ++k) {
        const ScoreEntry& e = table.entries[k];
        if (std::memchr(e.name, 0, sizeof e.name) == nullptr) std::abort();
        if (k >= records && e.score != -1) std::abort();
    }
    const std::vector<uint8_t> bytes = table.serialize();
    if (!ScoreTable::isTableImage(bytes.data(), bytes.size())) std::abort();
    if (again.parse(bytes.data(), bytes.size()) != ScoreTable::storedCount) std::abort();
    for (int k = 0; k < ScoreTable::storedCount; ++k) {
        if (again.entries[k].score != table.entries[k].score) std::abort();
        if (std::memcmp(again.entries[k].name, table.entries[k].name, sizeof table.entries[k].name))
            std::abort();
    }
    const bool isTable = imageLength(data, size) == (size_t)ScoreTable::imageSize;
    if (ScoreTable::isTableImage(data, size) != isTable) std::abort();

    // One scratch folder for the whole run, gone when the process ends.
    static struct Scratch {
        std::string dir, path, bad;
        Scratch() {
            char tmpl[] = "/tmp/korvane-scores-fuzz-XXXXXX";
            if (mkdtemp(tmpl)) dir = tmpl;
            path = dir + "/top.dat";
            bad = path + ".bad";
        }
        ~Scratch() {
            if (dir.empty()) return;
            std::remove(path.c_str());
            std::remove(bad.c_str());
            rmdir(dir.c_str());
        }
    } scratch;
    if (scratch.dir.empty()) return 0;
    std::remove(scratch.bad.c_str());
    FILE* f = std::fopen(scratch.path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    loaded.load(scratch.path.c_str());
    if (loaded.unreadable) std::abort();
    const bool setAside = size > 0 && !isTable;
    if ((access(scratch.bad.c_str(), F_OK) == 0) != setAside) std::abort();
    if (setAside) {
        if (fileBytes(scratch.bad) != std::string((const char*)data, size)) std::abort();
        if (access(scratch.path.c_str(), F_OK) == 0) std::abort();
    }
    for (int k = 0; k < ScoreTable::storedCount; ++k) {
        const int32_t want = isTable ? table.entries[k].score : -1;
        if (loaded.entries[k].score != want) std::abort();
        if (isTable && std::memcmp(loaded.entries[k].name, table.entries[k].name,
                                   sizeof table.entries[k].name))
            std::abort();
    }
    return 0;
}
