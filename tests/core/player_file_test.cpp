// Opening a player's file: whatever stands at its name (a FIFO, a folder, a
// device, a socket, a huge file, links of all kinds), the open returns at
// once, takes only what it may, leaves everything else exactly as it was and
// says why in one line.
#include "core/PlayerFile.h"

#include "AsOrdinaryUser.h"
#include "core/Config.h"
#include "core/SafeSave.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uid_t nobodyUid = 65534;
constexpr gid_t nogroupGid = 65534;
using R = PlayerFileRefusal;
using U = PlayerFileUse;

const char* refusalName(R r) {
    switch (r) {
    case R::none:
        return "opened";
    case R::absent:
        return "absent";
    case R::notAFile:
        return "notAFile";
    case R::othersLink:
        return "othersLink";
    case R::othersFile:
        return "othersFile";
    case R::othersFolder:
        return "othersFolder";
    case R::openFolder:
        return "openFolder";
    case R::tooLarge:
        return "tooLarge";
    default:
        return "failed";
    }
}

class PlayerFileTest : public testing::Test {
  protected:
    void SetUp() override {
        // A wait on a FIFO would hang here; the alarm ends the test instead.
        alarm(60);
        ASSERT_TRUE(openLog("log.txt"));
    }
    void TearDown() override {
        closeLog();
        alarm(0);
    }
    static void write(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
    }
    // The lines the log got after its header.
    static std::string logged() {
        const std::string log = fileText("log.txt");
        return log.substr(log.find('\n') + 1);
    }
    // A file of another user's: made and given away as root; otherwise a
    // file root owns that everyone can read.
    static std::string othersFile() {
        if (geteuid() != 0) return "/etc/passwd";
        write("theirs", "another user's\n");
        EXPECT_EQ(chown("theirs", nobodyUid, nogroupGid), 0);
        return (fs::current_path() / "theirs").string();
    }
    WorkDir work{"playerfile"};
};

// Everything at the name and what each use makes of it: nothing blocks, and
// nothing refused is changed.
TEST_F(PlayerFileTest, EachKindOfThingAtTheNameForEachUse) {
    write("plain", "a few bytes\n");
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    fs::create_directory("folder");
    write("large", "");
    fs::resize_file("large", (1u << 20) + 1); // sparse: no disk, all size
    fs::create_symlink("plain", "link-to-plain");
    fs::create_symlink("/dev/null", "link-to-device");
    fs::create_symlink(othersFile(), "link-to-theirs");
    fs::create_symlink("loop-b", "loop-a");
    fs::create_symlink("loop-a", "loop-b");
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", "socket");
    ASSERT_EQ(bind(sock, (sockaddr*)&addr, sizeof addr), 0);
    const std::string passwdBefore = fileText("link-to-theirs");

    struct Case {
        const char* name;
        R read, readToSave, write, append;
    } cases[] = {
        {"missing", R::absent, R::absent, R::none, R::none},
        {"plain", R::none, R::none, R::none, R::none},
        {"fifo", R::notAFile, R::notAFile, R::notAFile, R::notAFile},
        {"folder", R::notAFile, R::notAFile, R::notAFile, R::notAFile},
        {"socket", R::notAFile, R::notAFile, R::notAFile, R::notAFile},
        {"large", R::tooLarge, R::tooLarge, R::tooLarge, R::tooLarge},
        {"link-to-plain", R::none, R::none, R::none, R::none},
        {"link-to-device", R::notAFile, R::notAFile, R::notAFile, R::notAFile},
        // Reading another user's file through a link is harmless; writing is not.
        {"link-to-theirs", R::none, R::othersFile, R::othersFile, R::othersFile},
        {"loop-a", R::failed, R::failed, R::failed, R::failed},
    };
    for (const Case& c : cases) {
        for (const auto& [use, want] :
             {std::pair{U::read, c.read}, std::pair{U::readToSave, c.readToSave},
              std::pair{U::write, c.write}, std::pair{U::append, c.append}}) {
            SCOPED_TRACE(std::string(c.name) + " for use " + std::to_string((int)use));
            PlayerFile f = openPlayerFile(c.name, use, 1 << 20);
            EXPECT_STREQ(refusalName(f.refusal), refusalName(want));
            EXPECT_EQ(f.opened(), want == R::none);
            if (f.opened()) {
                EXPECT_EQ(fcntl(f.fd, F_GETFL) & O_NONBLOCK, 0) << "blocking again once opened";
                EXPECT_NE(fcntl(f.fd, F_GETFD) & FD_CLOEXEC, 0);
                close(f.fd);
            }
        }
        if (std::string(c.name) == "missing") fs::remove("missing");
    }
    close(sock);
    // Untouched: the plain file was emptied only by the one write use.
    EXPECT_TRUE(fs::is_fifo("fifo"));
    EXPECT_TRUE(fs::is_directory("folder") && fs::is_empty("folder"));
    EXPECT_EQ(fs::file_size("large"), (1u << 20) + 1);
    struct stat st {};
    ASSERT_EQ(stat("large", &st), 0);
    EXPECT_LT(st.st_blocks, 64) << "still sparse";
    EXPECT_TRUE(fs::is_symlink("link-to-theirs"));
    EXPECT_EQ(fileText("link-to-theirs"), passwdBefore);
}

