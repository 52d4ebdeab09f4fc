// SPDX-License-Identifier: GPL-2.0-or-later
// Saving a player's file: the new bytes replace the old only whole, links stay
// links, the target keeps its mode and owner, read-only files and things that
// are no files are left alone.
#include "core/SafeSave.h"

#include "AsOrdinaryUser.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class SafeSave : public testing::Test {
  protected:
    void SetUp() override { dir = makeTempDir("safesave"); }
    void TearDown() override { removeTree(dir); }

    fs::path at(const std::string& name) const { return dir / name; }
    static void write(const fs::path& p, const std::string& text, mode_t mode = 0644) {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
        ASSERT_EQ(chmod(p.c_str(), mode), 0);
    }
    static mode_t modeOf(const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    }
    static bool save(const fs::path& p, const std::string& text) {
        return saveFileSafely(p.c_str(), text.data(), text.size());
    }
    // Nothing but the named entries is left in the folder (no temporary).
    void expectOnly(std::initializer_list<const char*> names) const {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(dir)) {
            ++n;
            bool known = false;
            for (const char* name : names)
                known = known || e.path().filename() == name;
            EXPECT_TRUE(known) << "left over: " << e.path();
        }
        EXPECT_EQ(n, names.size());
    }

    fs::path dir;
};

} // namespace

TEST_F(SafeSave, ANewFileGetsTheBytesAndTheUsualMode) {
    const mode_t mask = umask(027);
    const std::string bytes("a\0b\r\n\x1a", 6);
    EXPECT_TRUE(save(at("top.dat"), bytes));
    umask(mask);
    EXPECT_EQ(fileText(at("top.dat")), bytes);
    EXPECT_EQ(modeOf(at("top.dat")), 0640u) << "0644 less the umask";
    expectOnly({"top.dat"});

    EXPECT_TRUE(save(at("empty"), ""));
    EXPECT_TRUE(fs::exists(at("empty")));
    EXPECT_EQ(fs::file_size(at("empty")), 0u);
}

TEST_F(SafeSave, AnExistingFileKeepsItsModeWhateverTheUmask) {
    for (mode_t mode : {0600u, 0640u, 0666u, 0755u, 0620u}) {
        SCOPED_TRACE(mode);
        write(at("korvane.config"), "old contents, longer than the new\n", mode);
        const mode_t mask = umask(077);
        EXPECT_TRUE(save(at("korvane.config"), "new\n"));
        umask(mask);
        EXPECT_EQ(fileText(at("korvane.config")), "new\n");
        EXPECT_EQ(modeOf(at("korvane.config")), mode);
        expectOnly({"korvane.config"});
    }
}

TEST_F(SafeSave, LinksStayLinksAndTheirTargetIsSaved) {
    fs::create_directories(at("real/deeper"));
    write(at("real/deeper/settings"), "old\n", 0640);
    struct Case {
        const char* name;
        std::string link; // what korvane.config points at
    } cases[] = {
        {"relative", "real/deeper/settings"},
        {"absolute", at("real/deeper/settings").string()},
        {"chain", "second"}, // korvane.config -> second -> real/deeper/settings
    };
    fs::create_symlink("real/deeper/settings", at("second"));
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(at("korvane.config"));
        fs::create_symlink(c.link, at("korvane.config"));
        const std::string text = "round " + std::to_string(++round) + "\n";
        EXPECT_TRUE(save(at("korvane.config"), text));
        ASSERT_TRUE(fs::is_symlink(at("korvane.config")));
        EXPECT_EQ(fs::read_symlink(at("korvane.config")), c.link);
        EXPECT_TRUE(fs::is_symlink(at("second")));
        EXPECT_EQ(fileText(at("real/deeper/settings")), text);
        EXPECT_EQ(modeOf(at("real/deeper/settings")), 0640u);
        EXPECT_FALSE(fs::exists(at("real/deeper/settings.tmp")));
        EXPECT_FALSE(fs::exists(at("korvane.config.tmp")));
    }
    // A relative link inside another folder is relative to that folder.
    fs::create_symlink("deeper/settings", at("real/inner"));
    EXPECT_TRUE(save(at("real/inner"), "through the inner link\n"));
    EXPECT_TRUE(fs::is_symlink(at("real/inner")));
    EXPECT_EQ(fileText(at("real/deeper/settings")), "through the inner link\n");
}

