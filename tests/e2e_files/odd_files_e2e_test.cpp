// The real game with odd things in place of the player's files: a FIFO, a
// folder, a link to another user's file, a huge sparse file, an empty file
// left over, nothing at all. Whatever it finds, the game starts, runs and ends as always,
// leaves the thing exactly as it was (or, where it has to, sets it aside or
// fills it in), and its log (stderr, for the log itself) names the file.
#include "support/Files.h"
#include "support/GameHarness.h"
#include "support/MessageBox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr uid_t nobodyUid = 65534;
constexpr gid_t nogroupGid = 65534;
constexpr long long hugeSize = 1LL << 30; // the 1 GB of the report
constexpr size_t tableBytes = 2860;

enum class Kind { fifo, folder, othersFile, huge, empty, missing };

const char* kindName(Kind k) {
    switch (k) {
    case Kind::fifo:
        return "fifo";
    case Kind::folder:
        return "folder";
    case Kind::othersFile:
        return "link_to_another_users_file";
    case Kind::huge:
        return "huge_sparse_file";
    case Kind::missing:
        return "missing";
    default:
        return "empty_leftover";
    }
}

const char* const playerFiles[] = {"korvane.config", "log.txt", "top.dat", "auto", "history.txt"};

struct Snapshot {
    struct stat st {};
    bool there = false;
};

Snapshot snap(const fs::path& p, bool follow = false) {
    Snapshot s;
    s.there = (follow ? stat(p.c_str(), &s.st) : lstat(p.c_str(), &s.st)) == 0;
    return s;
}

// The same thing as before: kind, inode, size, modification time, owner.
::testing::AssertionResult unchanged(const Snapshot& before, const fs::path& p,
                                     bool follow = false) {
    const Snapshot after = snap(p, follow);
    if (!after.there) return ::testing::AssertionFailure() << p << " is gone";
    const struct stat &a = before.st, &b = after.st;
    if ((a.st_mode & S_IFMT) != (b.st_mode & S_IFMT))
        return ::testing::AssertionFailure() << p << " changed its kind";
    if (a.st_ino != b.st_ino) return ::testing::AssertionFailure() << p << " was replaced";
    if (a.st_size != b.st_size)
        return ::testing::AssertionFailure() << p << ": " << a.st_size << " -> " << b.st_size;
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec || a.st_mtim.tv_nsec != b.st_mtim.tv_nsec)
        return ::testing::AssertionFailure() << p << " was written";
    if (a.st_uid != b.st_uid) return ::testing::AssertionFailure() << p << " changed its owner";
    if (b.st_blocks > a.st_blocks + 8)
        return ::testing::AssertionFailure() << p << " took up disk: " << b.st_blocks << " blocks";
    return ::testing::AssertionSuccess();
}

class SpecialFiles : public testing::TestWithParam<std::tuple<const char*, Kind>> {};

