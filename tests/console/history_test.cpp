// SPDX-License-Identifier: GPL-2.0-or-later
// The typed-line history: what goes into it, and its file between runs.
#include <sys/stat.h>

#include "ConsoleFixture.h"

namespace {

using Lines = std::vector<std::string>;

// Oldest line first. The strings are copies, so the result stays valid when the console is reset
// or loads another history.
Lines historyLines() {
    Lines out;
    for (int i = 0; i < console.historyCount; ++i)
        out.push_back(console.history[i]);
    return out;
}

// Runs the global console in the test's own folder: dir_ is the current folder, so "history.txt"
// and dir_ / "history.txt" are the same file. Lines enter the history through typed keys,
// remember() or loadHistory(), and the tests compare historyLines() or the saved file with what
// should be left.
class History : public ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        console.init();
        console.open();
    }
    // The line typed and confirmed with Enter, a frame for each key.
    void typeLine(const std::string& text) {
        for (char ch : text) {
            // The key code is the same for every character; the text comes from the second
            // argument. The cast keeps bytes above 0x7F from turning negative.
            typeKey(0x41, (unsigned char)ch);
            console.update();
        }
        typeKey(VK_RETURN, '\r', 0x1C);
        console.update();
    }
};

TEST_F(History, KeepsTypedLinesOnlyAndEachOnce) {
    writeFile("b", "info 0\n");
    typeLine("info 1");
    typeLine("batch b");
    console.processQueue();
    console.runNow("draw 1");
    typeLine("live 0");
    typeLine("info 1");
    // Neither a line starting with a space nor an empty one is kept. The repeated "info 1" loses
    // its older place and becomes the newest, after "live 0".
    typeLine(" info 0");
    typeLine("");
    EXPECT_EQ(historyLines(), (Lines{"batch b", "live 0", "info 1"}))
        << "lines from a batch or run by the game are not typed lines";
}

TEST_F(History, KeepsTheNewestSixtyFour) {
    for (int i = 0; i < 70; ++i)
        console.remember(("# " + std::to_string(i)).c_str());
    Lines kept = historyLines();
    ASSERT_EQ(kept.size(), 64u);
    // 70 lines less 64 leaves "# 0" to "# 5" dropped.
    EXPECT_EQ(kept.front(), "# 6");
    EXPECT_EQ(kept.back(), "# 69");
    console.remember("# 10"); // already there: moves up, nothing is lost
    EXPECT_EQ(historyLines().size(), 64u);
    EXPECT_EQ(historyLines().front(), "# 6");
    EXPECT_EQ(historyLines().back(), "# 10");
}

TEST_F(History, FileRoundTripRecallsTheLastRun) {
    typeLine("time");
    typeLine("set level 4");
    typeLine("time");
    ASSERT_TRUE(console.saveHistory("history.txt"));
    // The first "time" gave way to the second, so the file holds two lines, oldest first.
    EXPECT_EQ(fileText(dir_ / "history.txt"), "set level 4\ntime\n");

    // The reset empties the history in memory, so whatever is recalled afterwards has come from
    // the file.
    console.reset(); // the next run
    console.init();
    console.open();
    EXPECT_EQ(console.historyCount, 0);
    ASSERT_TRUE(console.loadHistory("history.txt"));
    EXPECT_EQ(historyLines(), (Lines{"set level 4", "time"}));
    typeKey(VK_UP, 0, 0x48);
    console.update();
    EXPECT_STREQ(console.lines[0], "time");
    typeKey(VK_UP, 0, 0x48);
    console.update();
    EXPECT_STREQ(console.lines[0], "set level 4");
}

