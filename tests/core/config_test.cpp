// SPDX-License-Identifier: GPL-2.0-or-later
// The settings file: reading keys, rewriting values, the write-back.
#include "core/Config.h"

#include "AsOrdinaryUser.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ConfigTest : public testing::Test {
protected:
    void SetUp() override {
        configFile.reset();
        resetSettings();
    }
    void TearDown() override {
        configFile.reset();
        closeLog();
    }
    void write(const std::string& text) {
        std::ofstream out("korvane.config", std::ios::binary);
        out << text;
    }
    static std::string readBack() { return fileText("korvane.config"); }
    WorkDir work{"config"};
};

} // namespace

TEST_F(ConfigTest, ValuesAreReadLikeAtoiAndAtof) {
    struct Case {
        const char* file;
        const char* key;
        int expected;
    } cases[] = {
        {"gfov = 60 # wide\n", "gfov", 60},
        {"gfovX=5\n", "gfov", 5},            // a line that begins with the key belongs to it
        {"showfps=1\nshowfps=0\n", "showfps", 0}, // last wins
        {"showfps 1\n", "showfps", -7},      // no '=': skipped, target untouched
        {"# showfps=1\n", "showfps", -7},    // all comment
        {"showfps=#1\n", "showfps", 0},      // value cut by the comment
        {"showfps=  42abc\n", "showfps", 42},
        {"showfps=abc\n", "showfps", 0},
        {"ShowFps=3\n", "showfps", -7},      // keys are case-sensitive
        {"x=1\nshowfps=9", "showfps", 9},    // no final line end
    };
    for (const auto& c : cases) {
        write(c.file);
        configFile.load("korvane.config");
        int v = -7;
        configFile.getInt(c.key, v);
        EXPECT_EQ(v, c.expected) << c.file;
    }
    write("sndVol= 0.25 # quiet\n");
    configFile.load("korvane.config");
    float f = 1.0f;
    configFile.getFloat("sndVol", f);
    EXPECT_FLOAT_EQ(f, 0.25f);
}

TEST_F(ConfigTest, SetIntChangesOnlyTheNumberAndKeepsTheLayoutAroundIt) {
    struct Case {
        const char* before;
        const char* key;
        int value;
        const char* after;
    } cases[] = {
        {"fullScreen=1   # 1 = full screen\n", "fullScreen", 0,
         "fullScreen=0   # 1 = full screen\n"},
        {"showfps=1\nshowfps=0\n", "showfps", 1, "showfps=1\nshowfps=1\n"},
        {"useVsync = 1 trailing\n", "useVsync", 0, "useVsync = 0 trailing\n"},
        {"gfov=\t45\t# degrees\n", "gfov", 110, "gfov=\t110\t# degrees\n"},
        {"soundStat=1\r\n", "soundStat", 0, "soundStat=0\r\n"},
        {"soundStat=1 #c\r\n", "soundStat", 0, "soundStat=0 #c\r\n"},
        {"colorbitdepth=16", "colorbitdepth", 32, "colorbitdepth=32"},
        {"mouseSensitivity=-500\n", "mouseSensitivity", 1500, "mouseSensitivity=1500\n"},
        {"gfov=45.5\n", "gfov", 60, "gfov=60.5\n"},     // atoi reads the digits only
        {"showfps=\n", "showfps", 1, "showfps=1\n"},     // no number yet: before the line end
        {"showfps=  abc\n", "showfps", 7, "showfps=  7abc\n"},
        {"showfps=-x\n", "showfps", 2, "showfps=2-x\n"}, // a sign alone is not a number
        {"key=1 # a=2\n", "key", 3, "key=3 # a=2\n"},
        {"other=1\n", "fullScreen", 0, "other=1\n"}, // an absent key is not added
        {"fullScreen\n", "fullScreen", 0, "fullScreen\n"},
        {"# fullScreen=1\n", "fullScreen", 0, "# fullScreen=1\n"},
    };
    for (const auto& c : cases) {
        write(c.before);
        configFile.load("korvane.config");
        configFile.setInt(c.key, c.value);
        ASSERT_TRUE(configFile.save());
        EXPECT_EQ(readBack(), c.after) << c.before;
        configFile.load("korvane.config");
        int v = -99;
        if (configFile.getInt(c.key, v) && std::string(c.before) != std::string(c.after)) {
            EXPECT_EQ(v, c.value) << c.before;
        }
    }
}

