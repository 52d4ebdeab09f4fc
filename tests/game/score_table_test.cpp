// SPDX-License-Identifier: GPL-2.0-or-later
// The score table: the "top.dat" image with its line-end translation, the
// ranking, the score page and saving without losing the old file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/Config.h"
#include "ui/Menu.h"
#include "game/ScoreTable.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// One record image as the file holds it before translation.
Bytes record(int32_t score, const std::string& name) {
    // The whole record is zeroed first, so a shorter name ends in zero bytes and the padding is
    // the same on every run.
    Bytes r(ScoreTable::recordSize, 0);
    std::memcpy(r.data(), &score, 4);
    // A name of 256 characters or more fills the field and leaves no terminator, which one test
    // below needs.
    std::memcpy(r.data() + 4, name.data(), std::min<size_t>(name.size(), 256));
    return r;
}

// Puts a carriage return before each line feed and passes a lone 0x0D through: 2570 is 0A 0A 00 00
// in memory and becomes 0D 0A 0D 0A 00 00. It is kept apart from ScoreTable::serialize so that
// files made with it test load independently of save.
Bytes translate(const Bytes& image) {
    Bytes out;
    for (uint8_t b : image) {
        if (b == 0x0A) out.push_back(0x0D);
        out.push_back(b);
    }
    return out;
}

// Binary mode matters here: a text-mode read on Windows would fold the CR LF pairs that the tests
// want to see.
Bytes readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Gives each test its own empty folder and a cleared table. scoreTable is a global, so without the
// reset a test would start with the scores of the one before it.
class ScoreFiles : public ::testing::Test {
  protected:
    fs::path dir;
    fs::path top;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("korvane_scores_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by a run that died may carry the same process number and test name.
        // Removing a path that is not there is no error.
        fs::remove_all(dir);
        fs::create_directories(dir);
        top = dir / "top.dat";
        scoreTable.clear();
        // The flag outlives a test just as the scores do, and save refuses while it is set.
        scoreTable.unreadable = false;
    }
    void TearDown() override { fs::remove_all(dir); }
};

} // namespace