TEST_P(SpecialFiles, GameStartsAndLeavesTheFileAsItWas) {
    const std::string name = std::get<0>(GetParam());
    const Kind kind = std::get<1>(GetParam());
    GameHarness g(std::string("special-") + name + "-" + kindName(kind));
    const fs::path at = g.dir() / name;
    const bool isLog = name == "log.txt", isAuto = name == "auto";
    // A start-up batch that says the game is up (unless auto is the file).
    if (!isAuto) g.writeFile("auto", "time -l -t started\n");
    // Into a game for the typing: there only the open console reads keys, so
    // none is lost to the menus; the balls leave the player alone.
    const bool types = name == "history.txt";
    if (types) g.writeFile("auto", "time -l -t started\nlive 1\ninvisible 1\nstart\n");

    // The thing in the file's place.
    fs::path theirs;
    switch (kind) {
    case Kind::fifo:
        ASSERT_TRUE(!fs::exists(at) || fs::remove(at));
        ASSERT_EQ(mkfifo(at.c_str(), 0644), 0);
        break;
    case Kind::folder:
        fs::remove(at);
        fs::create_directory(at);
        g.writeFile(name + "/inside", "a file in the folder\n");
        break;
    case Kind::othersFile:
        fs::remove(at);
        if (geteuid() == 0) {
            // Root runs the game in a folder where another user has left a link.
            fs::create_directory(g.dir() / "theirs");
            theirs = g.dir() / "theirs" / "precious";
            g.writeFile("theirs/precious", "time -l -t from-their-file\n");
            ASSERT_EQ(chown(theirs.c_str(), nobodyUid, nogroupGid), 0);
        } else {
            // An ordinary user: a file of root's stands for another user's.
            theirs = "/etc/passwd";
        }
        fs::create_symlink(theirs, at);
        break;
    case Kind::huge:
        g.writeFile(name, "");
        fs::resize_file(at, (uintmax_t)hugeSize);
        break;
    case Kind::empty:
        g.writeFile(name, "");
        break;
    case Kind::missing:
        g.removeFile(name);
        break;
    }
    const Snapshot before = snap(at);
    const Snapshot theirsBefore = theirs.empty() ? Snapshot{} : snap(theirs);
    const std::string theirText = theirs.empty() ? "" : fileText(theirs);

    ASSERT_TRUE(g.start());
    const bool logRefused =
        isLog && kind != Kind::huge && kind != Kind::empty && kind != Kind::missing;
    // The log that cannot be opened is said in its box, as it always was.
    if (logRefused) {
        ASSERT_TRUE(answerBox(g, "Logging problems", "Return")) << g.readFile("stderr.txt");
    }
    ASSERT_TRUE(g.waitForWindow()) << g.log() << g.readFile("stderr.txt");
    if (!isLog && !isAuto)
        ASSERT_TRUE(g.waitForLog(" started\n", 60)) << g.log();
    else
        ASSERT_TRUE(g.waitForMenu({}, 60));
    if (types) {
        // Something typed: the history would be saved at exit, were it ours.
        ASSERT_TRUE(g.waitForScreen(
            [&](const Image& im) { return g.gameShown(im) && g.consoleOpen(im); }, 60));
        g.typeLine("time -l -t typed");
        ASSERT_TRUE(g.waitForLog(" typed\n", 60)) << g.log();
    }
    g.terminate();
    EXPECT_EQ(g.waitExit(60), 0) << g.log() << g.readFile("stderr.txt");

    const std::string log = g.log(), err = g.readFile("stderr.txt");
    if (!logRefused) {
        EXPECT_EQ(log.rfind("Korvane Ver: 1.01, ", 0), 0u) << log;
        EXPECT_NE(log.find("Normal Shutdown\n"), std::string::npos) << log;
    }
    for (const auto& e : fs::recursive_directory_iterator(g.dir())) {
        if (e.is_symlink()) continue;
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    }

    const std::string left = "Left " + name + " as it is: ";
    switch (kind) {
    case Kind::fifo:
    case Kind::folder: {
        EXPECT_TRUE(unchanged(before, at));
        if (kind == Kind::folder) {
            EXPECT_EQ(g.readFile(name + "/inside"), "a file in the folder\n");
        }
        const std::string why =
            left + (kind == Kind::fifo ? "it is a FIFO" : "it is a folder") + ", not a file\n";
        if (isLog)
            EXPECT_NE(err.find("korvane: " + why), std::string::npos) << err;
        else
            EXPECT_NE(log.find(why), std::string::npos) << log;
        break;
    }
    case Kind::othersFile: {
        EXPECT_TRUE(fs::is_symlink(at));
        EXPECT_EQ(fs::read_symlink(at), theirs);
        EXPECT_TRUE(unchanged(theirsBefore, theirs));
        EXPECT_EQ(fileText(theirs), theirText);
        if (isAuto) {
            // Only read, never written: a batch may be anyone's.
            if (geteuid() == 0) {
                EXPECT_NE(log.find(" from-their-file\n"), std::string::npos) << log;
            }
            break;
        }
        const std::string why = left + "it is a link to a file of another user\n";
        if (isLog)
            EXPECT_NE(err.find("korvane: " + why), std::string::npos) << err;
        else
            EXPECT_NE(log.find(why), std::string::npos) << log;
        break;
    }
    case Kind::huge:
        if (isLog) {
            // The log is made anew at every start, whatever was there.
            EXPECT_LT(fs::file_size(at), 10000u);
        } else if (name == "top.dat") {
            EXPECT_TRUE(unchanged(before, g.dir() / "top.dat.bad"));
            EXPECT_GE(fs::file_size(at), tableBytes) << "a fresh table saved";
            EXPECT_NE(log.find("top.dat is no score table (1073741824 bytes): renamed to "
                               "top.dat.bad, a new table starts\n"),
                      std::string::npos)
                << log;
        } else {
            EXPECT_TRUE(unchanged(before, at));
            EXPECT_NE(log.find(left + "1073741824 bytes, more than such a file can be\n"),
                      std::string::npos)
                << log;
        }
        break;
    case Kind::empty:
        // Nothing wrong with it: an empty table is filled in, the rest stay empty.
        if (isLog)
            EXPECT_EQ(log.rfind("Korvane Ver: 1.01, ", 0), 0u);
        else if (name == "top.dat")
            EXPECT_GE(fs::file_size(at), tableBytes);
        else if (name == "history.txt")
            EXPECT_EQ(g.readFile(name), "time -l -t typed\n") << "an empty history is ours";
        else
            EXPECT_EQ(g.readFile(name), "") << name;
        break;
    case Kind::missing:
        // The settings come from the shipped file (a window of 1024 x 768),
        // and the game ends by saving them whole; the others are made as
        // they are needed. A missing auto is no batch.
        if (name == "korvane.config") {
            EXPECT_EQ(g.readFile(name),
                      fileText(fs::path(KORVANE_SOURCE_DIR) / "config" / "korvane.config"));
            EXPECT_EQ(g.windowWidth(), 1024);
            EXPECT_EQ(g.windowHeight(), 768);
        } else if (name == "top.dat") {
            EXPECT_GE(fs::file_size(at), tableBytes);
        } else if (name == "history.txt") {
            EXPECT_EQ(g.readFile(name), "time -l -t typed\n");
        } else if (isAuto) {
            EXPECT_FALSE(g.fileExists(name));
        }
        break;
    }
}

std::string caseName(const testing::TestParamInfo<SpecialFiles::ParamType>& info) {
    std::string n = std::string(std::get<0>(info.param)) + "_" + kindName(std::get<1>(info.param));
    for (char& c : n)
        if (c == '.') c = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(PlayerFiles, SpecialFiles,
                         testing::Combine(testing::ValuesIn(playerFiles),
                                          testing::Values(Kind::fifo, Kind::folder,
                                                          Kind::othersFile, Kind::huge, Kind::empty,
                                                          Kind::missing)),
                         caseName);

} // namespace
