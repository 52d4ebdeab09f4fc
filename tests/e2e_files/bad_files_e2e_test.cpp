// SPDX-License-Identifier: GPL-2.0-or-later
// The real game on broken files: score files of garbage or cut short, a
// settings file of huge lines and binary junk, a start-up batch of over-long
// and binary lines, missing or broken textures, a console line typed far past
// its length. The game must start, run and end as it always does, and leave
// the player's files as they should be.
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t recordSize = 260;
constexpr size_t storedRecords = 11;
constexpr size_t imageSize = recordSize * storedRecords;

std::string withLineEnds(const std::string& image) {
    std::string out;
    for (char c : image) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string withoutLineEnds(const std::string& file) {
    std::string out;
    for (size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') continue;
        out += file[i];
    }
    return out;
}

std::string record(int32_t score, const std::string& name) {
    std::string r(recordSize, '\0');
    const uint32_t v = (uint32_t)score;
    for (int i = 0; i < 4; ++i)
        r[i] = (char)(v >> (8 * i));
    std::memcpy(&r[4], name.data(), std::min(name.size(), (size_t)255));
    return r;
}

// What the game writes at exit after loading the given file and adding no
// score: the whole records the file holds (a name keeps at most 255 bytes
// before its terminator), empty records after them.
std::string savedScoresFor(const std::string& file) {
    std::string image = withoutLineEnds(file).substr(0, imageSize);
    const size_t whole = image.size() / recordSize;
    image.resize(whole * recordSize);
    for (size_t k = 0; k < whole; ++k)
        image[k * recordSize + recordSize - 1] = '\0';
    while (image.size() < imageSize)
        image += record(-1, "");
    return withLineEnds(image);
}

std::string randomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) {
        const uint32_t r = rng();
        // Plenty of the bytes the line-end translation cares about.
        c = (r & 0x300) == 0 ? "\r\n\x1a"[r % 3] : (char)(r & 0xff);
    }
    return s;
}

const std::string defaultScores = savedScoresFor("");

// Equality of two files, reported by their sizes and first difference.
::testing::AssertionResult sameBytes(const std::string& got, const std::string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    return ::testing::AssertionFailure() << "got " << got.size() << " bytes, want " << want.size()
                                         << "; first difference at byte " << i;
}

// Starts the game with a start-up batch that lets it run a few seconds and
// then quits, the way a player's own batch would; typed keys in the menus
// depend on the frame rate, the queue does not.
void startRunAndQuit(GameHarness& g, double seconds = 3.0) {
    g.writeFile("auto", "delay " + std::to_string(seconds) + "\nquit\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    EXPECT_EQ(g.waitExit(60), 0) << g.log();
}

void expectCleanEnd(const GameHarness& g) {
    const std::string log = g.log();
    EXPECT_EQ(log.rfind("Korvane Ver: " KORVANE_VERSION ", ", 0), 0u) << log;
    EXPECT_NE(log.find("Normal Shutdown\n"), std::string::npos) << log;
    EXPECT_FALSE(g.fileExists("korvane.config.tmp"));
    EXPECT_FALSE(g.fileExists("top.dat.tmp"));
}

std::string fullTable() {
    std::string image;
    // Scores and names with the bytes the translation changes: 10 is 0x0A.
    const int32_t scores[storedRecords] = {5000, 2570, 1300, 266, 26, 10, 10, 3, 2, 1, -1};
    for (size_t k = 0; k < storedRecords; ++k)
        image += record(scores[k], "name\n" + std::to_string(k) + "\r\x1a");
    return withLineEnds(image);
}

} // namespace