// Record 0 gets a score whose bytes grow on disk, and record 1 shows that the growth does not
// shift what follows. A score of 10 takes five bytes instead of four, so record 1 starts at byte
// 261; parse has to fold the pairs before it counts off records of 260.
TEST(ScoreImage, LineFeedBytesAreWrittenAsPairsAndReadBack) {
    struct Case {
        int32_t score;
        Bytes onDisk; // first bytes of record 0 on disk
    } cases[] = {
        {10, {0x0D, 0x0A, 0x00, 0x00, 0x00}},
        {26, {0x1A, 0x00, 0x00, 0x00}},
        {0x0A0D, {0x0D, 0x0D, 0x0A, 0x00, 0x00}}, // a lone 0x0D stays one byte
        {-1, {0xFF, 0xFF, 0xFF, 0xFF}},
        {0x0A0A0A0A, {0x0D, 0x0A, 0x0D, 0x0A, 0x0D, 0x0A, 0x0D, 0x0A}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        ScoreTable t;
        t.clear();
        t.entries[0].score = c.score;
        std::strcpy(t.entries[0].name, "first");
        t.entries[1].score = 77;
        std::strcpy(t.entries[1].name, "second");
        const Bytes bytes = t.serialize();
        // Checked first, since std::equal reads as many bytes from the output as the expected list
        // holds.
        ASSERT_GE(bytes.size(), c.onDisk.size());
        EXPECT_TRUE(std::equal(c.onDisk.begin(), c.onDisk.end(), bytes.begin()));

        ScoreTable back;
        EXPECT_EQ(back.parse(bytes.data(), bytes.size()), ScoreTable::storedCount);
        EXPECT_EQ(back.entries[0].score, c.score);
        EXPECT_STREQ(back.entries[0].name, "first");
        // The records after it load normally.
        EXPECT_EQ(back.entries[1].score, 77);
        EXPECT_STREQ(back.entries[1].name, "second");
        // Record 2 was never filled, so it must still carry the -1 of an empty entry.
        EXPECT_EQ(back.entries[2].score, -1);
    }
}

TEST(ScoreImage, EmptyTableIsElevenRecordsOfMinusOne) {
    ScoreTable t;
    t.clear();
    const Bytes bytes = t.serialize();
    // The size is exact because an empty table holds no 0x0A byte: its scores are all 0xFF and its
    // names all zero.
    ASSERT_EQ(bytes.size(), size_t(ScoreTable::imageSize));
    for (int k = 0; k < ScoreTable::storedCount; ++k) {
        const uint8_t* r = bytes.data() + k * ScoreTable::recordSize;
        EXPECT_EQ(r[0], 0xFF);
        EXPECT_EQ(r[3], 0xFF);
        EXPECT_EQ(r[4], 0x00);
    }
}

// parse takes what whole records it finds and returns their number. load is stricter and turns
// away a file of the wrong length, as the tests further down show.
TEST(ScoreImage, ShortFileFillsWholeRecordsOnly) {
    Bytes image;
    for (int32_t s : {900, 500, 300}) {
        Bytes r = record(s, "abc");
        image.insert(image.end(), r.begin(), r.end());
    }
    Bytes half = record(100, "cut");
    // 780 bytes of whole records and 130 more make 910. The fragment holds a complete score and
    // name, yet it must not count as a fourth record.
    image.insert(image.end(), half.begin(), half.begin() + 130);
    ScoreTable t;
    t.entries[5].score = 1234; // stale content must be cleared
    EXPECT_EQ(t.parse(image.data(), image.size()), 3);
    EXPECT_EQ(t.entries[0].score, 900);
    EXPECT_EQ(t.entries[2].score, 300);
    EXPECT_STREQ(t.entries[2].name, "abc");
    for (int k = 3; k < ScoreTable::storedCount; ++k) {
        EXPECT_EQ(t.entries[k].score, -1) << k;
        EXPECT_STREQ(t.entries[k].name, "") << k;
    }
}

// The name fills all 256 bytes of its field, so the last one has to give way to the terminator.
// The record after it shows that the field still counts as 256 bytes when the next one is located.
TEST(ScoreImage, NameWithoutTerminatorKeepsFirst255Bytes) {
    Bytes image = record(42, std::string(256, 'N'));
    Bytes next = record(41, "after");
    image.insert(image.end(), next.begin(), next.end());
    ScoreTable t;
    ASSERT_EQ(t.parse(image.data(), image.size()), 2);
    EXPECT_EQ(std::strlen(t.entries[0].name), 255u);
    EXPECT_EQ(t.entries[1].score, 41);
    EXPECT_STREQ(t.entries[1].name, "after");
    // The score line of such a name is cut at 255 characters.
    EXPECT_EQ(t.scoreLine(0).size(), 255u);
    // "1. " takes three characters and leaves room for 252 of the name, so the score at the end of
    // the line is lost.
    EXPECT_EQ(t.scoreLine(0).substr(0, 6), "1. NNN");
}

TEST(ScoreImage, GarbageStaysInsideTheTableAndRoundTrips) {
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    // The sizes sit on the edges: just under and exactly one record of 260 bytes, just under and
    // exactly eleven of them (2860), then well past a full image.
    for (size_t size : {1u, 259u, 260u, 2859u, 2860u, 4000u, 6000u, 20000u}) {
        SCOPED_TRACE(size);
        Bytes junk(size);
        for (auto& b : junk)
            b = uint8_t(rng() % 4 == 0 ? 0x0D : rng()); // plenty of 0x0D
        ScoreTable t;
        // The count may be lower than size / 260, because each 0D 0A pair in the junk shrinks to
        // one byte.
        const int records = t.parse(junk.data(), junk.size());
        EXPECT_LE(records, ScoreTable::storedCount);
        for (int k = 0; k < ScoreTable::storedCount; ++k)
            EXPECT_LE(std::strlen(t.entries[k].name), 255u);
        const Bytes again = t.serialize();
        ScoreTable u;
        // serialize writes all the stored records however few were read, so the second parse must
        // find a full table.
        ASSERT_EQ(u.parse(again.data(), again.size()), ScoreTable::storedCount);
        for (int k = 0; k < records; ++k) {
            EXPECT_EQ(u.entries[k].score, t.entries[k].score);
            // The whole field is compared, not just the string: bytes behind the terminator
            // survive too. A 0D 0A inside a name goes out as 0D 0D 0A and comes back as 0D 0A.
            EXPECT_EQ(std::memcmp(u.entries[k].name, t.entries[k].name, 256), 0);
        }
    }
}

TEST_F(ScoreFiles, MissingFileGivesEmptyTableAndScorePageWithOnlyTheWayBack) {
    // A leftover score that load has to wipe even though there is no file to read.
    scoreTable.entries[0].score = 99;
    scoreTable.load(top.string().c_str());
    EXPECT_EQ(scoreTable.count(), 0);
    EXPECT_EQ(scoreTable.entries[0].score, -1);
    menuSystem.buildScorePage(scoreTable);
    const Menu& page = menuSystem.menus[PAGE_SCORES];
    ASSERT_EQ(page.itemCount, 1);
    EXPECT_EQ(page.itemTexts[0], "to Main Menu");
    EXPECT_EQ(page.highlighted, 0);
    EXPECT_EQ(menuSystem.scoreBackItem, 0);
    // Asserted rather than expected, because the next line dereferences the title.
    ASSERT_TRUE(page.title);
    EXPECT_EQ(*page.title, "Top 10 Score List");
}

TEST_F(ScoreFiles, TwelveScoresKeepBestElevenShowTen) {
    // Shuffled so that scores arrive at the top, in the middle and at the end of the ranking. Each
    // name carries its number, which shows that name and score move together.
    const int order[] = {5, 12, 1, 9, 3, 11, 7, 2, 10, 6, 4, 8};
    for (int i : order)
        scoreTable.addScore(i * 100, ("p" + std::to_string(i)).c_str());
    for (int k = 0; k < ScoreTable::storedCount; ++k) {
        // Entry 0 holds 1200 and entry 10 holds 200. The 100 sits in entry 11, past the stored
        // part, and is not checked here.
        EXPECT_EQ(scoreTable.entries[k].score, (12 - k) * 100) << k;
        EXPECT_EQ(std::string(scoreTable.entries[k].name), "p" + std::to_string(12 - k)) << k;
    }
    // Twelve scores are above zero, but count stops at the ten that the page shows.
    EXPECT_EQ(scoreTable.count(), 10);

    menuSystem.buildScorePage(scoreTable);
    const Menu& page = menuSystem.menus[PAGE_SCORES];
    ASSERT_EQ(page.itemCount, 11);
    EXPECT_EQ(page.itemTexts[0], "1. p12 - 1200");
    EXPECT_EQ(page.itemTexts[9], "10. p3 - 300");
    EXPECT_EQ(page.itemTexts[10], "to Main Menu");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(page.items[i].type, ITEM_TEXT);
    EXPECT_EQ(page.items[10].type, ITEM_SELECTABLE);
    EXPECT_EQ(page.highlighted, 10);
    EXPECT_EQ(menuSystem.scoreBackItem, 10);

    // Eleven survive a save and load; the twelfth (100) is gone.
    ASSERT_TRUE(scoreTable.save(top.string().c_str()));
    // Cleared so that the checks after the load can only pass on what came from the file.
    scoreTable.clear();
    scoreTable.load(top.string().c_str());
    EXPECT_EQ(scoreTable.entries[10].score, 200);
    EXPECT_STREQ(scoreTable.entries[10].name, "p2");
    EXPECT_EQ(scoreTable.entries[11].score, -1);
    // The next score pushes out the eleventh.
    scoreTable.addScore(250, "late");
    EXPECT_EQ(scoreTable.entries[10].score, 250);
    // The 200 is pushed into entry 11, which save does not write.
    EXPECT_EQ(scoreTable.entries[11].score, 200);
}

TEST_F(ScoreFiles, ScorePageLinesAndZeroScores) {
    // A zero score is ranked like any other, above the -1 of an empty entry, but count takes in
    // only scores above zero.
    scoreTable.addScore(0, "nothing");
    scoreTable.addScore(1500, "player");
    scoreTable.addScore(1500, "second");       // equal scores: the older stays in front
    EXPECT_EQ(scoreTable.entries[2].score, 0); // above the empty entries ...
    EXPECT_EQ(scoreTable.entries[3].score, -1);
    EXPECT_EQ(scoreTable.count(), 2); // ... but never shown
    // Set before the page is built, which takes half of it: 30 becomes 15.
    menuSystem.setLineGap(30);
    menuSystem.buildScorePage(scoreTable);
    const Menu& page = menuSystem.menus[PAGE_SCORES];
    ASSERT_EQ(page.itemCount, 3);
    EXPECT_EQ(page.itemTexts[0], "1. player - 1500");
    EXPECT_EQ(page.itemTexts[1], "2. second - 1500");
    EXPECT_EQ(page.itemTexts[2], "to Main Menu");
    EXPECT_FLOAT_EQ(page.lineGap, 15.0f);
    EXPECT_EQ(page.highlighted, 2);
}

TEST_F(ScoreFiles, SaveWritesTranslatedImageAndLeavesNoTemporary) {
    scoreTable.addScore(10, "ten");
    // 26 is the byte 0x1A, which a text-mode read on Windows takes for the end of the file.
    scoreTable.addScore(26, "sub");
    ASSERT_TRUE(scoreTable.save(top.string().c_str()));
    const Bytes disk = readBytes(top);
    EXPECT_EQ(disk, scoreTable.serialize());
    EXPECT_EQ(disk.size(), size_t(ScoreTable::imageSize) + 1); // one 0x0A in the image
    // save writes to this name beside the table first, so none may remain after a success.
    EXPECT_FALSE(fs::exists(dir / "top.dat.tmp"));

    ScoreTable back;
    back.load(top.string().c_str());
    EXPECT_EQ(back.entries[0].score, 26);
    EXPECT_EQ(back.entries[1].score, 10);
    EXPECT_STREQ(back.entries[1].name, "ten");
}

TEST_F(ScoreFiles, FailedSaveLeavesTheOldFileIntact) {
    scoreTable.addScore(700, "old");
    ASSERT_TRUE(scoreTable.save(top.string().c_str()));
    // The bytes are kept to show that the failed save did not touch the file at all, not merely
    // that it still loads.
    const Bytes before = readBytes(top);
    // The temporary cannot be created: a folder is in its way.
    fs::create_directory(dir / "top.dat.tmp");
    scoreTable.addScore(900, "new");
    EXPECT_FALSE(scoreTable.save(top.string().c_str()));
    EXPECT_EQ(readBytes(top), before);
    // Nor is anything written into a folder that does not exist.
    EXPECT_FALSE(scoreTable.save((dir / "missing" / "top.dat").string().c_str()));

    ScoreTable back;
    back.load(top.string().c_str());
    EXPECT_EQ(back.entries[0].score, 700);
    EXPECT_STREQ(back.entries[0].name, "old");
}

TEST_F(ScoreFiles, LoadsOriginalTranslatedFile) {
    Bytes image;
    // 10 stands before 13 on purpose: load keeps the order of the file and does not rank it again.
    // The scores bring line feeds, a lone carriage return and 0x1A into the score bytes.
    const int32_t scores[] = {2570, 26, 10, 13, 1, 0, -1, -1, -1, -1, -1};
    for (int32_t s : scores) {
        // The number is appended at run time because a hex escape swallows any hex digits that
        // follow it in the literal. The 0x0D comes before a digit or a minus sign, so it is no
        // pair and must stay.
        Bytes r = record(s, "n\x1a\x0d" + std::to_string(s));
        image.insert(image.end(), r.begin(), r.end());
    }
    writeBytes(top, translate(image));
    scoreTable.load(top.string().c_str());
    for (int k = 0; k < 11; ++k) {
        EXPECT_EQ(scoreTable.entries[k].score, scores[k]) << k;
        EXPECT_EQ(std::string(scoreTable.entries[k].name), "n\x1a\x0d" + std::to_string(scores[k]));
    }
    // Five of the eleven are above zero; the 0 and the -1 entries are not counted.
    EXPECT_EQ(scoreTable.count(), 5);
}

namespace {

std::string textOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The saves at exit write their failure after shutdown closed the log.
class ScoreFilesWithLog : public ScoreFiles {
  protected:
    fs::path home;
    void SetUp() override {
        // The base class makes the folder that the next steps move into.
        ScoreFiles::SetUp();
        // Kept before the assertion, because TearDown runs even when SetUp fails and needs a
        // folder to return to.
        home = fs::current_path();
        // The log is opened by a relative name, so this puts it into the test's own folder, where
        // the tests look for it.
        fs::current_path(dir);
        ASSERT_TRUE(openLog("log.txt"));
        closeLog();
    }
    void TearDown() override {
        // The working folder belongs to the whole process. It has to be left before the base class
        // deletes it, or later tests would start in a folder that is gone.
        fs::current_path(home);
        ScoreFiles::TearDown();
    }
};

} // namespace

TEST_F(ScoreFilesWithLog, AReadOnlyTableIsShownAndNeverReplaced) {
    Bytes image;
    for (int k = 0; k < ScoreTable::storedCount; ++k) {
        // The first three records get 300, 200 and 100, the rest are empty.
        const Bytes r = record(k < 3 ? 300 - 100 * k : -1, "kept" + std::to_string(k));
        image.insert(image.end(), r.begin(), r.end());
    }
    writeBytes(top, translate(image));
    // The folder stays writable, and POSIX lets a rename replace a read-only file there. The
    // refusal therefore has to come from the table's own permissions.
    fs::permissions(top, fs::perms::owner_read | fs::perms::others_read);
    scoreTable.load(top.string().c_str());
    // Being read-only is not being unreadable: the scores load and show, and only the save fails.
    EXPECT_FALSE(scoreTable.unreadable);
    EXPECT_EQ(scoreTable.count(), 3);
    EXPECT_STREQ(scoreTable.entries[0].name, "kept0");
    scoreTable.addScore(999, "lost");
    EXPECT_FALSE(scoreTable.save(top.string().c_str()));
    EXPECT_EQ(readBytes(top), translate(image));
    EXPECT_EQ(fs::status(top).permissions(), fs::perms::owner_read | fs::perms::others_read);
    EXPECT_FALSE(fs::exists(dir / "top.dat.tmp"));
    EXPECT_NE(
        textOf(dir / "log.txt").find("Couldn't save " + top.string() + ": Permission denied\n"),
        std::string::npos)
        << textOf(dir / "log.txt");
}

TEST_F(ScoreFilesWithLog, ATableThatCannotBeReadIsLeftAlone) {
    fs::create_directory(top); // opens, reads nothing
    scoreTable.load(top.string().c_str());
    EXPECT_TRUE(scoreTable.unreadable);
    EXPECT_EQ(scoreTable.count(), 0);
    scoreTable.addScore(50, "new");
    EXPECT_FALSE(scoreTable.save(top.string().c_str()));
    EXPECT_TRUE(fs::is_directory(top));
    EXPECT_NE(textOf(dir / "log.txt").find("it could not be read at start"), std::string::npos);

    // A table that is not there at all is written afresh.
    fs::remove(top);
    // Each load decides the flag anew, and a missing file does not set it, so saving works again.
    scoreTable.load(top.string().c_str());
    EXPECT_FALSE(scoreTable.unreadable);
    scoreTable.addScore(50, "new");
    EXPECT_TRUE(scoreTable.save(top.string().c_str()));
    ScoreTable back;
    back.load(top.string().c_str());
    EXPECT_EQ(back.entries[0].score, 50);
}

TEST_F(ScoreFilesWithLog, ALinkedTableStaysALink) {
    fs::create_directory(dir / "saves");
    scoreTable.addScore(120, "old");
    ASSERT_TRUE(scoreTable.save((dir / "saves" / "scores").string().c_str()));
    // Narrower than the usual mode of a new file, so the check at the end can tell whether a save
    // keeps the mode.
    fs::permissions(dir / "saves" / "scores", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("saves/scores", top);
    scoreTable.load(top.string().c_str());
    EXPECT_EQ(scoreTable.entries[0].score, 120);
    scoreTable.addScore(240, "new");
    ASSERT_TRUE(scoreTable.save(top.string().c_str()));
    // Renaming a new file onto the link itself would leave a plain file here and the old scores in
    // saves.
    ASSERT_TRUE(fs::is_symlink(top));
    EXPECT_EQ(fs::read_symlink(top), "saves/scores");
    EXPECT_EQ(readBytes(dir / "saves" / "scores"), scoreTable.serialize());
    EXPECT_EQ(fs::status(dir / "saves" / "scores").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(textOf(dir / "log.txt").find("Couldn't"), std::string::npos);
}

// Only a file whose bytes make one whole image is a table. Anything shorter
// or longer is set aside whole as top.dat.bad with a line in the log, and the
// table starts empty; it is saved afresh at exit.
TEST_F(ScoreFilesWithLog, AFileOfAnotherSizeIsSetAsideWhole) {
    Bytes image;
    for (int k = 0; k < ScoreTable::storedCount; ++k) {
        const Bytes r = record(k == 0 ? 10 : -1, "ten"); // 10 is a line feed: CR LF on disk
        image.insert(image.end(), r.begin(), r.end());
    }
    const Bytes table = translate(image);
    // One 0x0A makes the table 2861 bytes on disk, so the short file has 2860, exactly as many as
    // the untranslated image that is accepted. Only the length after folding the pairs tells them
    // apart: 2859 against 2860.
    Bytes oneShort(table.begin(), table.end() - 1), oneLong = table;
    oneLong.push_back(0);
    const Bytes untranslated = image; // a bare LF where CR LF should be: still one image
    struct Case {
        const char* name;
        Bytes file;
        bool aside;
    } cases[] = {
        {"the table", table, false},
        {"its image without the CR", untranslated, false},
        {"a byte short", oneShort, true},
        {"a byte long", oneLong, true},
        {"one byte", Bytes{0x41}, true},
        {"twice a table", Bytes(2 * ScoreTable::imageSize + 1, 0x20), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file set aside by the case before would otherwise be taken for this one's.
        fs::remove(dir / "top.dat.bad");
        writeBytes(top, c.file);
        ASSERT_TRUE(openLog("log.txt"));
        scoreTable.load(top.string().c_str());
        closeLog();
        // A file set aside does not block saving, unlike one that could not be read.
        EXPECT_FALSE(scoreTable.unreadable);
        const std::string log = textOf(dir / "log.txt");
        if (c.aside) {
            EXPECT_FALSE(fs::exists(top));
            EXPECT_EQ(readBytes(dir / "top.dat.bad"), c.file);
            EXPECT_EQ(scoreTable.entries[0].score, -1);
            // The log gives the size on disk, before any folding: 2860 for the file a byte short.
            EXPECT_NE(log.find(top.string() + " is no score table (" +
                               std::to_string(c.file.size()) + " bytes): renamed to " +
                               top.string() + ".bad, a new table starts\n"),
                      std::string::npos)
                << log;
            EXPECT_TRUE(scoreTable.save(top.string().c_str()));
            EXPECT_GE(readBytes(top).size(), (size_t)ScoreTable::imageSize) << "a fresh table";
        } else {
            EXPECT_EQ(scoreTable.entries[0].score, 10);
            EXPECT_FALSE(fs::exists(dir / "top.dat.bad"));
            EXPECT_EQ(log.find("score table"), std::string::npos) << log;
        }
    }
}

#ifndef _WIN32
// A FIFO in the table's place is not waited on: the table is empty for the
// run, the FIFO stays and the log says why.
TEST_F(ScoreFilesWithLog, AFifoIsNoTableAndStays) {
    // Opening a FIFO to read normally waits for a writer. Should load ever do that, the alarm ends
    // the process instead of letting the test run hang.
    alarm(60);
    ASSERT_EQ(mkfifo(top.c_str(), 0644), 0);
    ASSERT_TRUE(openLog("log.txt"));
    scoreTable.load(top.string().c_str());
    closeLog();
    EXPECT_TRUE(scoreTable.unreadable);
    EXPECT_FALSE(scoreTable.save(top.string().c_str()));
    EXPECT_TRUE(fs::is_fifo(top));
    // Unlike a regular file of the wrong size, a FIFO is not renamed.
    EXPECT_FALSE(fs::exists(dir / "top.dat.bad"));
    EXPECT_NE(textOf(dir / "log.txt").find("Left " + top.string() + " as it is: it is a FIFO"),
              std::string::npos)
        << textOf(dir / "log.txt");
    // Cancels the alarm, which would otherwise end the process during a later test.
    alarm(0);
}
#endif
