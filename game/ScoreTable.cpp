#include "game/ScoreTable.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/Config.h"
#include "core/PlayerFile.h"
#include "core/SafeSave.h"
#include "core/platform/System.h"
#include "core/Utf8.h"

ScoreTable scoreTable;

namespace {

constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;

int32_t readLE32(const uint8_t* p) {
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return int32_t(v);
}

void writeLE32(uint8_t* p, int32_t value) {
    uint32_t v = uint32_t(value);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

} // namespace

void ScoreTable::clear() {
    for (ScoreEntry& e : entries) {
        e.score = -1;
        std::memset(e.name, 0, sizeof e.name);
    }
}

int ScoreTable::parse(const uint8_t* data, size_t size) {
    for (int k = 0; k < storedCount; ++k) {
        entries[k].score = -1;
        std::memset(entries[k].name, 0, sizeof entries[k].name);
    }
    // Undo the line-end translation into one image; extra bytes are ignored.
    uint8_t image[imageSize];
    size_t length = 0;
    for (size_t i = 0; i < size && length < sizeof image; ++i) {
        uint8_t b = data[i];
        if (b == kCarriageReturn && i + 1 < size && data[i + 1] == kLineFeed) {
            b = kLineFeed;
            ++i;
        }
        image[length++] = b;
    }
    const int records = int(length / recordSize);
    for (int k = 0; k < records; ++k) {
        const uint8_t* record = image + size_t(k) * recordSize;
        entries[k].score = readLE32(record);
        std::memcpy(entries[k].name, record + 4, sizeof entries[k].name);
        // A name without its terminator keeps its first 255 bytes, and a
        // UTF-8 name that cut leaves half a letter at its end loses that half.
        char* name = entries[k].name;
        if (name[sizeof entries[k].name - 1] != '\0') {
            name[sizeof entries[k].name - 1] = '\0';
            const size_t n = std::strlen(name);
            if (!isUtf8(name, n)) {
                char trimmed[sizeof entries[k].name];
                std::memcpy(trimmed, name, n + 1);
                trimCutUtf8(trimmed);
                if (isUtf8(trimmed, std::strlen(trimmed))) std::memcpy(name, trimmed, n + 1);
            }
        }
    }
    return records;
}

bool ScoreTable::isTableImage(const uint8_t* data, size_t size) {
    size_t length = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == kCarriageReturn && i + 1 < size && data[i + 1] == kLineFeed) ++i;
        ++length;
    }
    return length == imageSize;
}

void ScoreTable::load(const char* path) {
    clear();
    unreadable = false;
    // Every image byte takes at most two file bytes: no table is larger.
    PlayerFile opened;
    file = openPlayerStream(path, PlayerFileUse::readToSave, 2 * imageSize, PlayerFileReport::quiet,
                            &opened);
    if (!file) {
        if (opened.refusal == PlayerFileRefusal::tooLarge) {
            setAsideFile(path, opened.size);
            return;
        }
        // Only a table that is not there at all starts afresh on disk.
        unreadable = opened.refusal != PlayerFileRefusal::absent;
        if (unreadable) logLine("%s\n", playerFileRefusalText(path, opened).c_str());
        return;
    }
    uint8_t raw[2 * imageSize + 1];
    const size_t got = std::fread(raw, 1, sizeof raw, file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    file = nullptr;
    if (failed) {
        unreadable = true;
        logLine("Couldn't read %s: %s\n", path, platform::errorText(errno));
        return;
    }
    // An empty file holds no scores yet (a save that never got its bytes).
    if (got == 0) return;
    if (got > 2 * imageSize || !isTableImage(raw, got)) {
        setAsideFile(path, (long long)got);
        return;
    }
    parse(raw, got);
}

void ScoreTable::setAsideFile(const char* path, long long size) {
    const std::string bad = std::string(path) + ".bad";
    // Out of the way, never over an older one.
    if (platform::renameNoReplace(path, bad.c_str())) {
        logLine("%s is no score table (%lld bytes): renamed to %s, a new table starts\n", path,
                size, bad.c_str());
        return;
    }
    // Nothing is lost: the file stays, and so does the table on disk.
    unreadable = true;
    logLine("%s is no score table (%lld bytes) and cannot be renamed to %s (%s): left as it is, "
            "this run's scores are not saved\n",
            path, size, bad.c_str(), platform::errorText(errno));
}

std::vector<uint8_t> ScoreTable::serialize() const {
    std::vector<uint8_t> out;
    out.reserve(2 * imageSize);
    uint8_t record[recordSize];
    for (int k = 0; k < storedCount; ++k) {
        writeLE32(record, entries[k].score);
        std::memcpy(record + 4, entries[k].name, sizeof entries[k].name);
        for (uint8_t b : record) {
            if (b == kLineFeed) out.push_back(kCarriageReturn);
            out.push_back(b);
        }
    }
    return out;
}

bool ScoreTable::save(const char* path) const {
    if (unreadable) {
        logLateLine("Couldn't save %s: it could not be read at start, so it is left as it was\n",
                    path);
        return false;
    }
    const std::vector<uint8_t> bytes = serialize();
    if (saveFileSafely(path, bytes.data(), bytes.size())) return true;
    logLateLine("Couldn't save %s: %s\n", path, platform::errorText(errno));
    return false;
}

void ScoreTable::addScore(int score, const char* name) {
    ScoreEntry& scratch = entries[entryCount - 1];
    scratch.score = score;
    std::memset(scratch.name, 0, sizeof scratch.name);
    // Stored as UTF-8, cut where a character ends.
    if (name) copyUtf8(scratch.name, sizeof scratch.name, name);
    // Stable: among equal scores the older entry stays in front.
    std::stable_sort(std::begin(entries), std::end(entries),
                     [](const ScoreEntry& a, const ScoreEntry& b) { return a.score > b.score; });
}

int ScoreTable::count() const {
    int n = 0;
    for (int i = 0; i < shownCount; ++i)
        if (entries[i].score >= 1) ++n;
    return n;
}

std::string ScoreTable::scoreLine(int i) const {
    char name[3 * sizeof entries[i].name];
    shownName(entries[i].name, name, sizeof name);
    char line[lineChars * utf8MaxBytes + 1];
    if (std::snprintf(line, sizeof line, "%d. %s - %d", i + 1, name, int(entries[i].score)) < 0)
        line[0] = '\0';
    // A long name is cut with the rest of the line at 255 characters.
    return std::string(line, utf8Prefix(line, lineChars));
}

void ScoreTable::shownName(const char* stored, char* out, size_t size) {
    // Names typed here are UTF-8. A table written on Windows holds its
    // names in the code page there: bytes that are no UTF-8 are read so.
    const size_t n = strnlen(stored, sizeof entries[0].name);
    if (isUtf8(stored, n))
        copyUtf8(out, size, stored);
    else
        cp1252ToUtf8(stored, n, out, size);
}
