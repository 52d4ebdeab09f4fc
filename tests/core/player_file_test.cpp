// Opening a player's file: whatever stands at its name (a FIFO, a folder, a
// device, a socket, a huge file, links of all kinds), the open returns at
// once, takes only what it may, leaves everything else exactly as it was and
// says why in one line.
#include "core/PlayerFile.h"

#include "core/Config.h"
#include "core/SafeSave.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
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

} // namespace