TEST_F(SafeSave, ALinkToAFileNotYetThereMakesTheFileWhereItPoints) {
    fs::create_directory(at("saves"));
    fs::create_symlink("saves/top.dat", at("top.dat"));
    EXPECT_TRUE(save(at("top.dat"), "first save\n"));
    EXPECT_TRUE(fs::is_symlink(at("top.dat")));
    EXPECT_EQ(fileText(at("saves/top.dat")), "first save\n");

    // Where it points into a folder that is not there, nothing is made.
    fs::create_symlink("nowhere/top.dat", at("lost"));
    errno = 0;
    EXPECT_FALSE(save(at("lost"), "x"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(fs::is_symlink(at("lost")));
    EXPECT_FALSE(fs::exists(at("nowhere")));
}

TEST_F(SafeSave, ALinkLoopSavesNothing) {
    fs::create_symlink("b", at("a"));
    fs::create_symlink("a", at("b"));
    errno = 0;
    EXPECT_FALSE(save(at("a"), "x"));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_TRUE(fs::is_symlink(at("a")));
    EXPECT_TRUE(fs::is_symlink(at("b")));
    expectOnly({"a", "b"});
}

// What is not the game's to replace: read-only files (also for root, who
// could write them), folders, other kinds of files, and anything behind a
// temporary that cannot be made.
TEST_F(SafeSave, WhatCannotBeSavedIsLeftExactlyAsItWas) {
    write(at("readonly"), "keep me\n", 0444);
    write(at("nowrite"), "keep me too\n", 0500);
    fs::create_symlink("readonly", at("link-to-readonly"));
    fs::create_directory(at("folder"));
    fs::create_symlink("folder", at("link-to-folder"));
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0644), 0);
    write(at("blocked"), "old\n", 0644);
    fs::create_directory(at("blocked.tmp"));

    struct Case {
        const char* name;
        int error;
    } cases[] = {
        {"readonly", EACCES},     {"nowrite", EACCES},        {"link-to-readonly", EACCES},
        {"folder", EISDIR},       {"link-to-folder", EISDIR}, {"fifo", EINVAL},
        {"blocked", EISDIR}, // the temporary is a folder
        {"missing/file", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        EXPECT_FALSE(save(at(c.name), "new contents\n"));
        EXPECT_EQ(errno, c.error);
    }
    EXPECT_EQ(fileText(at("readonly")), "keep me\n");
    EXPECT_EQ(modeOf(at("readonly")), 0444u);
    EXPECT_EQ(fileText(at("nowrite")), "keep me too\n");
    EXPECT_EQ(modeOf(at("nowrite")), 0500u);
    EXPECT_TRUE(fs::is_symlink(at("link-to-readonly")));
    EXPECT_TRUE(fs::is_directory(at("folder")));
    EXPECT_TRUE(fs::is_empty(at("folder")));
    EXPECT_TRUE(fs::is_fifo(at("fifo")));
    EXPECT_EQ(fileText(at("blocked")), "old\n");
    EXPECT_TRUE(fs::is_directory(at("blocked.tmp")));
    expectOnly({"readonly", "nowrite", "link-to-readonly", "folder", "link-to-folder", "fifo",
                "blocked", "blocked.tmp"});
    EXPECT_FALSE(saveFileSafely(nullptr, "x", 1));
    EXPECT_FALSE(saveFileSafely("", "x", 1));
}

// A link left at the temporary's name never carries the new bytes elsewhere.
TEST_F(SafeSave, ALinkAtTheTemporaryNameIsNotFollowed) {
    write(at("victim"), "not yours\n", 0644);
    write(at("korvane.config"), "old\n", 0644);
    fs::create_symlink("victim", at("korvane.config.tmp"));
    ASSERT_TRUE(save(at("korvane.config"), "new\n"));
    EXPECT_EQ(fileText(at("korvane.config")), "new\n");
    EXPECT_EQ(fileText(at("victim")), "not yours\n");
    expectOnly({"victim", "korvane.config"});
}

// A folder the file may be written in but no new file made in: the save
// cannot be made safely, so the old file stays. And a file the user may not
// write is not replaced, though the folder would allow the rename.
TEST_F(SafeSave, AnOrdinaryUserNeverReplacesWhatTheyMayNotWrite) {
    fs::create_directory(at("locked"));
    write(at("locked/top.dat"), "old\n", 0666);
    write(at("theirs"), "not yours\n", 0644);
    ASSERT_EQ(chmod(at("locked").c_str(), 0555), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(at("locked").c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(at("locked/top.dat").c_str(), 65534, 65534), 0);
        // "theirs" stays root's: not writable for the user, in a folder that is.
    }
    const fs::path locked = at("locked/top.dat"), theirs = at("theirs");
    const bool theirsIsRoots = geteuid() == 0;
    const int status = asOrdinaryUser(dir, [&] {
        int failed = 0;
        errno = 0;
        if (save(locked, "new\n") || errno != EACCES) failed |= 1;
        errno = 0;
        if (theirsIsRoots && (save(theirs, "mine now\n") || errno != EACCES)) failed |= 2;
        if (save(at("fresh"), "a new file is fine\n") == false) failed |= 4;
        return failed;
    });
    EXPECT_EQ(status, 0) << "1: the locked folder, 2: the other user's file, 4: a new file";
    EXPECT_EQ(fileText(locked), "old\n");
    EXPECT_EQ(fileText(theirs), "not yours\n");
    EXPECT_FALSE(fs::exists(at("locked/top.dat.tmp")));
    EXPECT_FALSE(fs::exists(at("theirs.tmp")));
    EXPECT_EQ(fileText(at("fresh")), "a new file is fine\n");
}

TEST_F(SafeSave, RootSavingAPlayersFileLeavesItThePlayers) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    write(at("top.dat"), "old\n", 0640);
    ASSERT_EQ(chown(at("top.dat").c_str(), 65534, 65534), 0);
    EXPECT_TRUE(save(at("top.dat"), "new\n"));
    struct stat st {};
    ASSERT_EQ(stat(at("top.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(fileText(at("top.dat")), "new\n");
}
