// SPDX-License-Identifier: GPL-2.0-or-later
// The player-file rules in their Windows form, on the real file system (the
// cross-built tests run under wine): device names and pipes are never
// opened, a file another program holds is reported and kept, a read-only
// file is never replaced, and names beyond ASCII work.
#ifdef _WIN32
#include "core/PlayerFile.h"
#include "core/SafeSave.h"
#include "core/platform/System.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace fs = std::filesystem;

namespace {

// A fresh folder of the test's own, entered for the test.
class WindowsFiles : public testing::Test {
  protected:
    // Runs before each test body. The names in the tests are relative, so entering the new folder
    // here is what keeps their files out of the folder the run was started in.
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
        // Process id and tick count together keep parallel runs, and later tests of the same
        // process, from meeting in one folder.
        dir_ = fs::path(temp) / (L"korvane-files-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                 std::to_wstring(GetTickCount64()));
        fs::create_directories(dir_);
        // Has to be read before the next line changes it, as TearDown goes back to it.
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    // Leaves the folder first, because Windows does not remove a folder that is a process's
    // current one. The error_code form keeps a failed cleanup from throwing out of the test.
    void TearDown() override {
        fs::current_path(old_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Binary mode keeps the bytes as given, so text with "\r\n" in it lands unchanged. A failed
    // ASSERT returns only from this helper, and the calling test runs on.
    static void write(const char* name, const std::string& text) {
        std::FILE* f = platform::openStream(name, "wb");
        ASSERT_NE(f, nullptr) << name;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // Gives an empty string both for an empty file and for one that can't be opened, so comparing
    // with non-empty text also proves that the file is there.
    static std::string read(const char* name) {
        std::string text;
        if (std::FILE* f = platform::openStream(name, "rb")) {
            char buffer[256];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                text.append(buffer, n);
            std::fclose(f);
        }
        return text;
    }
    fs::path dir_, old_;
};

TEST_F(WindowsFiles, DevicesAndPipesAreLeftAloneByName) {
    struct Case {
        const char* path;
        const char* text;
    };
    // The names vary in case, extension, a space before the extension and a folder in front. The
    // folder demos is not made in this test, so the answer for COM1.demo can't depend on finding
    // it.
    const Case cases[] = {
        {"CON", "Left CON as it is: it is a device, not a file"},
        {"nul.txt", "Left nul.txt as it is: it is a device, not a file"},
        {"demos/COM1.demo", "Left demos/COM1.demo as it is: it is a device, not a file"},
        {"lpt9 .dat", "Left lpt9 .dat as it is: it is a device, not a file"},
        {"\\\\.\\pipe\\korvane",
         "Left \\\\.\\pipe\\korvane as it is: it is a named pipe, not a file"},
        {"//./COM2", "Left //./COM2 as it is: it is a device, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        for (PlayerFileUse use : {PlayerFileUse::read, PlayerFileUse::readToSave,
                                  PlayerFileUse::write, PlayerFileUse::append}) {
            const PlayerFile f =
                openPlayerFile(c.path, use, playerTextLimit, PlayerFileReport::quiet);
            EXPECT_FALSE(f.opened());
            EXPECT_EQ(f.refusal, PlayerFileRefusal::notAFile);
            EXPECT_EQ(playerFileRefusalText(c.path, f), c.text);
        }
        EXPECT_FALSE(saveFileSafely(c.path, "x", 1));
    }
    // A name that only begins like a device is a file like any other.
    EXPECT_TRUE(saveFileSafely("console.txt", "x\n", 2));
    // Device names of this kind end in a single digit, so COM1 is refused above while COM10, with
    // two, is an ordinary file name.
    EXPECT_TRUE(saveFileSafely("COM10", "x\n", 2));
    EXPECT_EQ(read("console.txt"), "x\n");
}

TEST_F(WindowsFiles, AFileAnotherProgramHoldsIsReportedAndKept) {
    write("top.dat", "the player's table\n");
    // Held the way an editor or a backup program may: shared with no one.
    HANDLE held = CreateFileW(L"top.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The handle above has share mode 0, so any further open meets a sharing violation, which has
    // to come out as inUse and not as a general failure.
    const PlayerFile f =
        openPlayerFile("top.dat", PlayerFileUse::readToSave, 4096, PlayerFileReport::quiet);
    EXPECT_EQ(f.refusal, PlayerFileRefusal::inUse);
    EXPECT_EQ(playerFileRefusalText("top.dat", f),
              "Left top.dat as it is: another program holds it open");
    // Cleared so that the EBUSY checked below can only come from this save.
    errno = 0;
    EXPECT_FALSE(saveFileSafely("top.dat", "new\n", 4));
    EXPECT_EQ(errno, EBUSY);
    EXPECT_STREQ(platform::errorText(errno), "another program holds it open");
    // Has to go before the file is opened again: while the exclusive handle lives, the second
    // CreateFileW would fail as well.
    CloseHandle(held);

    // Shared for reading and writing but not for deletion: read, never replaced.
    held = CreateFileW(L"top.dat", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The same use that was refused above now succeeds, since this holder shares reading.
    // Replacing a file needs delete access to it, which the holder's share mode lacks, so the save
    // still fails.
    const PlayerFile shared =
        openPlayerFile("top.dat", PlayerFileUse::readToSave, 4096, PlayerFileReport::quiet);
    EXPECT_TRUE(shared.opened());
    platform::closeFile(shared.fd);
    EXPECT_FALSE(saveFileSafely("top.dat", "new\n", 4));
    EXPECT_EQ(errno, EBUSY);
    CloseHandle(held);
    EXPECT_EQ(read("top.dat"), "the player's table\n");
    // A refused save must not leave its temporary file next to the player's.
    EXPECT_FALSE(fs::exists("top.dat.tmp"));

    // Let go, the save goes through.
    EXPECT_TRUE(saveFileSafely("top.dat", "new\n", 4));
    EXPECT_EQ(read("top.dat"), "new\n");
}

TEST_F(WindowsFiles, ReadOnlyFoldersAndTooLargeFilesAreKept) {
    write("korvane.config", "fullScreen=0\r\n");
    ASSERT_TRUE(SetFileAttributesW(L"korvane.config", FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(saveFileSafely("korvane.config", "fullScreen=1\n", 13));
    EXPECT_EQ(errno, EACCES);
    // Opening for write empties a file, so the refusal has to come before anything is cut off. The
    // read further down shows the old text still whole.
    const PlayerFile log = openPlayerFile("korvane.config", PlayerFileUse::write, noSizeLimit,
                                          PlayerFileReport::quiet);
    EXPECT_FALSE(log.opened()) << "a read-only file is not emptied for writing";
    // Back to normal before the test ends: Windows denies a plain delete of a read-only file, and
    // TearDown would pass over that silently.
    SetFileAttributesW(L"korvane.config", FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(read("korvane.config"), "fullScreen=0\r\n");

    fs::create_directory("history.txt");
    const PlayerFile folder =
        openPlayerFile("history.txt", PlayerFileUse::readToSave, 4096, PlayerFileReport::quiet);
    // The two calls report a folder differently: the open as notAFile, the save below through
    // errno as EISDIR.
    EXPECT_EQ(folder.refusal, PlayerFileRefusal::notAFile);
    EXPECT_EQ(playerFileRefusalText("history.txt", folder),
              "Left history.txt as it is: it is a folder, not a file");
    EXPECT_FALSE(saveFileSafely("history.txt", "x", 1));
    EXPECT_EQ(errno, EISDIR);

    // 1 GB, sparse where the file system can: refused by its size, unread.
    HANDLE big = CreateFileW(L"big", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(big, INVALID_HANDLE_VALUE);
    LARGE_INTEGER at;
    at.QuadPart = 1LL << 30;
    // Moving the pointer past the end and then setting the end there gives the file 1 << 30 =
    // 1073741824 bytes without writing one.
    ASSERT_TRUE(SetFilePointerEx(big, at, nullptr, FILE_BEGIN) && SetEndOfFile(big));
    // This handle shares with no one, so if it stayed open the next call would meet a file in use
    // rather than one too large.
    CloseHandle(big);
    const PlayerFile huge =
        openPlayerFile("big", PlayerFileUse::readToSave, playerTextLimit, PlayerFileReport::quiet);
    EXPECT_EQ(huge.refusal, PlayerFileRefusal::tooLarge);
    // The size is filled in on a refusal too.
    EXPECT_EQ(huge.size, 1LL << 30);
}

TEST_F(WindowsFiles, NamesBeyondAsciiAndTheSmallOperations) {
    // UTF-8 written as escapes, so the source file's encoding plays no part. A hex escape swallows
    // every hex digit after it, so a letter from a to f must not follow one directly.
    const char* name = "Spi\xC3\xA9l \xE2\x82\xAC \xE6\x97\xA5.txt";
    ASSERT_TRUE(platform::makeFolder("Ordner \xC3\xA4"));
    ASSERT_TRUE(platform::makeFolder("Ordner \xC3\xA4")) << "there already is no failure";
    const std::string path = std::string("Ordner \xC3\xA4/") + name;
    ASSERT_TRUE(saveFileSafely(path.c_str(), "a\nb\n", 4));
    EXPECT_EQ(read(path.c_str()), "a\nb\n") << "binary: the line ends as written";
    const PlayerFile f = openPlayerFile(path.c_str(), PlayerFileUse::read, 100);
    ASSERT_TRUE(f.opened());
    char buffer[16];
    // Four bytes are "a\nb\n" as saved; text mode would have stored six, with "\r\n" at each line
    // end.
    EXPECT_EQ(platform::readSome(f.fd, buffer, sizeof buffer), 4);
    platform::closeFile(f.fd);
    std::vector<std::string> names;
    ASSERT_TRUE(platform::listFolder("Ordner \xC3\xA4", names));
    // Exactly one entry: neither "." and ".." nor a leftover of the save may be listed.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], name);

    ASSERT_TRUE(saveFileSafely("a", "a", 1));
    ASSERT_TRUE(saveFileSafely("b", "b", 1));
    // Both names exist, so the rename must fail and leave both files; the later rename of "a" to
    // the free name "c" relies on that.
    EXPECT_FALSE(platform::renameNoReplace("a", "b"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read("b"), "b");
    EXPECT_TRUE(platform::renameNoReplace("a", "c"));
    EXPECT_EQ(platform::pathKind("a"), platform::PathKind::none);
    long long size = 0;
    EXPECT_EQ(platform::pathKind("c", true, &size), platform::PathKind::file);
    EXPECT_EQ(size, 1);
    const int fd = platform::createNewFile("c");
    EXPECT_LT(fd, 0) << "never over what is there";
    EXPECT_EQ(errno, EEXIST);
    EXPECT_TRUE(platform::processGone(0x7FFFFFF0));
    // The test's own process is certain to be running, which makes it the sure counterpart to the
    // id above.
    EXPECT_FALSE(platform::processGone(platform::processId()));
}

// Folders the game puts files into (screenshots/, demos/): one there or one
// to be made is fine, a file in the folder's place is no folder (the reply
// says "Not a directory", as on Linux).
TEST_F(WindowsFiles, FoldersToWriteInto) {
    ASSERT_TRUE(platform::makeFolder("screenshots"));
    PlayerFile f;
    EXPECT_TRUE(playerFolderWritable("screenshots", PlayerFileReport::quiet, &f));
    EXPECT_EQ(f.refusal, PlayerFileRefusal::none);
    EXPECT_TRUE(playerFolderWritable("demos", PlayerFileReport::quiet, &f)) << "made when missing";
    write("shots", "not a folder");
    EXPECT_FALSE(playerFolderWritable("shots", PlayerFileReport::quiet, &f));
    EXPECT_EQ(f.refusal, PlayerFileRefusal::failed);
    EXPECT_EQ(f.error, ENOTDIR);
    // The reason arrives twice, in the struct and in errno, and both must agree.
    EXPECT_EQ(errno, ENOTDIR);
}

} // namespace
#endif
