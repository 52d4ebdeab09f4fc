// SPDX-License-Identifier: GPL-2.0-or-later
// The player's own files under the real game: a settings file or score table
// the player made read-only is read and left exactly as it was, also when the
// folder would let the game put a new file in its place; files that are
// symbolic links stay links, and the game saves to what they point at.
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr uid_t nobodyUid = 65534;
constexpr gid_t nogroupGid = 65534;
constexpr size_t recordSize = 260;

// A score table of one record (with the line-end translation) and ten empty ones.
std::string scoreFile(int32_t score, const std::string& name) {
    std::string image;
    for (int k = 0; k < 11; ++k) {
        std::string r(recordSize, '\0');
        const uint32_t v = (uint32_t)(k == 0 ? score : -1);
        for (int i = 0; i < 4; ++i)
            r[i] = (char)(v >> (8 * i));
        if (k == 0) std::memcpy(&r[4], name.data(), name.size());
        image += r;
    }
    std::string out;
    for (char c : image) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

struct stat statOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
    return st;
}

void expectNoTemporaries(const fs::path& dir) {
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.is_symlink()) continue; // data/
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    }
}

} // namespace

// As an ordinary user, since root may write any file: the one running the
// tests, or nobody when that is root. The files are the player's own, made
// read-only; the folder is theirs and writable, so only the game's care keeps
// a new file from being renamed over them.
TEST(PlayerFilesEndToEnd, ReadOnlyFilesAreReadAndKeptByAnOrdinaryUser) {
    GameHarness g("readonly-files");
    const bool root = geteuid() == 0;
    const uid_t uid = root ? nobodyUid : geteuid();
    const gid_t gid = root ? nogroupGid : getegid();
    if (root && !g.runAs(uid, gid))
        GTEST_SKIP() << "cannot run the game as the user nobody (65534), and a read-only "
                        "file means nothing to root";
    // Settings a missing file would not give: a window of 800 x 600.
    const std::string config = configWith({{"fullScreen", "0"}, {"defVideoMode", "1"}});
    const std::string scores = scoreFile(4321, "readonly");
    g.writeFile("korvane.config", config);
    g.writeFile("top.dat", scores);
    g.writeFile("auto", "delay 4\nquit\n");
    for (const char* name : {"korvane.config", "top.dat"}) {
        ASSERT_EQ(chown((g.dir() / name).c_str(), uid, gid), 0);
        ASSERT_EQ(chmod((g.dir() / name).c_str(), 0444), 0);
    }
    const struct stat configBefore = statOf(g.dir() / "korvane.config");
    const struct stat scoresBefore = statOf(g.dir() / "top.dat");

    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow()) << g.log() << g.readFile("stderr.txt");
    int width = 0, height = 0;
    EXPECT_TRUE(g.windowSize(width, height));
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    ASSERT_EQ(g.waitExit(60), 0) << g.log();

    EXPECT_EQ(g.readFile("korvane.config"), config);
    EXPECT_EQ(g.readFile("top.dat"), scores);
    for (const auto& [name, before] :
         {std::pair{"korvane.config", configBefore}, std::pair{"top.dat", scoresBefore}}) {
        SCOPED_TRACE(name);
        const struct stat after = statOf(g.dir() / name);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
        EXPECT_EQ(after.st_mode & 07777, 0444u);
        EXPECT_EQ(after.st_uid, uid);
    }
    // The log the game wrote as that user; each save that could not be made
    // adds its one line after the log's own last line.
    EXPECT_EQ(statOf(g.dir() / "log.txt").st_uid, uid);
    const std::string log = g.log();
    const std::string tail = "Normal Shutdown\n"
                             "Couldn't save top.dat: Permission denied\n"
                             "Couldn't save korvane.config: Permission denied\n";
    ASSERT_GE(log.size(), tail.size()) << log;
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
    expectNoTemporaries(g.dir());
}

// Links into a folder of the player's: the links stay, the files they point
// at are saved (a new file each, so a new inode) and keep their modes.
TEST(PlayerFilesEndToEnd, LinkedFilesStayLinksAndAreSavedThroughThem) {
    GameHarness g("linked-files");
    const std::string config = configWith({{"fullScreen", "0"}, {"defVideoMode", "0"}});
    const std::string scores = scoreFile(777, "linked");
    fs::create_directory(g.dir() / "mine");
    g.writeFile("mine/settings", config);
    g.writeFile("mine/scores", scores);
    ASSERT_EQ(chmod((g.dir() / "mine/settings").c_str(), 0600), 0);
    ASSERT_EQ(chmod((g.dir() / "mine/scores").c_str(), 0640), 0);
    g.removeFile("korvane.config");
    fs::create_symlink("mine/settings", g.dir() / "korvane.config");
    fs::create_symlink(g.dir() / "mine" / "scores", g.dir() / "top.dat"); // an absolute one
    const ino_t configInode = statOf(g.dir() / "mine/settings").st_ino;
    const ino_t scoresInode = statOf(g.dir() / "mine/scores").st_ino;

    g.writeFile("auto", "delay 4\nquit\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    int width = 0, height = 0;
    EXPECT_TRUE(g.windowSize(width, height));
    EXPECT_EQ(width, 640) << "the settings were read through the link";
    ASSERT_EQ(g.waitExit(60), 0) << g.log();
    EXPECT_NE(g.log().find("Normal Shutdown\n"), std::string::npos) << g.log();
    EXPECT_EQ(g.log().find("Couldn't save"), std::string::npos) << g.log();

    ASSERT_TRUE(fs::is_symlink(g.dir() / "korvane.config"));
    ASSERT_TRUE(fs::is_symlink(g.dir() / "top.dat"));
    EXPECT_EQ(fs::read_symlink(g.dir() / "korvane.config"), "mine/settings");
    EXPECT_EQ(fs::read_symlink(g.dir() / "top.dat"), g.dir() / "mine" / "scores");
    EXPECT_EQ(g.readFile("mine/settings"), config);
    EXPECT_EQ(g.readFile("mine/scores"), scores);
    EXPECT_NE(statOf(g.dir() / "mine/settings").st_ino, configInode) << "not saved";
    EXPECT_NE(statOf(g.dir() / "mine/scores").st_ino, scoresInode) << "not saved";
    EXPECT_EQ(statOf(g.dir() / "mine/settings").st_mode & 07777, 0600u);
    EXPECT_EQ(statOf(g.dir() / "mine/scores").st_mode & 07777, 0640u);
    expectNoTemporaries(g.dir());
}
