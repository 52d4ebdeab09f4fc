// SPDX-License-Identifier: GPL-2.0-or-later
// A file the command line names for output: a plain file is saved whole, a
// pipe, a device or the game's own stdout is written straight, and what
// cannot be written says why.
#include "core/OutputFile.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string csv = "frame,ms\n1,16.667\n2,15.999\n";

class OutputFileTest : public testing::Test {
  protected:
    WorkDir work{"output-file"};
};

// Runs `body` in a child process, its stdout `out` (an open descriptor)
// when one is given; the child's exit status: 0 when it held.
int inChild(const std::function<int()>& body, int out = -1) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        if (out >= 0 && dup2(out, STDOUT_FILENO) < 0) _exit(100);
        if (out >= 0) close(out);
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 101;
    return WEXITSTATUS(status);
}

// The game's way: the timedemo line on stdout, then the frame times to `path`.
int printThenWrite(const char* path) {
    std::printf("Timedemo walk: 2 frames\n");
    std::string why;
    if (!writeOutputFile(path, csv.data(), csv.size(), why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

TEST_F(OutputFileTest, WhatCannotBeWrittenSaysWhyAndIsLeftAsItWas) {
    fs::create_directory("folder");
    std::ofstream("folder/inside") << "kept\n";
    fs::create_directory("here");
    std::ofstream("here/frames.csv") << "old\n";
    ASSERT_EQ(mkfifo("unread.fifo", 0644), 0);
    struct Case {
        const char* path;
        bool ok;
        std::string why;
    };
    const Case cases[] = {
        {"new.csv", true, ""},
        {"here/frames.csv", true, ""}, // replaced whole
        {"folder", false, "it is a folder"},
        {"missing/frames.csv", false, "there is no folder missing"},
        {"here/missing/deeper/frames.csv", false, "there is no folder here/missing/deeper"},
        {"unread.fifo", false, "it is a FIFO that nobody reads"},
        {"/dev/full", false, "the disk is full"},
        {"/dev/null", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string why = "stale";
        EXPECT_EQ(writeOutputFile(c.path, csv.data(), csv.size(), why), c.ok);
        EXPECT_EQ(why, c.why);
        if (c.ok && std::string(c.path).rfind("/dev/", 0) != 0) {
            EXPECT_EQ(fileText(c.path), csv);
            EXPECT_FALSE(fs::exists(std::string(c.path) + ".tmp"));
        }
    }
    EXPECT_EQ(fileText("folder/inside"), "kept\n");
    EXPECT_TRUE(fs::is_fifo("unread.fifo"));
    EXPECT_FALSE(fs::exists("missing"));
}

// A pipe with a reader takes the text as it is; so does a pipe that is the
// game's stdout, behind what was printed there.
TEST_F(OutputFileTest, APipeIsWrittenStraight) {
    ASSERT_EQ(mkfifo("read.fifo", 0644), 0);
    std::string got;
    const pid_t reader = fork();
    if (reader == 0) {
        const int fd = open("read.fifo", O_RDONLY);
        std::string text;
        char buffer[256];
        ssize_t n;
        while (fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, (size_t)n);
        _exit(text == csv ? 0 : 1);
    }
    ASSERT_GT(reader, 0);
    // The reader opens when it is scheduled: until then nobody reads.
    std::string why;
    bool written = false;
    for (int i = 0; i < 3000 && !written; ++i) {
        written = writeOutputFile("read.fifo", csv.data(), csv.size(), why);
        if (!written) usleep(10000);
    }
    EXPECT_TRUE(written) << why;
    if (!written) kill(reader, SIGKILL);
    int status = -1;
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader got other bytes";

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const int result = inChild([] { return printThenWrite("/dev/stdout"); }, pipeFds[1]);
    close(pipeFds[1]);
    char buffer[512];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        got.append(buffer, (size_t)n);
    close(pipeFds[0]);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(got, "Timedemo walk: 2 frames\n" + csv);
}

// `--timedemo-csv /dev/stdout > out.txt`: the frame times follow the line
// printed before them in the same file, which stays the one stdout writes to.
TEST_F(OutputFileTest, StdoutRedirectedToAFileIsAppendedToNotReplaced) {
    for (const char* name : {"/dev/stdout", "/proc/self/fd/1", "out.txt"}) {
        SCOPED_TRACE(name);
        const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(out, 0);
        struct stat before;
        ASSERT_EQ(fstat(out, &before), 0);
        EXPECT_EQ(inChild([&] { return printThenWrite(name); }, out), 0);
        close(out);
        EXPECT_EQ(fileText("out.txt"), "Timedemo walk: 2 frames\n" + csv);
        struct stat after;
        ASSERT_EQ(stat("out.txt", &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "renamed over";
    }
}

// No room: the file-size limit fails the write as a full disk does; nothing
// is left of it.
TEST_F(OutputFileTest, AWritePastTheFileSizeLimitLeavesNothing) {
    const std::string big(64 * 1024, 'x');
    const int result = inChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        std::string why;
        if (writeOutputFile("big.csv", big.data(), big.size(), why)) return 3;
        return why == "it would be larger than the file size limit allows" ? 0 : 4;
    });
    EXPECT_EQ(result, 0) << "2: no limit, 3: said it wrote, 4: another reason";
    EXPECT_FALSE(fs::exists("big.csv"));
    EXPECT_FALSE(fs::exists("big.csv.tmp"));
}

// Root writing where another user has left a link: the link is not followed.
TEST_F(OutputFileTest, ALinkOfAnotherUserIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a link that belongs to another user";
    std::ofstream("roots") << "root's own\n";
    fs::create_symlink("roots", "frames.csv");
    fs::create_symlink("/dev/null", "to-null");
    for (const char* link : {"frames.csv", "to-null"})
        ASSERT_EQ(lchown(link, 65534, 65534), 0);
    for (const char* link : {"frames.csv", "to-null"}) {
        SCOPED_TRACE(link);
        std::string why;
        EXPECT_FALSE(writeOutputFile(link, csv.data(), csv.size(), why));
        EXPECT_EQ(why, "it is a link of another user's");
        EXPECT_TRUE(fs::is_symlink(link));
    }
    EXPECT_EQ(fileText("roots"), "root's own\n");
}
