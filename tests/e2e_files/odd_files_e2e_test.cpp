// The real game with odd things in place of the player's files: a FIFO, a
// folder, a link to another user's file, a hard link of it, a huge sparse
// file, an empty file left over, nothing at all; and odd folders on the way
// to what it writes: demos/ and screenshots/ as another user's links into
// folders, folders others may write into, sticky ones. Whatever it finds,
// the game starts, runs and ends as always, leaves the thing exactly as it
// was (or, where it has to, sets it aside or fills it in), and its log
// (stderr, for the log itself) names the file.
#include "support/Files.h"
#include "support/GameHarness.h"
#include "support/MessageBox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <set>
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

enum class Kind { fifo, folder, othersFile, othersHardLink, huge, empty, missing };

const char* kindName(Kind k) {
    switch (k) {
    case Kind::fifo:
        return "fifo";
    case Kind::folder:
        return "folder";
    case Kind::othersFile:
        return "link_to_another_users_file";
    case Kind::othersHardLink:
        return "hard_link_to_another_users_file";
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
    case Kind::othersHardLink:
        // Another name of another user's file: only root can make one here
        // (fs.protected_hardlinks), and only root can give a file away.
        if (geteuid() != 0) GTEST_SKIP() << "only root can hard-link another user's file";
        fs::remove(at);
        fs::create_directory(g.dir() / "theirs");
        theirs = g.dir() / "theirs" / "precious";
        g.writeFile("theirs/precious", "time -l -t from-their-file\n");
        ASSERT_EQ(chown(theirs.c_str(), nobodyUid, nogroupGid), 0);
        fs::create_hard_link(theirs, at);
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
    case Kind::othersFile:
    case Kind::othersHardLink: {
        if (kind == Kind::othersFile) {
            EXPECT_TRUE(fs::is_symlink(at));
            EXPECT_EQ(fs::read_symlink(at), theirs);
        } else {
            EXPECT_TRUE(unchanged(before, at)) << "the name is still the same file";
            EXPECT_EQ(fs::hard_link_count(at), 2u);
        }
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
                                                          Kind::othersFile, Kind::othersHardLink,
                                                          Kind::huge, Kind::empty, Kind::missing)),
                         caseName);

// ---- folders on the way -----------------------------------------------------

// A part every Debian machine has (a second user such as daemon): a skip for
// want of it is a failure under CI.
bool underCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// Who plays and who the other user is.
enum class Player { root, ordinary };

// What stands on the way to what the game writes. Every game records a demo
// and takes a screenshot, so each case shows its own refusal next to the
// writes that go on as ever.
enum class Way {
    demosTheirLink,       // demos: another user's link to their folder
    demosMyLinkToTheirs,  // demos: the player's link into another user's folder
    screenshotsTheirLink, // screenshots: another user's link to a folder of the player's
    screenshotsOpen,      // screenshots: the player's folder, writable by all, not sticky
    demosSticky,          // demos: writable by all but sticky: fine
    logHardLink,          // log.txt: another name of another user's file
};

const char* wayName(Way w) {
    switch (w) {
    case Way::demosTheirLink:
        return "demos_another_users_link_to_their_folder";
    case Way::demosMyLinkToTheirs:
        return "demos_own_link_into_another_users_folder";
    case Way::screenshotsTheirLink:
        return "screenshots_another_users_link_to_a_folder";
    case Way::screenshotsOpen:
        return "screenshots_writable_by_all_not_sticky";
    case Way::demosSticky:
        return "demos_writable_by_all_and_sticky";
    default:
        return "log_hard_link_to_another_users_file";
    }
}

// A folder's state and each of its entries', to see it untouched.
struct FolderSnapshot {
    Snapshot self;
    std::vector<std::pair<std::string, Snapshot>> entries;
};

FolderSnapshot snapFolder(const fs::path& dir) {
    FolderSnapshot s{snap(dir), {}};
    for (const auto& e : fs::directory_iterator(dir))
        s.entries.emplace_back(e.path().filename().string(), snap(e.path()));
    return s;
}

::testing::AssertionResult folderUnchanged(const FolderSnapshot& before, const fs::path& dir) {
    if (auto r = unchanged(before.self, dir); !r) return r;
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    if (names.size() != before.entries.size())
        return ::testing::AssertionFailure()
               << dir << " got " << names.size() << " entries, had " << before.entries.size();
    for (const auto& [name, was] : before.entries)
        if (auto r = unchanged(was, dir / name); !r) return r;
    return ::testing::AssertionSuccess();
}