TEST_F(ConfigTest, AddIntPutsTheNewLineAfterItsGroupEndingLikeTheFile) {
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        {"a=1\nv_mode_0_x=640\nv_mode_0_y=480\n# end\n",
         "a=1\nv_mode_0_x=640\nv_mode_0_y=480\nv_mode_1_x=1920\n# end\n"},
        {"a=1\r\nb=2\r\n", "a=1\r\nb=2\r\nv_mode_1_x=1920\r\n"}, // no group: at the end
        {"a=1\nv_mode_0_x=640", "a=1\nv_mode_0_x=640\nv_mode_1_x=1920\n"},
        {"", "v_mode_1_x=1920\n"},
    };
    for (const auto& c : cases) {
        write(c.before);
        configFile.load("korvane.config");
        configFile.addInt("v_mode_1_x", 1920, "v_mode_");
        ASSERT_TRUE(configFile.save());
        EXPECT_EQ(readBack(), c.after) << c.before;
        EXPECT_TRUE(configFile.has("v_mode_1_x"));
    }
    // A file that is not there takes it as its first line.
    std::filesystem::remove("korvane.config");
    configFile.load("korvane.config");
    configFile.addInt("v_mode_1_x", 1920);
    EXPECT_TRUE(configFile.has("v_mode_1_x"));
    ASSERT_TRUE(configFile.save());
    EXPECT_EQ(readBack(), "v_mode_1_x=1920\n");
}

TEST_F(ConfigTest, UnchangedFileIsWrittenBackByteForByte) {
    const std::string files[] = {
        "a=1\n# comment\n\n   gfov = 60 # wide\nunknown stuff\n",
        "no final line end=1",
        "crlf=1\r\nnext=2\r\n",
        std::string(600, 'x') + "\nshort\n",              // a long line read in pieces
        std::string("bin\0ary=1\n\x01\x02\xff", 13),      // NUL and junk bytes survive
        "",
    };
    for (const auto& f : files) {
        write(f);
        configFile.load("korvane.config");
        ASSERT_TRUE(configFile.save());
        EXPECT_EQ(readBack(), f);
    }
}

TEST_F(ConfigTest, LongLinesAreReadInPiecesOf253) {
    write(std::string(600, 'y') + "\n");
    configFile.load("korvane.config");
    ASSERT_EQ(configFile.lineCount(), 3);
    EXPECT_EQ(configFile.line(0).size(), 253u);
    EXPECT_EQ(configFile.line(1).size(), 253u);
    EXPECT_EQ(configFile.line(2), std::string(94, 'y') + "\n");
}

TEST_F(ConfigTest, RewrittenLineNeverSwallowsItsLineEnd) {
    std::string comment(240, 'c');
    write("showfps=1 #" + comment + "\nnext=5\n");
    configFile.load("korvane.config");
    configFile.setInt("showfps", 1234567);
    ASSERT_TRUE(configFile.save());
    configFile.load("korvane.config");
    int next = 0;
    EXPECT_TRUE(configFile.getInt("next", next));
    EXPECT_EQ(next, 5);
    int fps = 0;
    configFile.getInt("showfps", fps);
    EXPECT_EQ(fps, 1234567);
}

// No empty file is left in place of a missing one: it is made only for what
// changed, a line a setting.
TEST_F(ConfigTest, MissingFileKeepsDefaultsAndSavesOnlyWhatChanged) {
    readSettings("korvane.config");
    EXPECT_TRUE(configFile.isMissing());
    EXPECT_EQ(windowWidth, 1152);
    EXPECT_EQ(windowHeight, 864);
    EXPECT_EQ(fullScreen, 1);
    EXPECT_FLOAT_EQ(gfov, 45.0f);
    configFile.saveAndClose();
    EXPECT_FALSE(fs::exists("korvane.config")) << "nothing changed, nothing made";

    readSettings("korvane.config");
    configFile.setInt("fullScreen", 0);
    configFile.setInt("fullScreen", 1);
    configFile.setOrAddInt("gfov", 60);
    configFile.saveAndClose();
    EXPECT_EQ(readBack(), "fullScreen=1\ngfov=60\n");
}

