// Copying the shipped korvane.config and auto into the player's folder: a
// copy is whole or not there at all, an empty file a failed copy left behind
// is filled in at the next start, and a file the player emptied stays theirs.
#include "core/Folders.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string shipped = "# shipped settings\nfullScreen=0\ndefVideoMode=3\n";

class ShippedCopy : public testing::Test {
  protected:
    void SetUp() override {
        alarm(60); // a wait on a FIFO ends the test
        fs::create_directories("share");
        fs::create_directories("player");
        write("share/korvane.config", shipped);
        ASSERT_EQ(chmod("share/korvane.config", 0444), 0); // as installed
    }
    void TearDown() override { alarm(0); }
    static void write(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
    }
    static bool copy() { return copyIfAbsent("share/korvane.config", "player/korvane.config"); }
    static std::string listed() { return fileText("player/.shipped-copies"); }
    static std::vector<std::string> playerFolder() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator("player"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    WorkDir work{"shipped"};
};

TEST_F(ShippedCopy, AMissingFileIsCopiedWritableAndNoted) {
    ASSERT_TRUE(copy());
    EXPECT_EQ(fileText("player/korvane.config"), shipped);
    struct stat st {};
    ASSERT_EQ(stat("player/korvane.config", &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u) << "the player's copy is theirs to change";
    EXPECT_EQ(listed(), "korvane.config\n");
    EXPECT_EQ(playerFolder(), (std::vector<std::string>{".shipped-copies", "korvane.config"}));

    // Once noted, a second file is noted beside it.
    write("share/auto", "hidecon\n");
    ASSERT_TRUE(copyIfAbsent("share/auto", "player/auto"));
    EXPECT_EQ(listed(), "korvane.config\nauto\n");
}

TEST_F(ShippedCopy, WhatIsThereStaysThePlayers) {
    struct Case {
        const char* name;
        void (*make)();
        std::string left; // the file's text afterwards ("" also for no plain file)
    } cases[] = {
        {"their own settings", [] { write("player/korvane.config", "fullScreen=1\n"); },
         "fullScreen=1\n"},
        {"emptied by the player after a copy",
         [] {
             write("player/korvane.config", "");
             write("player/.shipped-copies", "auto\nkorvane.config\n");
         },
         ""},
        {"a FIFO", [] { ASSERT_EQ(mkfifo("player/korvane.config", 0644), 0); }, ""},
        {"a folder", [] { fs::create_directory("player/korvane.config"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("player");
        fs::create_directory("player");
        c.make();
        const std::string listBefore = listed();
        EXPECT_TRUE(copy());
        EXPECT_EQ(fileText("player/korvane.config"), c.left);
        EXPECT_EQ(listed(), listBefore);
    }
    EXPECT_TRUE(fs::is_directory("player/korvane.config"));
}

// An empty file that no copy ever completed into (nothing noted): what a
// copy on a full disk used to leave. It is filled in.
TEST_F(ShippedCopy, AnEmptyLeftoverIsCopiedOver) {
    write("player/korvane.config", "");
    write("player/.shipped-copies", "auto\n");
    ASSERT_TRUE(copy());
    EXPECT_EQ(fileText("player/korvane.config"), shipped);
    EXPECT_EQ(listed(), "auto\nkorvane.config\n");
}

// A copy that cannot be written whole (the disk fills up: here the file size
// limit, which fails the write the same way) leaves nothing behind, so the
// next start copies again.
TEST_F(ShippedCopy, AFailedCopyLeavesNothing) {
    const std::string big = shipped + std::string(8000, '#') + "\n";
    write("share/big.config", big);
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        _exit(copyIfAbsent("share/big.config", "player/korvane.config") ? 1 : 0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: said it copied, 2: no limit";
    EXPECT_EQ(playerFolder(), std::vector<std::string>{}) << "no empty file, no temporary, no note";

    ASSERT_TRUE(copyIfAbsent("share/big.config", "player/korvane.config"));
    EXPECT_EQ(fileText("player/korvane.config"), big);
}

TEST_F(ShippedCopy, AMissingShippedFileCopiesNothing) {
    EXPECT_FALSE(copyIfAbsent("share/nothing", "player/auto"));
    EXPECT_EQ(playerFolder(), std::vector<std::string>{});
}

} // namespace
