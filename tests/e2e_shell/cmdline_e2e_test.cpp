// SPDX-License-Identifier: GPL-2.0-or-later
// The command line of the real executable: help, version, bad options, and
// the display options that hold for one run only.
#include "support/Files.h"
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the built game as a child process and checks how it answers its command line. In the first
// test a table of cases goes through runGame, which forks, captures both output streams in files
// and hands back exit status and texts to compare. The other two tests drive a windowed session
// through GameHarness: each writes a configuration that contradicts the switch, checks that the
// switch wins, and then that the configuration file is unchanged after exit.
struct Answer {
    // Stays -1 until the child has been reaped in time; real results are 0 or more, so a negative
    // value marks a timeout.
    int status = -1;
    std::string out, err;
};

// Runs the built game with arguments in `dir` (no data/ there), HOME = dir, no display.
Answer runGame(const std::vector<std::string>& args, const fs::path& dir) {
    Answer r;
    std::string exe = (fs::path(KORVANE_GAME_DIR) / "korvane").string();
    // The pointers borrow the buffers of exe and args, so both must stay alive and unmodified
    // until execv. The closing nullptr is how execv finds the end of the list.
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
    pid_t pid = fork();
    if (pid == 0) {
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // 126 means the set-up failed and 127 below that execv did; no case expects either, so
        // both fail the test. _exit skips the exit handlers and stdio buffers inherited from the
        // test process.
        if (o < 0 || e < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(o, 1);
        dup2(e, 2);
        // With HOME moved and XDG_DATA_HOME gone, a player folder made by mistake would land in
        // dir, where the caller's emptiness check finds it.
        setenv("HOME", dir.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        unsetenv("DISPLAY");
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    // An answer needs no window: anything slow here is a fault, not a busy machine.
    for (int i = 0; i < 600; ++i) {
        // WNOHANG returns 0 while the child runs, so 600 rounds of 0.1 s give it about a minute. A
        // death by signal becomes 128 plus its number: signal 11 gives 139.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        GameHarness::sleep(0.1);
    }
    // Timed out: kill the child, then reap it with a blocking wait. That status is dropped, so the
    // caller sees -1.
    if (r.status < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    r.out = fileText(out);
    r.err = fileText(err);
    // The captures must go before returning, because the caller expects dir to be empty after each
    // run.
    fs::remove(out);
    fs::remove(err);
    return r;
}

struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> out; // texts stdout must contain ({} = must be empty)
    std::vector<std::string> err; // likewise for stderr
};

const char* const usage = "Usage: korvane [--windowed | --fullscreen] [--help] [--version]\n";

} // namespace

TEST(CommandLine, AnswersWithoutStartingTheGame) {
    const Case cases[] = {
        {{"--version"}, 0, {"Korvane " KORVANE_VERSION "\n"}, {}},
        {{"--help"},
         0,
         {usage, "--windowed", "--fullscreen", "--help", "--version", "$XDG_DATA_HOME/korvane/",
          "~/.local/share/korvane/", "korvane.config", "top.dat", "log.txt", "screenshots/",
          "share/games/korvane/data/", "--timedemo NAME", "--timedemo-csv FILE", "demos/"},
         {}},
        {{"--windowed", "--help"}, 0, {usage}, {}},
        {{"--fullscreen", "--version"}, 0, {"Korvane " KORVANE_VERSION "\n"}, {}},
        {{"--bogus"}, 2, {}, {"korvane: unrecognized option '--bogus'\n", usage, "--help"}},
        {{"-h"}, 2, {}, {"unrecognized option '-h'", usage}},
        {{"--help=all"}, 2, {}, {"unrecognized option '--help=all'", usage}},
        {{"--windowed", "level5"}, 2, {}, {"unexpected argument 'level5'", usage}},
        {{"--timedemo"}, 2, {}, {"korvane: option '--timedemo' requires an argument\n", usage}},
        {{"--timedemo", "run", "--timedemo-csv"},
         2,
         {},
         {"korvane: option '--timedemo-csv' requires an argument\n", usage}},
        {{"--timedemo-csv", "times.csv"},
         2,
         {},
         {"korvane: option '--timedemo-csv' goes with --timedemo\n", usage}},
        {{"--timedemo", "run", "--bogus"}, 2, {}, {"unrecognized option '--bogus'", usage}},
    };
    // One directory serves all cases, so a file left by one run also fails the cases after it.
    const fs::path dir = makeTempDir("cmdline");
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        Answer r = runGame(c.args, dir);
        EXPECT_EQ(r.status, c.status) << line;
        // An empty list demands a silent stream; the loop below then has nothing to check.
        if (c.out.empty()) {
            EXPECT_EQ(r.out, "") << line;
        }
        for (const auto& t : c.out)
            EXPECT_NE(r.out.find(t), std::string::npos) << line << "stdout lacks " << t << "\n"
                                                        << r.out;
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "") << line;
        }
        for (const auto& t : c.err)
            EXPECT_NE(r.err.find(t), std::string::npos) << line << "stderr lacks " << t << "\n"
                                                        << r.err;
        // The substring search above would accept extra text around the version, so this case is
        // also compared whole.
        if (c.args == std::vector<std::string>{"--version"}) {
            EXPECT_EQ(r.out, "Korvane " KORVANE_VERSION "\n");
        }
        if (c.status == 2) {
            // rfind with position 0 can match only at the start, which makes this a prefix test.
            EXPECT_EQ(r.err.rfind("korvane: ", 0), 0u) << r.err;
        }
        // An answer leaves no trace: no player folder, no log.
        EXPECT_TRUE(fs::is_empty(dir)) << line;
    }
    fs::remove_all(dir);
}

// The private X server refuses 1024x768 full screen, so the game asks before
// it opens a window whenever it tries full screen.
TEST(CommandLine, WindowedHoldsForThisRunAndLeavesTheConfiguration) {
    GameHarness g("cmdline-windowed");
    const std::string config = configWith({{"fullScreen", "1"}, {"defVideoMode", "3"}});
    g.writeFile("korvane.config", config);
    g.writeFile("auto", "hidecon\n");
    g.setProgram("", {"--windowed"});
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(g.waitForLog("Korvane Ver"));
    // A missing question proves something only once start-up is past that point, hence the waits
    // for the window and the log line first.
    EXPECT_EQ(g.readFile("stderr.txt").find("[Yes/No]"), std::string::npos) << "no full-screen try";
    g.terminate();
    EXPECT_EQ(g.waitExit(), 0);
    EXPECT_NE(g.log().find("Normal Shutdown"), std::string::npos);
    // Read after the exit, so a configuration saved during shutdown would show up too.
    EXPECT_EQ(g.readFile("korvane.config"), config) << "the file still asks for full screen";
}

TEST(CommandLine, FullscreenOverridesAWindowedConfiguration) {
    GameHarness g("cmdline-fullscreen");
    // The reverse of the test above: the file asks for a window and the switch for full screen.
    const std::string config = configWith({{"fullScreen", "0"}, {"defVideoMode", "3"}});
    g.writeFile("korvane.config", config);
    g.setProgram("", {"--fullscreen"});
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    // Full screen covers the whole 1280x1024 screen, where the file asks for a
    // 1024x768 window.
    int width = 0, height = 0;
    EXPECT_TRUE(g.windowSize(width, height));
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 1024);
    g.terminate();
    EXPECT_EQ(g.waitExit(), 0);
    EXPECT_EQ(g.readFile("korvane.config"), config);
}