// A file of a table's size is read as one, whatever its bytes; any other
// size cannot be a table the game wrote: the file is set aside whole as
// top.dat.bad and a fresh table starts (an empty file just starts one).
TEST(BadFilesEndToEnd, ScoreFilesOfATablesSizeLoadAndOthersAreSetAside) {
    const std::string table = fullTable();
    // The file cut right after the CR of a translated line end.
    const size_t crCut = table.find("\r\n", 3 * recordSize) + 1;
    std::string sizedGarbage = randomBytes(imageSize, 11);
    for (char& c : sizedGarbage)
        if (c == '\r') c = 'r'; // no pairs to translate: exactly one image
    struct Case {
        const char* name;
        std::string file;
        bool setAside;
    };
    const Case cases[] = {
        {"whole-table", table, false},
        {"garbage-of-a-tables-size", sizedGarbage, false},
        {"garbage", randomBytes(3000, 7), true},
        {"long-garbage", randomBytes(20000, 8), true},
        {"cut-mid-record", table.substr(0, 3 * recordSize + 100), true},
        {"cut-in-line-end", table.substr(0, crCut), true},
        {"one-byte", "\n", true},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameHarness g(std::string("scores-") + c.name);
        g.writeFile("top.dat", c.file);
        ASSERT_TRUE(g.start());
        ASSERT_TRUE(g.waitForWindow());
        // Show the loaded table, then Quit from the main menu.
        ASSERT_TRUE(g.waitForMenu());
        ASSERT_TRUE(g.closeConsole());
        g.key("Down Down Return");
        ASSERT_TRUE(g.waitForPage(MenuPage::scores)) << g.log();
        g.key("Return");
        ASSERT_TRUE(g.waitForPage(MenuPage::main));
        g.key("Down Down Return"); // from "Hi Scores" to "Quit"
        EXPECT_EQ(g.waitExit(60), 0) << g.log();
        expectCleanEnd(g);
        const std::string saved = g.readFile("top.dat");
        const std::string log = g.log();
        if (c.setAside) {
            EXPECT_TRUE(sameBytes(g.readFile("top.dat.bad"), c.file)) << "kept whole";
            EXPECT_TRUE(sameBytes(saved, defaultScores)) << "a fresh table";
            EXPECT_NE(log.find("top.dat is no score table (" + std::to_string(c.file.size()) +
                               " bytes): renamed to top.dat.bad, a new table starts\n"),
                      std::string::npos)
                << log;
        } else {
            EXPECT_FALSE(g.fileExists("top.dat.bad"));
            EXPECT_TRUE(sameBytes(saved, savedScoresFor(c.file)));
            EXPECT_EQ(log.find("top.dat"), std::string::npos) << log;
        }
        EXPECT_GE(saved.size(), imageSize);
    }
}

// A top.dat.bad from before is never replaced: the new odd file stays where
// it is, and the run's scores are not saved over it.
TEST(BadFilesEndToEnd, AnOlderSetAsideScoreFileIsNeverReplaced) {
    GameHarness g("scores-bad-taken");
    const std::string older = randomBytes(100, 12), newer = randomBytes(200, 13);
    g.writeFile("top.dat.bad", older);
    g.writeFile("top.dat", newer);
    startRunAndQuit(g, 1.0);
    expectCleanEnd(g);
    EXPECT_TRUE(sameBytes(g.readFile("top.dat.bad"), older));
    EXPECT_TRUE(sameBytes(g.readFile("top.dat"), newer));
    const std::string log = g.log();
    EXPECT_NE(log.find("top.dat is no score table (200 bytes) and cannot be renamed to "
                       "top.dat.bad (File exists): left as it is, this run's scores are not "
                       "saved\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Couldn't save top.dat: it could not be read at start"), std::string::npos)
        << log;
}

TEST(BadFilesEndToEnd, SettingsFileOfHugeLinesAndJunkIsReadAndWrittenBackUnchanged) {
    // Key-free filler, so no cut-off piece of a long line reads as a setting.
    std::string junk = randomBytes(4000, 9);
    for (char& c : junk)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) c = '.';
    const std::string config = configWith({{"fullScreen", "0"}, {"defVideoMode", "0"}}) + "# " +
                               std::string(5000, 'c') + "\n" + "mouseSensitivity=700" +
                               std::string(3000, ' ') + "# wide\r\n" + junk + "\n" +
                               std::string(700, '\0') + "\n" + "gfov=60 # no line end after this";
    GameHarness g("config-junk");
    g.writeFile("korvane.config", config);
    startRunAndQuit(g);
    expectCleanEnd(g);
    EXPECT_TRUE(sameBytes(g.readFile("korvane.config"), config));
    EXPECT_TRUE(sameBytes(g.readFile("top.dat"), defaultScores));
}

