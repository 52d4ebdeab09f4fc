// SPDX-License-Identifier: GPL-2.0-or-later
// The score-file reader on arbitrary bytes: it must stay inside its buffers,
// leave every name terminated, and what it read must survive a save and reload.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/ScoreTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScoreTable table;
    static ScoreTable again;
    const int records = table.parse(data, size);
    if (records < 0 || records > ScoreTable::storedCount) std::abort();
    for (int k = 0; k < ScoreTable::storedCount; ++k) {
        const ScoreEntry& e = table.entries[k];
        if (std::memchr(e.name, 0, sizeof e.name) == nullptr) std::abort();
        if (k >= records && e.score != -1) std::abort();
    }
    const std::vector<uint8_t> bytes = table.serialize();
    if (again.parse(bytes.data(), bytes.size()) != ScoreTable::storedCount) std::abort();
    for (int k = 0; k < ScoreTable::storedCount; ++k) {
        if (again.entries[k].score != table.entries[k].score) std::abort();
        if (std::memcmp(again.entries[k].name, table.entries[k].name, sizeof table.entries[k].name))
            std::abort();
    }
    return 0;
}