// A save never writes fewer lines than the file had and took since: after
// the settings were saved and closed, another save leaves the file alone.
TEST_F(ConfigTest, NoSaveWritesFewerLinesThanWereRead) {
    const std::string text = "# mine\nfullScreen=0\n\ngfov=50\n";
    write(text);
    readSettings("korvane.config");
    configFile.setInt("fullScreen", 1);
    configFile.saveAndClose();
    const std::string saved = "# mine\nfullScreen=1\n\ngfov=50\n";
    EXPECT_EQ(readBack(), saved);
    EXPECT_FALSE(configFile.save());
    EXPECT_EQ(readBack(), saved);
    closeLog();
    EXPECT_NE(fileText("log.txt").find("Couldn't save korvane.config: it would lose 4 of its "
                                       "lines, so it is left as it was\n"),
              std::string::npos)
        << fileText("log.txt");
}

TEST_F(ConfigTest, VideoModeComesFromTheDefaultModeKeys) {
    write("defVideoMode=2\nv_mode_2_x=800\nv_mode_2_y=600\nv_mode_1_x=640\n");
    readSettings("korvane.config");
    EXPECT_EQ(windowWidth, 800);
    EXPECT_EQ(windowHeight, 600);
    EXPECT_EQ(configFile.videoModeLabel(2), "800x600");
    EXPECT_EQ(configFile.videoModeLabel(1), "640x0");
    EXPECT_EQ(ConfigFile::videoModeKey(3, 'y'), "v_mode_3_y");

    write("defVideoMode=5\nv_mode_2_x=800\n");
    resetSettings();
    readSettings("korvane.config");
    EXPECT_EQ(windowWidth, 1152);
    EXPECT_EQ(windowHeight, 864);
}

TEST_F(ConfigTest, LogStartsWithTheHeaderLine) {
    write("gfov=50\n");
    readSettings("korvane.config");
    ASSERT_NE(logFile, nullptr);
    EXPECT_FLOAT_EQ(gfov, 50.0f);
    logLine("%s\n", "100% sure");
    closeLog();
    std::ifstream in("log.txt");
    std::string header, second;
    std::getline(in, header);
    std::getline(in, second);
    EXPECT_EQ(header.rfind("Korvane Ver: " KORVANE_VERSION ", ", 0), 0u) << header;
    EXPECT_EQ(header.size(), std::string("Korvane Ver: " KORVANE_VERSION ", Mmm dd yyyy, hh:mm:ss").size());
    EXPECT_EQ(second, "100% sure");
}

TEST_F(ConfigTest, FailedSaveLeavesTheOldFile) {
    write("fullScreen=1\n");
    configFile.load("korvane.config");
    configFile.setInt("fullScreen", 0);
    // A directory where the temporary file would go makes the write fail.
    fs::create_directory("korvane.config.tmp");
    EXPECT_FALSE(configFile.save());
    EXPECT_EQ(readBack(), "fullScreen=1\n");
    fs::remove("korvane.config.tmp");
    EXPECT_TRUE(configFile.save());
    EXPECT_EQ(readBack(), "fullScreen=0\n");
}

TEST_F(ConfigTest, AReadOnlyFileIsReadAndNeverReplaced) {
    const std::string text = "fullScreen=0\ndefVideoMode=1\nv_mode_1_x=800\nv_mode_1_y=600\n"
                             "mouseSensitivity=1500 # slow\n";
    write(text);
    fs::permissions("korvane.config", fs::perms::owner_read | fs::perms::group_read);
    readSettings("korvane.config");
    EXPECT_FALSE(configFile.isMissing());
    EXPECT_FALSE(configFile.isUnreadable());
    EXPECT_TRUE(configFile.isOpen());
    EXPECT_EQ(fullScreen, 0);
    EXPECT_EQ(windowWidth, 800);
    EXPECT_EQ(windowHeight, 600);
    EXPECT_EQ(mouseSensitivity, 1500);

    configFile.setInt("fullScreen", 1);
    logLine("Normal Shutdown\n");
    closeLog(); // as shutdown does, before the settings are saved
    EXPECT_FALSE(configFile.save());
    configFile.saveAndClose();
    EXPECT_EQ(readBack(), text);
    EXPECT_EQ(fs::status("korvane.config").permissions(),
              fs::perms::owner_read | fs::perms::group_read);
    EXPECT_FALSE(fs::exists("korvane.config.tmp"));
    // Each failed save says so in one line, after the log's own lines.
    const std::string log = fileText("log.txt");
    const std::string line = "Couldn't save korvane.config: Permission denied\n";
    const size_t end = log.find("Normal Shutdown\n");
    ASSERT_NE(end, std::string::npos) << log;
    EXPECT_EQ(log.substr(end), "Normal Shutdown\n" + line + line) << log;
}