TEST_F(PlayerFileTest, EachRefusalIsOneLineNamingTheFileAndWhy) {
    ASSERT_EQ(mkfifo("top.dat", 0644), 0);
    fs::create_directory("korvane.config");
    write("auto", "");
    fs::resize_file("auto", 5'000'000'000LL);
    fs::create_symlink(othersFile(), "history.txt");
    EXPECT_FALSE(openPlayerFile("top.dat", U::readToSave, 5720).opened());
    EXPECT_FALSE(openPlayerFile("korvane.config", U::readToSave, 1 << 20).opened());
    EXPECT_FALSE(openPlayerFile("auto", U::read, 1 << 20).opened());
    EXPECT_FALSE(openPlayerFile("history.txt", U::readToSave, 8192).opened());
    EXPECT_FALSE(openPlayerFile("missing", U::read, 1 << 20).opened());
    EXPECT_FALSE(openPlayerFile("top.dat", U::read, 5720, PlayerFileReport::quiet).opened());
    EXPECT_EQ(logged(), "Left top.dat as it is: it is a FIFO, not a file\n"
                        "Left korvane.config as it is: it is a folder, not a file\n"
                        "Left auto as it is: 5000000000 bytes, more than such a file can be\n"
                        "Left history.txt as it is: it is a link to a file of another user\n")
        << "nothing for a missing file, nothing when asked to keep quiet";
}

// The log itself says so on stderr.
TEST_F(PlayerFileTest, TheLogsOwnRefusalGoesToStderr) {
    ASSERT_EQ(mkfifo("other.txt", 0644), 0);
    testing::internal::CaptureStderr();
    std::FILE* f = openPlayerStream("other.txt", U::write, noSizeLimit, PlayerFileReport::onStderr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(err, "korvane: Left other.txt as it is: it is a FIFO, not a file\n");
    EXPECT_EQ(logged(), "");
}

// A FIFO that somebody reads is still no file: nothing is written into it.
TEST_F(PlayerFileTest, AFifoWithAReaderIsNotWrittenTo) {
    ASSERT_EQ(mkfifo("log.fifo", 0644), 0);
    const int reader = open("log.fifo", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    PlayerFile f = openPlayerFile("log.fifo", U::write, noSizeLimit);
    EXPECT_FALSE(f.opened());
    EXPECT_EQ(f.refusal, R::notAFile);
    char byte;
    EXPECT_EQ(read(reader, &byte, 1), 0) << "nothing came through";
    close(reader);
}

TEST_F(PlayerFileTest, WritingEmptiesOnlyWhatItTakesAndMakesWhatIsMissing) {
    write("log.txt.old", "old log\n");
    PlayerFile f = openPlayerFile("log.txt.old", U::write, noSizeLimit);
    ASSERT_TRUE(f.opened());
    close(f.fd);
    EXPECT_EQ(fileText("log.txt.old"), "");

    // Through a link of the user's own to a file not there yet: made where it points.
    fs::create_directory("mine");
    fs::create_symlink("mine/new.txt", "new.txt");
    std::FILE* s = openPlayerStream("new.txt", U::append, noSizeLimit);
    ASSERT_NE(s, nullptr);
    std::fputs("first\n", s);
    std::fclose(s);
    s = openPlayerStream("new.txt", U::append, noSizeLimit);
    ASSERT_NE(s, nullptr);
    std::fputs("second\n", s);
    std::fclose(s);
    EXPECT_TRUE(fs::is_symlink("new.txt"));
    EXPECT_EQ(fileText("mine/new.txt"), "first\nsecond\n");

    // Where the folder is not there, nothing is made and the reason is said.
    PlayerFile lost = openPlayerFile("nowhere/file", U::write, noSizeLimit);
    EXPECT_EQ(lost.refusal, R::failed);
    EXPECT_EQ(lost.error, ENOENT);
    EXPECT_NE(logged().find("Couldn't open nowhere/file: No such file or directory\n"),
              std::string::npos)
        << logged();
}

// Root running the game in a player's folder: the player's links are not
// followed for writing, wherever they lead (root's own files included), and
// the files they lead to stay as they were.
TEST_F(PlayerFileTest, LinksOfAnotherUserAreNotFollowedForWriting) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a link that belongs to another user";
    write("roots", "root's own\n");
    fs::create_symlink("roots", "log.txt.link");
    fs::create_symlink("gone", "dangling");
    for (const char* link : {"log.txt.link", "dangling"})
        ASSERT_EQ(lchown(link, nobodyUid, nogroupGid), 0);
    for (U use : {U::readToSave, U::write, U::append}) {
        SCOPED_TRACE((int)use);
        EXPECT_EQ(openPlayerFile("log.txt.link", use, noSizeLimit).refusal, R::othersLink);
        EXPECT_EQ(openPlayerFile("dangling", use, noSizeLimit).refusal, R::othersLink);
    }
    EXPECT_TRUE(openPlayerFile("log.txt.link", U::read, noSizeLimit).opened());
    EXPECT_EQ(fileText("roots"), "root's own\n");
    EXPECT_FALSE(fs::exists("gone"));
    EXPECT_NE(logged().find("Left log.txt.link as it is: it is a link of another user's\n"),
              std::string::npos)
        << logged();

    // The safe save keeps to the same rule.
    errno = 0;
    EXPECT_FALSE(saveFileSafely("log.txt.link", "x", 1));
    EXPECT_EQ(errno, EPERM);
    EXPECT_FALSE(saveFileSafely("dangling", "x", 1));
    EXPECT_EQ(fileText("roots"), "root's own\n");
    EXPECT_FALSE(fs::exists("gone"));
}

TEST_F(PlayerFileTest, ASaveThroughALinkToAnotherUsersFileIsRefused) {
    const std::string theirs = othersFile();
    const std::string before = fileText(theirs);
    fs::create_symlink(theirs, "top.dat");
    errno = 0;
    EXPECT_FALSE(saveFileSafely("top.dat", "new\n", 4));
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(fileText(theirs), before);
    EXPECT_TRUE(fs::is_symlink("top.dat"));
    EXPECT_FALSE(fs::exists(theirs + ".tmp"));
}

// ---- every part of the way ---------------------------------------------------

// A part every Debian machine has (a second user such as daemon): a skip for
// want of it is a failure under CI.
bool underCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// The player running the game and another user, for a table of ways to a
// file. `other` is -1 when no other user's things can be made (the tests run
// as an ordinary user); `rootsLinks`: root's links can be made.
struct Users {
    uid_t me;
    gid_t myGroup;
    uid_t other;
    gid_t otherGroup;
    bool rootsLinks;
    bool haveOther() const { return other != (uid_t)-1; }
};

// A thing of the way, made in the working folder and given to `owner`.
void own(const char* name, uid_t owner, gid_t group) {
    if (geteuid() != 0) return;
    ASSERT_EQ(lchown(name, owner, group), 0) << name;
}

void folder(const char* name, mode_t mode, uid_t owner, gid_t group, bool withFile = true) {
    ASSERT_TRUE(fs::create_directory(name)) << name;
    if (withFile) {
        const std::string file = std::string(name) + "/file";
        std::ofstream(file, std::ios::binary) << "what " << name << " holds\n";
        own(file.c_str(), owner, group);
    }
    own(name, owner, group);
    ASSERT_EQ(chmod(name, mode), 0) << name; // after chown, which drops the sticky bit
}

void link(const char* target, const char* name, uid_t owner, gid_t group) {
    fs::create_symlink(target, name);
    own(name, owner, group);
}

// The ways: links to folders next to links to files, folders of another user,
// folders others may write into, sticky ones, hard links.
void makeWays(const Users& u) {
    folder("open", 0777, u.me, u.myGroup);
    folder("sticky", 01777, u.me, u.myGroup);
    folder("target", 0755, u.me, u.myGroup);
    link("target", "my-link", u.me, u.myGroup);
    std::ofstream("my-file") << "the player's own\n";
    own("my-file", u.me, u.myGroup);
    fs::create_hard_link("my-file", "hard-mine");
    if (u.rootsLinks) link("target", "roots-link", 0, 0);
    if (!u.haveOther()) return;
    folder("theirs", 0755, u.other, u.otherGroup);
    folder("their-sticky", 01777, u.other, u.otherGroup);
    folder("their-group", 0775, u.me, u.otherGroup);
    folder("into", 0755, u.me, u.myGroup);
    link("into", "their-link", u.other, u.otherGroup);
    link("theirs", "my-link-to-theirs", u.me, u.myGroup);
    link("theirs/new", "to-their-folder", u.me, u.myGroup);
    std::ofstream("their-file") << "another user's\n";
    own("their-file", u.other, u.otherGroup);
    fs::create_hard_link("their-file", "hard-theirs");
}

// What a way needs made besides the player's own things.
enum class Needs { nothing, otherUser, rootsLink };

struct Way {
    const char* path;
    R refusal;       // for each use that writes, and for the safe save
    const char* why; // after "as it is: ", for a refusal
    bool readable;   // opened for reading: today's rule, which follows anything
    Needs needs;
};

const Way ways[] = {
    {"open/file", R::openFolder, "open is a folder other users can write into", true,
     Needs::nothing},
    {"sticky/file", R::none, "", true, Needs::nothing},
    {"my-link/file", R::none, "", true, Needs::nothing},
    {"hard-mine", R::none, "", true, Needs::nothing},
    {"roots-link/file", R::none, "", true, Needs::rootsLink},
    {"their-link/file", R::othersLink, "their-link is a link of another user's", true,
     Needs::otherUser},
    {"my-link-to-theirs/file", R::othersFolder, "theirs is a folder of another user's", true,
     Needs::otherUser},
    {"theirs/file", R::othersFolder, "theirs is a folder of another user's", true,
     Needs::otherUser},
    {"their-sticky/file", R::othersFolder, "their-sticky is a folder of another user's", true,
     Needs::otherUser},
    {"their-group/file", R::openFolder, "their-group is a folder other users can write into", true,
     Needs::otherUser},
    {"to-their-folder", R::othersFolder, "theirs is a folder of another user's", false,
     Needs::otherUser},
    {"hard-theirs", R::othersFile, "it is a link to a file of another user", true,
     Needs::otherUser},
};

// What the running user gets on every way, as lines of what went wrong
// (none when all held). Run in the test itself or in a child that gave up
// root, so it reports in words rather than through the test's assertions.
std::vector<std::string> checkWays(const Users& u) {
    std::vector<std::string> wrong;
    auto expect = [&](bool held, const std::string& what) {
        if (!held) wrong.push_back(what);
    };
    for (const Way& w : ways) {
        if ((w.needs == Needs::otherUser && !u.haveOther()) ||
            (w.needs == Needs::rootsLink && !u.rootsLinks))
            continue;
        const std::string at = std::string(w.path) + ": ";
        for (U use : {U::readToSave, U::append, U::write}) {
            PlayerFile f = openPlayerFile(w.path, use, noSizeLimit, PlayerFileReport::quiet);
            expect(f.refusal == w.refusal, at + "use " + std::to_string((int)use) + " gave " +
                                               refusalName(f.refusal) + ", not " +
                                               refusalName(w.refusal));
            if (w.refusal != R::none)
                expect(playerFileRefusalText(w.path, f) ==
                           std::string("Left ") + w.path + " as it is: " + w.why,
                       at + "said \"" + playerFileRefusalText(w.path, f) + "\"");
            if (f.opened()) close(f.fd);
        }
        PlayerFile read = openPlayerFile(w.path, U::read, noSizeLimit, PlayerFileReport::quiet);
        expect(read.opened() == w.readable,
               at + "read gave " + refusalName(read.refusal) + " (only read: followed anywhere)");
        if (read.opened()) close(read.fd);
        errno = 0;
        const bool saved = saveFileSafely(w.path, "saved\n", 6);
        expect(saved == (w.refusal == R::none),
               at + "the safe save " + (saved ? "went" : "failed"));
        if (!saved && w.refusal != R::none)
            expect(errno == EPERM, at + "errno " + std::to_string(errno));
    }

    // The working folder is a folder on the way too.
    if (chdir("open") == 0) {
        PlayerFile f = openPlayerFile("log.txt", U::write, noSizeLimit, PlayerFileReport::quiet);
        expect(f.refusal == R::openFolder && f.part == fs::current_path().string(),
               std::string("log.txt in open/: ") + refusalName(f.refusal) + " " + f.part);
        expect(!fs::exists("log.txt"), "log.txt made in open/");
        if (f.opened()) close(f.fd);
        expect(chdir("..") == 0, "back from open/");
    }

    // Folders to put files in (screenshots/, demos/).
    struct FolderWay {
        const char* path;
        R refusal;
        bool needsOther;
    } folders[] = {
        {"sticky", R::none, false},
        {"my-link", R::none, false},
        {"missing", R::none, false},
        {"open", R::openFolder, false},
        {"open/new", R::openFolder, false},
        {"theirs", R::othersFolder, true},
        {"their-link", R::othersLink, true},
        {"my-link-to-theirs", R::othersFolder, true},
        {"theirs/new", R::othersFolder, true},
    };
    for (const FolderWay& w : folders) {
        if (w.needsOther && !u.haveOther()) continue;
        PlayerFile f;
        const bool ok = playerFolderWritable(w.path, PlayerFileReport::quiet, &f);
        expect(ok == (w.refusal == R::none) && f.refusal == w.refusal,
               std::string("folder ") + w.path + ": " + refusalName(f.refusal));
    }
    PlayerFile notFolder;
    expect(!playerFolderWritable("my-file", PlayerFileReport::quiet, &notFolder) &&
               notFolder.refusal == R::failed && notFolder.error == ENOTDIR,
           "a file for a folder");
    return wrong;
}

// A file's stat, to see it untouched.
struct Seen {
    ino_t inode = 0;
    off_t size = -1;
    timespec mtime{};
};

Seen seen(const char* path) {
    Seen s;
    struct stat st {};
    if (lstat(path, &st) == 0) s = {st.st_ino, st.st_size, st.st_mtim};
    return s;
}

bool same(const Seen& a, const Seen& b) {
    return a.inode == b.inode && a.size == b.size && a.mtime.tv_sec == b.mtime.tv_sec &&
           a.mtime.tv_nsec == b.mtime.tv_nsec;
}

// The ways as root when the tests run as root (another user is nobody), and
// as an ordinary user: nobody, with daemon for the other user, when the tests
// run as root; else the user running them, with the ways that need no one
// else's things.
class PartsOfTheWay : public PlayerFileTest, public testing::WithParamInterface<bool> {
  protected:
    void run(const Users& u, bool drop) {
        makeWays(u);
        const char* refusedTargets[] = {"open/file",         "into/file",        "theirs/file",
                                        "their-sticky/file", "their-group/file", "their-file"};
        std::vector<Seen> before;
        for (const char* t : refusedTargets)
            before.push_back(seen(t));
        if (!drop) {
            for (const std::string& w : checkWays(u))
                ADD_FAILURE() << w;
        } else {
            const int status = asOrdinaryUser(fs::current_path(), [&] {
                const std::vector<std::string> wrong = checkWays(u);
                for (const std::string& w : wrong)
                    std::fprintf(stderr, "as an ordinary user: %s\n", w.c_str());
                return (int)std::min<size_t>(wrong.size(), 99);
            });
            EXPECT_EQ(status, 0)
                << "ways that did not hold as an ordinary user (stderr names them)";
        }
        for (size_t i = 0; i < std::size(refusedTargets); ++i) {
            if (before[i].size < 0) continue;
            EXPECT_TRUE(same(before[i], seen(refusedTargets[i])))
                << refusedTargets[i] << " was written";
            EXPECT_FALSE(fs::exists(std::string(refusedTargets[i]) + ".tmp")) << refusedTargets[i];
        }
        EXPECT_FALSE(fs::exists("theirs/new"));
        EXPECT_EQ(fileText("their-file"), u.haveOther() ? "another user's\n" : "");
    }
};

TEST_P(PartsOfTheWay, EachPartIsThePlayersOrRoots) {
    const bool asRoot = GetParam();
    if (geteuid() != 0) {
        if (asRoot) GTEST_SKIP() << "the tests do not run as root";
        // No one else's things can be made: the ways of the player's own.
        run({geteuid(), getegid(), (uid_t)-1, (gid_t)-1, false}, false);
        return;
    }
    if (asRoot) {
        run({0, 0, nobodyUid, nogroupGid, true}, false);
        return;
    }
    const passwd* daemon = getpwnam("daemon");
    if (daemon == nullptr) {
        if (underCi()) FAIL() << "no user daemon to stand for another user";
        GTEST_SKIP() << "no user daemon to stand for another user";
    }
    run({nobodyUid, nogroupGid, daemon->pw_uid, daemon->pw_gid, true}, true);
}

INSTANTIATE_TEST_SUITE_P(Users, PartsOfTheWay, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& p) {
                             return p.param ? "AsRoot" : "AsAnOrdinaryUser";
                         });

// A group-writable folder is fine when no one but the player is in its
// group (a user's own group, as with a umask of 002); root's group has root
// alone on Debian.
TEST_F(PlayerFileTest, AGroupOfThePlayerAloneMayWrite) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: whose groups hold whom differs by machine";
    folder("my-group", 0775, 0, 0);
    PlayerFile f = openPlayerFile("my-group/file", U::write, noSizeLimit);
    EXPECT_TRUE(f.opened()) << refusalName(f.refusal);
    if (f.opened()) close(f.fd);
    // Group nogroup is nobody's own: another user may write.
    ASSERT_EQ(chown("my-group", 0, nogroupGid), 0);
    ASSERT_EQ(chmod("my-group", 0775), 0);
    EXPECT_EQ(openPlayerFile("my-group/file", U::write, noSizeLimit).refusal, R::openFolder);
    EXPECT_NE(logged().find("Left my-group/file as it is: my-group is a folder other users can "
                            "write into\n"),
              std::string::npos)
        << logged();
}

} // namespace
