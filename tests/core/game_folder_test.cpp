// SPDX-License-Identifier: GPL-2.0-or-later
// Where the player's files go by the XDG base directory rules, which ignore a
// variable that is empty or not an absolute path, and where the game folder
// is: beside the executable or nowhere.
#include "core/Folders.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Checks how the player's folder follows from environment variables and where the game folder is
// looked for. The fixture's tests rewrite variables of the whole process, so the values of the
// names listed here are recorded before each test and put back by the same index afterwards. A
// test that changes another variable must add it to this list, or the change leaks into later
// tests. The last test stands outside the fixture and works with the current directory instead.
const char* const xdgNames[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                "XDG_STATE_HOME", "HOME"};

// Puts back the variables a test changed.
class XdgEnvironment : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : xdgNames) {
            const char* v = std::getenv(name);
            // The value is copied because a later setenv may invalidate the pointer getenv gave.
            // nullopt keeps an unset variable apart from an empty one, so each is restored as it
            // was.
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
        dir_ = makeTempDir("xdg");
    }
    void TearDown() override {
        for (size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i])
                setenv(xdgNames[i], saved_[i]->c_str(), 1);
            else
                unsetenv(xdgNames[i]);
        }
        removeTree(dir_);
    }
    // nullopt removes the variable, while "" leaves it set but empty; the cases below need both.
    static void set(const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    std::vector<std::optional<std::string>> saved_;
    fs::path dir_;
};

// Looks the home up in the account database by user id, so the answer does not depend on the HOME
// a test has just changed. Without an entry it is empty.
std::string accountHome() {
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

} // namespace

TEST_F(XdgEnvironment, DataHomeIsAnAbsoluteXdgDataHomeElseUnderHome) {
    const std::string home = (dir_ / "home").string();
    struct Case {
        const char* what;
        std::optional<std::string> data, home;
        std::string expected; // "@" stands for the account's home + /.local/share
    };
    // The home folder named here is never created, so these results rest on the text of the
    // variables alone.
    const Case cases[] = {
        {"absolute", "/srv/xdg", home, "/srv/xdg"},
        {"unset", std::nullopt, home, home + "/.local/share"},
        {"empty", "", home, home + "/.local/share"},
        {"relative", "xdg/data", home, home + "/.local/share"},
        {"dot", ".", home, home + "/.local/share"},
        {"home with a slash", std::nullopt, home + "/", home + "/.local/share"},
        {"no HOME", "", std::nullopt, "@"},
        {"empty HOME", std::nullopt, "", "@"},
        {"relative HOME", std::nullopt, "home", "@"},
    };
    // Each case sets or unsets both variables, so nothing carries over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set("XDG_DATA_HOME", c.data);
        set("HOME", c.home);
        std::string expected = c.expected;
        // An account home of "/home/a" gives "/home/a/.local/share", and "/" gives "/.local/share"
        // with no doubled slash. An empty or relative one gives "". The empty check comes first
        // because [0] and back() need a character to read.
        if (expected == "@")
            expected = accountHome().empty() || accountHome()[0] != '/'
                           ? ""
                           : (accountHome().back() == '/' ? accountHome() : accountHome() + "/") +
                                 ".local/share";
        EXPECT_EQ(xdgDataHome(), expected);
    }
}

TEST_F(XdgEnvironment, InvalidXdgVariablesAreDroppedValidOnesKept) {
    setenv("XDG_DATA_HOME", "", 1);
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    setenv("XDG_CACHE_HOME", "/abs/cache", 1);
    setenv("XDG_STATE_HOME", "./state", 1);
    setenv("HOME", "relative-home", 1);
    ignoreInvalidXdgFolders();
    EXPECT_EQ(std::getenv("XDG_DATA_HOME"), nullptr);
    EXPECT_EQ(std::getenv("XDG_CONFIG_HOME"), nullptr);
    ASSERT_NE(std::getenv("XDG_CACHE_HOME"), nullptr);
    EXPECT_STREQ(std::getenv("XDG_CACHE_HOME"), "/abs/cache");
    EXPECT_EQ(std::getenv("XDG_STATE_HOME"), nullptr);
    EXPECT_STREQ(std::getenv("HOME"), "relative-home") << "HOME is not the rules' to drop";
}

TEST_F(XdgEnvironment, PlayerHomeIsMadePrivateWithItsMissingParents) {
    const fs::path data = dir_ / "deep" / "data";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    EXPECT_EQ(playerHome("korvane"), (data / "korvane").string() + "/");
    // None of these three existed before the call, so each mode shows what playerHome made. The
    // mask drops the file type bits that st_mode also carries.
    for (const fs::path& made : {dir_ / "deep", data, data / "korvane"}) {
        struct stat st {};
        ASSERT_EQ(stat(made.c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }
    // Found again, as it is.
    EXPECT_EQ(playerHome("korvane"), (data / "korvane").string() + "/");
}

TEST_F(XdgEnvironment, NoPlayerHomeWhereAFileStandsInTheWay) {
    // The temporary stream closes at the end of the statement, so the file is complete before
    // playerHome runs. Here it blocks the parent folder.
    std::ofstream(dir_ / "data") << "a file, not a folder\n";
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    EXPECT_EQ(playerHome("korvane"), "");
    std::ofstream(dir_ / "korvane") << "likewise\n";
    // Now the parent is a real folder and only the last part of the path is taken by a file.
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    EXPECT_EQ(playerHome("korvane"), "");
}

// The test program's own folder has no data/ beside it: no game folder,
// whatever the working directory holds.
TEST(GameFolder, OnlyTheExecutablesFolderCounts) {
    WorkDir work("game-folder-cwd");
    // A relative path, so this decoy lands in the working directory, where a search starting there
    // would find it.
    fs::create_directory("data");
    EXPECT_EQ(gameFolderOfExecutable(), "");
    EXPECT_FALSE(enterGameFolder());
    // current_path gives a path with links resolved, so the expected one is made canonical too;
    // otherwise a temporary folder reached through a link would compare unequal.
    EXPECT_EQ(fs::current_path(), fs::canonical(work.path())) << "the working directory stays";
}