class FoldersOnTheWay : public testing::TestWithParam<std::tuple<Way, Player>> {};

TEST_P(FoldersOnTheWay, NothingIsWrittenWhereTheRulesSayNo) {
    const Way way = std::get<0>(GetParam());
    const Player player = std::get<1>(GetParam());
    GameHarness g(std::string("way-") + wayName(way));
    const bool root = geteuid() == 0;
    // The player and the other user: as root nobody is the other; as an
    // ordinary user (nobody, when the tests run as root) daemon is.
    uid_t me = geteuid(), other = (uid_t)-1;
    gid_t myGroup = getegid(), otherGroup = (gid_t)-1;
    if (player == Player::root) {
        if (!root) GTEST_SKIP() << "the tests do not run as root";
        other = nobodyUid;
        otherGroup = nogroupGid;
    } else if (root) {
        const passwd* daemon = getpwnam("daemon");
        const char* lacking = daemon == nullptr                 ? "no user daemon for another user"
                              : !g.runAs(nobodyUid, nogroupGid) ? "cannot run the game as nobody"
                                                                : nullptr;
        if (lacking != nullptr) {
            if (underCi()) FAIL() << lacking;
            GTEST_SKIP() << lacking;
        }
        me = nobodyUid;
        myGroup = nogroupGid;
        other = daemon->pw_uid;
        otherGroup = daemon->pw_gid;
        for (const char* name : {"korvane.config", "auto"})
            ASSERT_EQ(chown((g.dir() / name).c_str(), me, myGroup), 0);
    }
    const bool needsOther = way != Way::screenshotsOpen && way != Way::demosSticky;
    if (needsOther && other == (uid_t)-1)
        GTEST_SKIP() << "only root can make another user's links, folders and files";
    auto give = [&](const fs::path& p, uid_t uid, gid_t gid) {
        if (root) {
            ASSERT_EQ(lchown(p.c_str(), uid, gid), 0) << p;
        }
    };
    // Their folder, with a file of theirs in it: both writable by anyone, so
    // that only the game's rules keep an ordinary player out.
    const fs::path theirs = g.dir() / "theirs";
    auto makeTheirFolder = [&] {
        fs::create_directory(theirs);
        g.writeFile("theirs/precious", "theirs\n");
        give(theirs / "precious", other, otherGroup);
        give(theirs, other, otherGroup);
        ASSERT_EQ(chmod((theirs / "precious").c_str(), 0666), 0);
        ASSERT_EQ(chmod(theirs.c_str(), 0777), 0);
    };
    fs::path watched; // what must stay exactly as it was
    switch (way) {
    case Way::demosTheirLink:
        makeTheirFolder();
        fs::create_directory_symlink(theirs, g.dir() / "demos");
        give(g.dir() / "demos", other, otherGroup);
        watched = theirs;
        break;
    case Way::demosMyLinkToTheirs:
        makeTheirFolder();
        fs::create_directory_symlink("theirs", g.dir() / "demos");
        give(g.dir() / "demos", me, myGroup);
        watched = theirs;
        break;
    case Way::screenshotsTheirLink:
        fs::create_directory(g.dir() / "mine");
        g.writeFile("mine/notes", "the player's\n");
        give(g.dir() / "mine/notes", me, myGroup);
        give(g.dir() / "mine", me, myGroup);
        fs::create_directory_symlink("mine", g.dir() / "screenshots");
        give(g.dir() / "screenshots", other, otherGroup);
        watched = g.dir() / "mine";
        break;
    case Way::screenshotsOpen:
        fs::create_directory(g.dir() / "screenshots");
        give(g.dir() / "screenshots", me, myGroup);
        ASSERT_EQ(chmod((g.dir() / "screenshots").c_str(), 0777), 0);
        watched = g.dir() / "screenshots";
        break;
    case Way::demosSticky:
        fs::create_directory(g.dir() / "demos");
        give(g.dir() / "demos", me, myGroup);
        ASSERT_EQ(chmod((g.dir() / "demos").c_str(), 01777), 0);
        break;
    case Way::logHardLink:
        makeTheirFolder();
        fs::create_hard_link(theirs / "precious", g.dir() / "log.txt");
        watched = theirs;
        break;
    }
    if (HasFatalFailure()) return;
    const FolderSnapshot before = watched.empty() ? FolderSnapshot{} : snapFolder(watched);

    g.writeFile("auto", "hidecon\ninvisible 1\nrecord probe\nstart\ndelay 1\nstoprecord\n"
                        "screenshot\ndelay 1\ntime -l -t done\nquit\n");
    if (root && player == Player::ordinary) give(g.dir() / "auto", me, myGroup);
    ASSERT_TRUE(g.start());
    if (way == Way::logHardLink) {
        ASSERT_TRUE(answerBox(g, "Logging problems", "Return")) << g.readFile("stderr.txt");
    }
    ASSERT_EQ(g.waitExit(120), 0) << g.log() << g.readFile("stderr.txt");

    if (!watched.empty()) {
        EXPECT_TRUE(folderUnchanged(before, watched));
    }
    const std::string log = g.log(), err = g.readFile("stderr.txt");
    const std::string recorded = "Demo probe recorded: ";
    const std::string notRecorded = "Demo probe: cannot write demos/probe.demo\n";
    auto screenshotsTaken = [&] {
        std::error_code ec;
        int n = 0;
        for (const auto& e : fs::directory_iterator(g.dir() / "screenshots", ec))
            n += e.path().extension() == ".png";
        return n;
    };
    switch (way) {
    case Way::demosTheirLink:
    case Way::demosMyLinkToTheirs: {
        EXPECT_TRUE(fs::is_symlink(g.dir() / "demos"));
        const std::string why = way == Way::demosTheirLink
                                    ? "it is a link of another user's"
                                    : "theirs is a folder of another user's"; // where it leads
        EXPECT_NE(log.find("Left demos as it is: " + why + "\n"), std::string::npos) << log;
        EXPECT_NE(log.find(notRecorded), std::string::npos) << log;
        EXPECT_EQ(screenshotsTaken(), 1) << "the screenshot goes on as ever";
        break;
    }
    case Way::screenshotsTheirLink:
    case Way::screenshotsOpen: {
        const std::string why = way == Way::screenshotsTheirLink
                                    ? "it is a link of another user's"
                                    : "screenshots is a folder other users can write into";
        EXPECT_NE(log.find("Left screenshots as it is: " + why + "\n"), std::string::npos) << log;
        EXPECT_NE(log.find(recorded), std::string::npos) << "the demo goes on as ever\n" << log;
        EXPECT_TRUE(fs::is_regular_file(g.dir() / "demos/probe.demo"));
        break;
    }
    case Way::demosSticky:
        EXPECT_NE(log.find(recorded), std::string::npos) << log;
        EXPECT_TRUE(fs::is_regular_file(g.dir() / "demos/probe.demo"));
        EXPECT_EQ(screenshotsTaken(), 1);
        EXPECT_EQ(log.find("Left "), std::string::npos) << log;
        break;
    case Way::logHardLink:
        EXPECT_EQ(fileText(theirs / "precious"), "theirs\n");
        EXPECT_NE(err.find("korvane: Left log.txt as it is: it is a link to a file of another "
                           "user\n"),
                  std::string::npos)
            << err;
        EXPECT_TRUE(fs::is_regular_file(g.dir() / "demos/probe.demo"));
        EXPECT_EQ(screenshotsTaken(), 1);
        break;
    }
    if (way != Way::logHardLink) {
        EXPECT_NE(log.find(" done\n"), std::string::npos) << log;
        EXPECT_NE(log.find("Normal Shutdown\n"), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, FoldersOnTheWay,
    testing::Combine(testing::Values(Way::demosTheirLink, Way::demosMyLinkToTheirs,
                                     Way::screenshotsTheirLink, Way::screenshotsOpen,
                                     Way::demosSticky, Way::logHardLink),
                     testing::Values(Player::root, Player::ordinary)),
    [](const testing::TestParamInfo<FoldersOnTheWay::ParamType>& info) {
        return std::string(wayName(std::get<0>(info.param))) +
               (std::get<1>(info.param) == Player::root ? "_as_root" : "_as_an_ordinary_user");
    });

} // namespace