// The settings are saved through a temporary file: when it cannot be made,
// the old file stays whole and the run's changes are lost, nothing else.
TEST(BadFilesEndToEnd, SettingsSaveThatCannotCompleteKeepsTheOldFile) {
    struct Case {
        const char* name;
        bool blockTemp;
    };
    for (const Case c : {Case{"saved", false}, Case{"blocked", true}}) {
        SCOPED_TRACE(c.name);
        GameHarness g(std::string("config-save-") + c.name);
        const std::string before = g.readFile("korvane.config");
        ASSERT_NE(before.find("mouseSensitivity=1000"), std::string::npos);
        if (c.blockTemp) fs::create_directory(g.dir() / "korvane.config.tmp");
        ASSERT_TRUE(g.start());
        ASSERT_TRUE(g.waitForWindow());
        ASSERT_TRUE(g.waitForMenu());
        ASSERT_TRUE(g.closeConsole());
        // Options: mouse sensitivity one step up, then Back; Quit from the main menu.
        g.key("Down Return");
        ASSERT_TRUE(g.waitForPage(MenuPage::options));
        g.key("Down Down Down Down Right Down Down Down Down Down Down Down");
        // "back" highlighted: every key has been taken.
        auto red = [](int r, int g, int b) { return r > 170 && g < 70 && b < 70; };
        ASSERT_TRUE(g.waitForScreen([&](const Image& im) {
            return g.onPage(im, MenuPage::options) && im.count(300, 645, 424, 30, red) > 50;
        }));
        g.key("Return");
        ASSERT_TRUE(g.waitForPage(MenuPage::main));
        g.key("Up Up Return");
        EXPECT_EQ(g.waitExit(60), 0) << g.log();
        EXPECT_NE(g.log().find("Normal Shutdown\n"), std::string::npos) << g.log();
        const std::string after = g.readFile("korvane.config");
        if (c.blockTemp) {
            EXPECT_EQ(after, before);
            EXPECT_TRUE(fs::is_directory(g.dir() / "korvane.config.tmp"));
        } else {
            EXPECT_NE(after.find("mouseSensitivity=500"), std::string::npos) << after;
            EXPECT_EQ(after.find("mouseSensitivity=1000"), std::string::npos) << after;
            EXPECT_FALSE(g.fileExists("korvane.config.tmp"));
        }
    }
}

TEST(BadFilesEndToEnd, StartUpBatchOfLongAndBinaryLinesRunsToItsEnd) {
    // Each marker line writes "<time> <marker>" to the log; the last line quits.
    const std::string batch =
        "time -l -t first\n" + ("time -l -t long" + std::string(3000, 'x') + "\n") +
        "time -l -t after-long\r\n" + std::string("\x01\x02\xfe\xff\x00quit\x1a\r\n", 12) +
        "time -l -t after-binary\n" + randomBytes(600, 10) + "\n" + std::string(250, '\0') + "\n" +
        "time -l -t last\n" + "quit";
    GameHarness g("batch-junk");
    g.writeFile("auto", batch);
    ASSERT_TRUE(g.start());
    EXPECT_EQ(g.waitExit(60), 0) << g.log();
    expectCleanEnd(g);
    const std::string log = g.log();
    size_t at = 0;
    for (const char* marker :
         {" first\n", " longxxxx", " after-long\n", " after-binary\n", " last\n"}) {
        const size_t next = log.find(marker, at);
        EXPECT_NE(next, std::string::npos) << marker << " missing or out of order:\n" << log;
        if (next != std::string::npos) at = next;
    }
    // A command line holds at most 100 characters: the long one was cut.
    const size_t longAt = log.find(" long");
    ASSERT_NE(longAt, std::string::npos);
    const size_t longEnd = log.find('\n', longAt);
    EXPECT_LE(longEnd - longAt, 100u) << log.substr(longAt, longEnd - longAt);
    EXPECT_TRUE(sameBytes(g.readFile("top.dat"), defaultScores));
}