TEST_F(ConfigTest, AFileThatIsThereButCannotBeReadIsLeftAlone) {
    // A folder by that name: it opens, but nothing can be read from it.
    fs::create_directory("korvane.config");
    std::ofstream("korvane.config/inside") << "x";
    readSettings("korvane.config");
    EXPECT_TRUE(configFile.isMissing());
    EXPECT_TRUE(configFile.isUnreadable());
    EXPECT_EQ(fullScreen, 1);
    closeLog();
    EXPECT_FALSE(configFile.save());
    configFile.saveAndClose();
    EXPECT_TRUE(fs::is_directory("korvane.config"));
    EXPECT_TRUE(fs::exists("korvane.config/inside"));
    EXPECT_NE(fileText("log.txt").find("Couldn't save korvane.config: it could not be read at start, so it "
                             "is left as it was\n"),
              std::string::npos)
        << fileText("log.txt");

    // Whereas a file that is simply not there is made at exit, with what changed.
    fs::remove_all("korvane.config");
    readSettings("korvane.config");
    EXPECT_TRUE(configFile.isMissing());
    EXPECT_FALSE(configFile.isUnreadable());
    configFile.setInt("fullScreen", 0);
    EXPECT_TRUE(configFile.save());
    EXPECT_TRUE(fs::is_regular_file("korvane.config"));
    EXPECT_EQ(readBack(), "fullScreen=0\n");
}

