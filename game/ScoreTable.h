// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The best scores with the players' names, kept in "top.dat".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ScoreEntry {
    int32_t score = -1; // -1 = empty
    char name[256] = {};
};

class ScoreTable {
  public:
    static constexpr int entryCount = 12;  // 11 stored and one scratch entry
    static constexpr int storedCount = 11; // entries in the file
    static constexpr int shownCount = 10;  // entries on the score page
    static constexpr int recordSize = 260;
    static constexpr int imageSize = storedCount * recordSize; // 2860 bytes

    ScoreEntry entries[entryCount];
    FILE* file = nullptr; // open only while loading
    // "top.dat" was there but could not be read: it is never replaced.
    bool unreadable = false;

    // Empty entries (score -1, empty name).
    void clear();
    // Reads "top.dat" (or `path`); a missing or empty file leaves the table
    // empty, and so does one that cannot be read (which is then marked
    // unreadable, with a line in the log). A file whose size cannot be a
    // table's is renamed to "top.dat.bad" (never over an older one) and the
    // table starts empty.
    void load(const char* path = "top.dat");
    // True when the bytes, line ends translated back, are one whole image.
    static bool isTableImage(const uint8_t* data, size_t size);
    // Fills entries 0..10 from file bytes (line ends translated back); whole
    // records only, the rest stay empty. Returns the number of records read.
    int parse(const uint8_t* data, size_t size);
    // The file bytes of entries 0..10, with every 0x0A written as 0x0D 0x0A.
    std::vector<uint8_t> serialize() const;
    // Writes the table through a temporary file renamed over `path`, so a
    // failed save leaves the old file as it was; a link stays a link, a
    // read-only or unreadable file is left alone. A failed save leaves a line
    // in the log. Returns true on success.
    bool save(const char* path = "top.dat") const;

    // Puts (score, name) into the scratch entry and sorts all twelve, best first.
    void addScore(int score, const char* name);
    // Entries among the first ten with a score of at least 1.
    int count() const;
    // Line of the score page for entry i: "1. player - 1500", as UTF-8, at
    // most lineChars characters.
    std::string scoreLine(int i) const;
    static constexpr size_t lineChars = 255;
    // A stored name as the characters it stands for, in UTF-8 (out: size bytes).
    static void shownName(const char* stored, char* out, size_t size);

  private:
    void setAsideFile(const char* path, long long size);
};

extern ScoreTable scoreTable;