TEST_F(History, NothingTypedWritesNothing) {
    EXPECT_FALSE(console.saveHistory("history.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "history.txt"));
    writeFile("history.txt", "time\n");
    ASSERT_TRUE(console.loadHistory("history.txt"));
    // Loading alone does not count as a change; a line has to be typed before a save writes.
    EXPECT_FALSE(console.saveHistory("history.txt")) << "read, but nothing new";
    EXPECT_EQ(fileText(dir_ / "history.txt"), "time\n");
}

TEST_F(History, SavedThroughALinkKeepingTheTargetsMode) {
    writeFile("real history", "list\n");
    // A mode narrower than the usual default, so a target created anew without copying its mode
    // would show.
    chmod((dir_ / "real history").c_str(), 0600);
    std::filesystem::create_symlink("real history", dir_ / "history.txt");
    ASSERT_TRUE(console.loadHistory("history.txt"));
    typeLine("time");
    ASSERT_TRUE(console.saveHistory("history.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "history.txt"));
    EXPECT_EQ(fileText(dir_ / "real history"), "list\ntime\n");
    struct stat st;
    ASSERT_EQ(stat((dir_ / "real history").c_str(), &st), 0);
    // The mask removes the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

struct FileCase {
    const char* name;
    std::string content;
    Lines loaded; // empty: the file is taken as damaged (or holds nothing)
};

class HistoryFile : public History, public ::testing::WithParamInterface<FileCase> {};

TEST_P(HistoryFile, DamagedFilesAreAnEmptyHistory) {
    const FileCase& c = GetParam();
    writeFile("history.txt", c.content);
    // Shows that loading replaces the history in memory instead of adding to it, for damaged files
    // too.
    console.remember("# left over"); // whatever was there before goes
    console.loadHistory("history.txt");
    EXPECT_EQ(historyLines(), c.loaded) << c.name;
    typeKey(VK_UP, 0, 0x48);
    console.update();
    EXPECT_STREQ(console.lines[0], c.loaded.empty() ? "" : c.loaded.back().c_str()) << c.name;
}

// n counts letters, not bytes: 98 two-byte letters make 196 bytes.
std::string utf8Run(const char* letter, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += letter;
    return s;
}

std::string manyLines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "info " + std::to_string(i) + "\n";
    return s;
}

// The lines manyLines(n) should leave: for 80 and 64, "info 16" to "info 79". keep must not exceed
// n, or the numbers start below zero.
Lines lastOf(int n, int keep) {
    Lines out;
    for (int i = n - keep; i < n; ++i)
        out.push_back("info " + std::to_string(i));
    return out;
}

// One bad line empties the whole history, even with a good "time" before it. The length limit is
// 98 characters, not bytes. Contents with a NUL are given an explicit length, since a plain C
// string would end there. manyLines(4000) comes to 38890 bytes in short lines, so it is refused
// for its total size.
INSTANTIATE_TEST_SUITE_P(
    Files, HistoryFile,
    ::testing::Values(
        FileCase{"plain", "time\nlist\n", {"time", "list"}},
        FileCase{"crlf and no last line end", "time\r\nlist", {"time", "list"}},
        FileCase{"empty lines skipped", "\ntime\n\n", {"time"}}, FileCase{"empty", "", {}},
        FileCase{"duplicates once", "time\nlist\ntime\n", {"list", "time"}},
        FileCase{"more than 64 lines", manyLines(80), lastOf(80, 64)},
        FileCase{"binary",
                 std::string("\x7f"
                             "ELF\x02\x01\x00\x00",
                             8),
                 {}},
        FileCase{"a NUL inside", std::string("time\nli\0st\n", 11), {}},
        FileCase{"a character the line cannot hold", "time\nlist %s\n", {}},
        FileCase{"a line too long to be typed", "time\n" + std::string(99, 'a') + "\n", {}},
        FileCase{"just long enough", std::string(98, 'a') + "\n", {std::string(98, 'a')}},
        // 98 letters of two bytes each, and one more.
        FileCase{
            "cyrillic just long enough", utf8Run("\xd0\x96", 98) + "\n", {utf8Run("\xd0\x96", 98)}},
        FileCase{"cyrillic too long", "time\n" + utf8Run("\xd0\x96", 99) + "\n", {}},
        // Bytes that are no UTF-8 are kept as they stand, each a character.
        FileCase{"code page bytes kept",
                 "time -l -t caf\xe9\n\xff\xfe\n",
                 {"time -l -t caf\xe9", "\xff\xfe"}},
        FileCase{"too large", std::string(40000, 'a'), {}},
        FileCase{"too large in short lines", manyLines(4000), {}}),
    [](const ::testing::TestParamInfo<FileCase>& info) {
        // GoogleTest allows only letters, digits and underscores here, so "a NUL inside" becomes
        // "a_NUL_inside". Names must still differ after this.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum((unsigned char)ch)) ch = '_';
        return n;
    });

TEST_F(History, MissingFileOrFolderIsAnEmptyHistory) {
    console.remember("# left over");
    EXPECT_FALSE(console.loadHistory("history.txt"));
    EXPECT_EQ(console.historyCount, 0);
    // Unlike the missing file, a folder does exist under its name, so a test for existence alone
    // would not be enough.
    std::filesystem::create_directory(dir_ / "folder");
    EXPECT_FALSE(console.loadHistory("folder"));
    EXPECT_EQ(console.historyCount, 0);
}

TEST_F(History, ADamagedFileIsReplacedOnceSomethingIsTyped) {
    writeFile("history.txt", std::string("\x01\x02\x03", 3));
    // A small damaged file is refused on reading but may still be overwritten, unlike the kinds in
    // the next test.
    EXPECT_FALSE(console.loadHistory("history.txt"));
    typeLine("time");
    ASSERT_TRUE(console.saveHistory("history.txt"));
    EXPECT_EQ(fileText(dir_ / "history.txt"), "time\n");
}

// What is no history of ours (a FIFO, a folder, a file larger than a history
// can be, a link to another user's file) is not read, and not replaced at
// exit however much is typed.
TEST_F(History, WhatIsNoHistoryOfOursIsNeverReplaced) {
    // Opening a FIFO that has no writer can block forever; the alarm then ends the process instead
    // of leaving it hanging.
    alarm(60);
    const bool root = geteuid() == 0;
    struct Case {
        const char* name;
        void (*make)();
    } cases[] = {
        {"fifo", [] { ASSERT_EQ(mkfifo("history.txt", 0644), 0); }},
        {"folder", [] { std::filesystem::create_directory("history.txt"); }},
        {"huge",
         [] {
             // The temporary stream is closed at the end of this statement, so the text is on file
             // before the resize to 1 GiB.
             std::ofstream("history.txt") << "time\n";
             std::filesystem::resize_file("history.txt", 1u << 30);
         }},
        {"a link to another user's file",
         [] {
             // Root owns /etc/passwd, so as root another owner has to be made with chown.
             if (geteuid() == 0) {
                 std::ofstream("theirs") << "time\n";
                 ASSERT_EQ(chown("theirs", 65534, 65534), 0);
                 std::filesystem::create_symlink("theirs", "history.txt");
             } else {
                 std::filesystem::create_symlink("/etc/passwd", "history.txt");
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes a link itself and not its target, so "theirs" survives for the check at the end.
        std::filesystem::remove_all("history.txt");
        c.make();
        struct stat before {};
        ASSERT_EQ(lstat("history.txt", &before), 0);
        EXPECT_FALSE(console.loadHistory("history.txt"));
        // Gives the save something new to write, so its refusal is due to the kind of file and not
        // to an unchanged history.
        typeLine("time");
        EXPECT_FALSE(console.saveHistory("history.txt"));
        struct stat after {};
        ASSERT_EQ(lstat("history.txt", &after), 0);
        // A new inode would mean the file was replaced; a new size or time, that it was written in
        // place.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
    if (root) {
        // lstat looks at the link only, so the target's content is checked separately.
        EXPECT_EQ(fileText("theirs"), "time\n");
    }
    // Cancelled, or it would end the process during a later test.
    alarm(0);
}

} // namespace
