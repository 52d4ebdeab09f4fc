// The installed game's first start copies the shipped korvane.config and auto
// into the player's folder. On a full disk nothing half-made is left, so a
// later start copies them whole (over the empty settings file the first run
// saved at exit, as a run without settings does); an empty file an old failed copy left
// behind is filled in; a file the player emptied is theirs.
#include "support/Files.h"
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string share = "usr/share/games/korvane/";
const std::string exe = "usr/games/korvane";

std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A tree installed with DESTDIR for the prefix /usr, and a home for the player.
class ShippedCopies : public testing::Test {
  protected:
    void SetUp() override {
        top_ = makeTempDir("shipped");
        stage_ = top_ / "stage";
        home_ = top_ / "home";
        player_ = home_ / ".local/share/korvane";
        fs::create_directories(home_);
        const std::string cmd = "DESTDIR=" + quote(stage_.string()) + " " +
                                quote(KORVANE_CMAKE_COMMAND) + " --install " +
                                quote(KORVANE_BINARY_DIR) + " --prefix /usr >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    void TearDown() override {
        if (mounted_ && std::system(("umount " + quote(home_.string())).c_str()) != 0)
            ADD_FAILURE() << "could not unmount " << home_;
        if (!HasFailure()) {
            std::error_code ec;
            fs::remove_all(top_, ec);
        } else {
            std::fprintf(stderr, "kept: %s\n", top_.c_str());
        }
    }
    void installedGame(GameHarness& g) const {
        g.setProgram((stage_ / exe).string(), {}, "/");
        g.setEnv("HOME=" + home_.string());
        g.unsetEnv("XDG_DATA_HOME");
    }
    // Starts the installed game, waits for its window, ends it; the window's size.
    void run(const std::string& name, int& width, int& height, std::string& err) const {
        GameHarness g(name);
        installedGame(g);
        ASSERT_TRUE(g.start());
        ASSERT_TRUE(g.waitForWindow()) << g.readFile("stderr.txt");
        ASSERT_TRUE(g.windowSize(width, height));
        g.terminate();
        EXPECT_EQ(g.waitExit(60), 0) << g.readFile("stderr.txt");
        err = g.readFile("stderr.txt");
    }
    std::string shipped(const std::string& name) const { return fileText(stage_ / share / name); }
    std::string mine(const std::string& name) const { return fileText(player_ / name); }

    fs::path top_, stage_, home_, player_;
    bool mounted_ = false;
};

TEST_F(ShippedCopies, AFirstStartOnAFullDiskLeavesNothingAndTheNextCopiesWhole) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system and fill it";
    const std::string mount =
        "mount -t tmpfs -o size=256k,mode=0755 tmpfs " + quote(home_.string()) + " 2>/dev/null";
    if (std::system(mount.c_str()) != 0)
        GTEST_SKIP() << "a tmpfs cannot be mounted here (no CAP_SYS_ADMIN in this container?)";
    mounted_ = true;
    fs::create_directories(player_);
    ASSERT_EQ(chmod(player_.c_str(), 0700), 0);
    // Full: a filler takes every byte there is.
    {
        const int fd = open((home_ / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        EXPECT_EQ(errno, ENOSPC);
        close(fd);
    }

    int width = 0, height = 0;
    std::string err;
    ASSERT_NO_FATAL_FAILURE(run("shipped-full", width, height, err));
    EXPECT_NE(err.find("cannot copy"), std::string::npos) << err;
    for (const char* name : {"auto", "korvane.config.tmp", "auto.tmp"})
        EXPECT_FALSE(fs::exists(player_ / name)) << name << " left by the failed copy";
    // A run without settings saves none at exit: an empty file, which costs
    // no space. Nothing more of the copy is there.
    EXPECT_TRUE(!fs::exists(player_ / "korvane.config") ||
                fs::file_size(player_ / "korvane.config") == 0);

    // Space again: the next start has the shipped window, 1024 x 768.
    fs::remove(home_ / "filler");
    ASSERT_NO_FATAL_FAILURE(run("shipped-freed", width, height, err));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    EXPECT_EQ(mine("korvane.config"), shipped("korvane.config"));
    EXPECT_EQ(mine("auto"), shipped("auto"));
}

TEST_F(ShippedCopies, EmptyLeftoversAreFilledInAndWhatThePlayerEmptiedStays) {
    // What an earlier version's failed copy left: two empty files, nothing noted.
    fs::create_directories(player_);
    std::ofstream(player_ / "korvane.config").close();
    std::ofstream(player_ / "auto").close();
    int width = 0, height = 0;
    std::string err;
    ASSERT_NO_FATAL_FAILURE(run("shipped-leftovers", width, height, err));
    EXPECT_EQ(width, 1024) << "the shipped windowed mode, not the built-in full screen";
    EXPECT_EQ(height, 768);
    EXPECT_EQ(mine("korvane.config"), shipped("korvane.config"));
    EXPECT_EQ(mine("auto"), shipped("auto"));
    for (const char* name : {"korvane.config", "auto"})
        EXPECT_NE(err.find((player_ / name).string() +
                           " is empty, left by a copy that failed: copying it again"),
                  std::string::npos)
            << err;

    // The player empties auto: from now on there is no start-up batch.
    std::ofstream(player_ / "auto", std::ios::trunc).close();
    const std::string config = mine("korvane.config");
    ASSERT_NO_FATAL_FAILURE(run("shipped-emptied", width, height, err));
    EXPECT_EQ(mine("auto"), "");
    EXPECT_EQ(err.find("is empty"), std::string::npos) << err;
    EXPECT_EQ(width, 1024);
}

} // namespace