TEST_F(ConfigTest, ALinkedFileStaysALinkAndItsTargetKeepsItsMode) {
    fs::create_directory("mine");
    std::ofstream("mine/settings", std::ios::binary) << "fullScreen=1 # screen\nshowfps=1\n";
    fs::permissions("mine/settings", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("mine/settings", "korvane.config");
    readSettings("korvane.config");
    EXPECT_EQ(fullScreen, 1);
    configFile.setInt("fullScreen", 0);
    EXPECT_TRUE(configFile.save());
    configFile.setInt("showfps", 0);
    configFile.saveAndClose();
    ASSERT_TRUE(fs::is_symlink("korvane.config"));
    EXPECT_EQ(fs::read_symlink("korvane.config"), "mine/settings");
    EXPECT_EQ(readBack(), "fullScreen=0 # screen\nshowfps=0\n");
    EXPECT_EQ(fs::status("mine/settings").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists("mine/settings.tmp"));
    EXPECT_EQ(fileText("log.txt").find("Couldn't"), std::string::npos) << fileText("log.txt");
}

TEST_F(ConfigTest, LateLogLinesGoWhereTheLogWasAndNowhereWithoutOne) {
    ASSERT_TRUE(openLog("log.txt"));
    logLateLine("%s\n", "while open");
    closeLog();
    logLateLine("after %d\n", 1);
    const std::string log = fileText("log.txt");
    EXPECT_NE(log.find("\nwhile open\nafter 1\n"), std::string::npos) << log;
    EXPECT_EQ(log.rfind("Korvane Ver: " KORVANE_VERSION ", ", 0), 0u);

    // A log that could not be opened stays unwritten to the end.
    fs::remove("log.txt");
    fs::create_directory("log.txt");
    EXPECT_FALSE(openLog("log.txt"));
    fs::remove("log.txt");
    logLateLine("lost\n");
    EXPECT_FALSE(fs::exists("log.txt"));
}

// The shipped file keeps frames in step with the display; a file without the
// key still means 0, as it always did.
TEST_F(ConfigTest, ShippedSettingsAskForVerticalSyncWhileTheDefaultStaysOff) {
    fs::copy_file(fs::path(KORVANE_SOURCE_DIR) / "config" / "korvane.config", "korvane.config");
    readSettings("korvane.config");
    EXPECT_EQ(useVsync, 1);
    std::string line;
    for (int i = 0; i < configFile.lineCount(); ++i)
        if (configFile.line(i).rfind("useVsync=", 0) == 0) line = configFile.line(i);
    EXPECT_NE(line.find("0 = uncapped"), std::string::npos) << line;

    resetSettings();
    write("fullScreen=0\n");
    readSettings("korvane.config");
    EXPECT_EQ(useVsync, 0);
}

// The file is there but the user may not read it (another user's, or made
// unreadable): the run uses the defaults and the file is never replaced,
// though the folder would let the game rename a new one over it.
TEST_F(ConfigTest, AFileTheUserMayNotReadIsNeverReplaced) {
    const std::string text = "fullScreen=0\nmouseSensitivity=1500\n";
    write(text);
    fs::permissions("korvane.config", fs::perms::owner_read | fs::perms::owner_write);
    const bool othersFile = geteuid() == 0; // root's file, read by nobody
    if (!othersFile) fs::permissions("korvane.config", fs::perms::none);
    const int status = asOrdinaryUser(work.path(), [] {
        int failed = 0;
        readSettings("korvane.config");
        if (!configFile.isUnreadable() || !configFile.isMissing()) failed |= 1;
        if (fullScreen != 1 || mouseSensitivity != 1000) failed |= 2;
        closeLog();
        if (configFile.save()) failed |= 4;
        configFile.saveAndClose();
        return failed;
    });
    EXPECT_EQ(status, 0) << "1: not marked unreadable, 2: not the defaults, 4: saved";
    fs::permissions("korvane.config", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readBack(), text);
    EXPECT_FALSE(fs::exists("korvane.config.tmp"));
    EXPECT_NE(fileText("log.txt").find("Couldn't save korvane.config: it could not be read at start"),
              std::string::npos)
        << fileText("log.txt");
}

// In the settings' place: a FIFO (not waited on), or a file far larger than
// settings are (not read whole, not written back fully allocated). The run
// has the defaults, the thing stays exactly as it was, and the log says why
// right after its header.
TEST_F(ConfigTest, NoSettingsFileIsReadOrReplacedAndTheLogSaysWhy) {
    alarm(60);
    struct Case {
        const char* name;
        void (*make)();
        const char* line;
    } cases[] = {
        {"fifo", [] { ASSERT_EQ(mkfifo("korvane.config", 0644), 0); },
         "Left korvane.config as it is: it is a FIFO, not a file\n"},
        {"huge",
         [] {
             std::ofstream("korvane.config") << "fullScreen=0\n";
             fs::resize_file("korvane.config", 1ull << 30);
         },
         "Left korvane.config as it is: 1073741824 bytes, more than such a file can be\n"},
        {"just over the limit",
         [] {
             std::ofstream("korvane.config") << "fullScreen=0\n";
             fs::resize_file("korvane.config", (uintmax_t)ConfigFile::sizeLimit + 1);
         },
         "Left korvane.config as it is: 1048577 bytes, more than such a file can be\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove("korvane.config");
        c.make();
        struct stat before {};
        ASSERT_EQ(lstat("korvane.config", &before), 0);
        resetSettings();
        readSettings("korvane.config");
        EXPECT_TRUE(configFile.isUnreadable());
        EXPECT_EQ(fullScreen, 1) << "the defaults";
        closeLog();
        EXPECT_FALSE(configFile.save());
        configFile.saveAndClose();
        struct stat after {};
        ASSERT_EQ(lstat("korvane.config", &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_LE(after.st_blocks, before.st_blocks);
        const std::string log = fileText("log.txt");
        EXPECT_EQ(log.substr(log.find('\n') + 1, std::strlen(c.line)), c.line) << log;
    }
    // At the limit it is still read.
    fs::remove("korvane.config");
    std::ofstream("korvane.config") << "fullScreen=0\n";
    fs::resize_file("korvane.config", (uintmax_t)ConfigFile::sizeLimit);
    resetSettings();
    readSettings("korvane.config");
    EXPECT_FALSE(configFile.isUnreadable());
    EXPECT_EQ(fullScreen, 0);
    alarm(0);
}