TEST(BadFilesEndToEnd, MissingAndBrokenTexturesStillGiveAPlayableGame) {
    GameHarness g("tga-missing");
    g.copyData();
    const fs::path data = g.dir() / "data";
    for (const char* gone : {"ground4.tga", "crosshair.tga", "spark.tga", "walls.tga", "timer.tga"})
        ASSERT_TRUE(fs::remove(data / gone)) << gone;
    // Broken, not missing: a header only, a cut image, an RLE header.
    fs::resize_file(data / "helth.tga", 12);
    fs::resize_file(data / "machinegun.tga", fs::file_size(data / "machinegun.tga") / 2);
    {
        std::string rle = g.readFile("data/ammospark.tga");
        ASSERT_GT(rle.size(), 18u);
        rle[2] = 10;
        g.writeFile("data/ammospark.tga", rle);
    }
    const std::string config = g.readFile("korvane.config");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    // Into a game: close the console, Start New Game, Normal; play a while.
    ASSERT_TRUE(g.waitForMenu());
    ASSERT_TRUE(g.closeConsole());
    g.key("Return");
    ASSERT_TRUE(g.waitForPage(MenuPage::difficulty));
    g.key("Down Return");
    ASSERT_TRUE(g.waitForGame()) << g.log();
    g.mouseDown();
    GameHarness::sleep(2.0); // the trigger held for a while: sparks, shots, hits
    g.mouseUp();
    ASSERT_TRUE(g.running()) << g.log();
    ASSERT_TRUE(g.openConsole());
    g.typeLine("quit");
    EXPECT_EQ(g.waitExit(60), 0) << g.log();
    expectCleanEnd(g);
    EXPECT_EQ(g.log().find("cannot load texture"), std::string::npos) << g.log();
    EXPECT_EQ(g.readFile("korvane.config"), config);
}

TEST(BadFilesEndToEnd, MissingBitmapEndsStartUpWithStatusOneAndNamesIt) {
    for (const char* bmp : {"walls.bmp", "ammo.bmp", "grafity.bmp"}) {
        SCOPED_TRACE(bmp);
        GameHarness g(std::string("bmp-missing-") + bmp);
        g.copyData();
        ASSERT_TRUE(fs::remove(g.dir() / "data" / bmp));
        const std::string config = g.readFile("korvane.config");
        ASSERT_TRUE(g.start());
        EXPECT_EQ(g.waitExit(60), 1) << g.log();
        const std::string log = g.log();
        EXPECT_EQ(log.rfind("Korvane Ver: " KORVANE_VERSION ", ", 0), 0u) << log;
        EXPECT_NE(log.find(std::string("data/") + bmp), std::string::npos) << log;
        // No shutdown: no score file, the settings as they were.
        EXPECT_EQ(log.find("Normal Shutdown"), std::string::npos) << log;
        EXPECT_FALSE(g.fileExists("top.dat"));
        EXPECT_EQ(g.readFile("korvane.config"), config);
    }
}

TEST(BadFilesEndToEnd, TwoHundredCharactersTypedIntoTheConsole) {
    GameHarness g("console-typing");
    // In a game only the open console reads typed keys, so none is lost to the
    // menus; the balls leave the player alone. A small window keeps frames quick.
    g.writeFile("auto", "live 1\ninvisible 1\nstart\n");
    g.writeFile("korvane.config", configWith({{"fullScreen", "0"}, {"defVideoMode", "0"}}));
    const std::string config = g.readFile("korvane.config");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(
        g.waitForScreen([&](const Image& im) { return g.gameShown(im) && g.consoleOpen(im); }));
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "abcdefghij klmnop0123456789"[i % 27];
    // The console takes one key per frame. The 200 characters, Return and
    // the next line fit in the 256 keys of the key ring together, however
    // slowly the frames take them.
    g.type(text, 20);
    g.key("Return");
    g.typeLine("time -l -t still-listening");
    // Over two hundred frames, at a few a second on a busy machine.
    ASSERT_TRUE(g.waitForLog(" still-listening\n", 180)) << g.log();
    g.typeLine("quit");
    EXPECT_EQ(g.waitExit(60), 0) << g.log();
    expectCleanEnd(g);
    EXPECT_EQ(g.readFile("korvane.config"), config);
    EXPECT_TRUE(sameBytes(g.readFile("top.dat"), defaultScores));
}
