// SPDX-License-Identifier: GPL-2.0-or-later
// The command queue, batch files, nop, delay, cmdq and the schedule.
#include <sstream>
#include <sys/stat.h>

#include "ConsoleFixture.h"
#include "core/platform/Platform.h"

namespace {

using Lines = std::vector<std::string>;

namespace {
std::string repeat(const char* text, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += text;
    return s;
}
} // namespace

TEST_F(ConsoleTest, QueueHoldsTwoHundredPending) {
    for (int i = 0; i < 200; ++i)
        console.enqueue(("# " + std::to_string(i)).c_str());
    ASSERT_EQ(pending().size(), 200u);
    EXPECT_EQ(pending().front(), "# 0");
    console.processQueue();
    EXPECT_TRUE(console.queueEmpty());
    // lines[0] is the line being typed and printed lines start at 1, the newest first, so the 200
    // commands that ran in one call stand in reverse: "# 199" at 1, "# 100" at 100.
    EXPECT_STREQ(console.lines[1], "# 199");
    EXPECT_STREQ(console.lines[100], "# 100");
}

// Past its 200 pending commands the queue drops the new ones and says so once.
struct CapacityCase {
    int enqueued;
    size_t pendingAfter;
    int replies; // how often the console says the queue is full
};

class QueueCapacity : public ConsoleTest, public ::testing::WithParamInterface<CapacityCase> {};

// With 402 enqueued the first 200 stay and 202 are dropped, yet only one reply is printed. The
// count of replies starts at lines[1], because lines[0] is the typed line and holds no output.
TEST_P(QueueCapacity, FullQueueDropsTheNewLineAndSaysSoOnce) {
    const CapacityCase& c = GetParam();
    for (int i = 0; i < c.enqueued; ++i)
        console.enqueue(("# " + std::to_string(i)).c_str());
    Lines queued = pending();
    ASSERT_EQ(queued.size(), c.pendingAfter) << c.enqueued << " enqueued";
    for (size_t i = 0; i < queued.size(); ++i)
        EXPECT_EQ(queued[i], "# " + std::to_string(i)) << "the oldest are kept, in order";
    int said = 0;
    for (int i = 1; i < Console::lineCount; ++i)
        said += std::string(console.lines[i]) == Console::queueFullReply;
    EXPECT_EQ(said, c.replies);
}

INSTANTIATE_TEST_SUITE_P(Capacity, QueueCapacity,
                         ::testing::Values(CapacityCase{199, 199, 0}, CapacityCase{200, 200, 0},
                                           CapacityCase{201, 200, 1}, CapacityCase{202, 200, 1},
                                           CapacityCase{402, 200, 1}));

TEST_F(ConsoleTest, QueueFullIsSaidAgainOnlyAfterTheQueueDrained) {
    for (int i = 0; i < 201; ++i)
        console.enqueue("# a");
    console.processQueue(); // the 200 run
    console.print("marker");
    for (int i = 0; i < 205; ++i)
        console.enqueue("# b");
    EXPECT_EQ(since("marker"), Lines{Console::queueFullReply});
}

TEST_F(ConsoleTest, EnqueueCutsAt100) {
    std::string text(130, 'q');
    console.enqueue(text.c_str());
    EXPECT_EQ(pending(), Lines{text.substr(0, 100)});
}

// 130 characters of two bytes are cut to 100, which is 200 bytes. The printed line mixes sizes: x
// and 99 characters of three bytes make 100 characters in 298 bytes, so a cut at 100 bytes would
// fail both checks.
TEST_F(ConsoleTest, EnqueueAndPrintCutAt100CharactersNotBytes) {
    const std::string greek = repeat("\xce\xa9", 130);
    console.enqueue(greek.c_str());
    EXPECT_EQ(pending(), Lines{repeat("\xce\xa9", 100)});
    console.print(("x" + repeat("\xe2\x82\xac", 120)).c_str());
    EXPECT_EQ(std::string(console.lastLine()), "x" + repeat("\xe2\x82\xac", 99));
}

TEST_F(ConsoleTest, BatchOfThreeRunsInOneFrame) {
    writeFile("three", "# a\n# b\n# c\n");
    console.print("marker");
    console.runNow("batch three");
    EXPECT_EQ(since("marker"), Lines{"batch three"}) << "only queued";
    console.processQueue();
    EXPECT_EQ(since("marker"), (Lines{"batch three", "# a", "# b", "# c"}));
}

struct SplitCase {
    const char* name;
    const char* batch;
    Lines frames[3]; // lines printed in each of three frames
};

class BatchFrames : public ConsoleTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(BatchFrames, PauseCommandsEndTheFramesRun) {
    const SplitCase& c = GetParam();
    writeFile("inner", "# i\n");
    writeFile("b", c.batch);
    console.runBatchFile("b");
    // since() looks from the newest marker, so printing one before each call keeps the output of
    // the three frames apart.
    for (int f = 0; f < 3; ++f) {
        console.print("marker");
        console.processQueue();
        EXPECT_EQ(since("marker"), c.frames[f]) << c.name << ", frame " << f;
    }
}

// nop and cmdq 0 still print themselves before they stop the run: after nop the rest follows in
// the next frame, after cmdq 0 it stays held for all three frames. In the nested case the line
// from inner joins the end of the queue, so "# i" comes after "# c".
INSTANTIATE_TEST_SUITE_P(
    Batches, BatchFrames,
    ::testing::Values(SplitCase{"nop", "# a\nnop\n# b\n", {{"# a", "nop"}, {"# b"}, {}}},
                      SplitCase{"two nops", "nop\nnop\n# b", {{"nop"}, {"nop"}, {"# b"}}},
                      // A negative delay does not stop the run; it is cleared in the same frame.
                      SplitCase{"negative delay", "delay -1\n# b\n", {{"delay -1", "# b"}, {}, {}}},
                      SplitCase{"cmdq 0", "# a\ncmdq 0\n# b\n", {{"# a", "cmdq 0"}, {}, {}}},
                      SplitCase{"nested",
                                "# a\nbatch inner\n# c\n",
                                {{"# a", "batch inner", "# c", "# i"}, {}, {}}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

TEST_F(ConsoleTest, MissingNestedBatchIsReportedInOrder) {
    writeFile("outer", "batch missing\n# after\n");
    console.runBatchFile("outer");
    console.print("marker");
    console.processQueue();
    EXPECT_EQ(since("marker"), (Lines{"batch missing", "file not found", "# after"}));
}

TEST_F(ConsoleTest, DelayHoldsTheQueueUntilItHasPassed) {
    writeFile("b", "# a\ndelay 2\n# b\n");
    console.runBatchFile("b");
    console.print("marker");
    console.processQueue();
    EXPECT_EQ(since("marker"), (Lines{"# a", "delay 2"}));
    EXPECT_FLOAT_EQ(console.delay, 2.0f);

    console.print("marker");
    console.processQueue();
    EXPECT_TRUE(since("marker").empty()) << "still within the delay";

    // Moves the timer back 2.1 seconds, past the delay of 2, so the test need not wait. The call
    // after it only clears the delay and runs nothing; "# b" needs one more.
    console.delayTimer.rewind(2.1);
    console.processQueue(); // the delay ends in this frame's expiry step
    EXPECT_FLOAT_EQ(console.delay, 0.0f);
    EXPECT_TRUE(since("marker").empty());
    console.processQueue();
    EXPECT_EQ(since("marker"), Lines{"# b"});
}

TEST_F(ConsoleTest, CmdqZeroHoldsTheQueueUntilSwitchedOn) {
    cmdq = 0;
    writeFile("b", "# a\n# b\n");
    console.runBatchFile("b");
    console.processQueue();
    console.processQueue();
    EXPECT_EQ(pending().size(), 2u);
    // runNow goes past the queue. The same command put into the queue would be held there with the
    // rest.
    console.runNow("cmdq 1");
    console.print("marker");
    console.processQueue();
    EXPECT_EQ(since("marker"), (Lines{"# a", "# b"}));
}

// A pending nop is used up by the first command that runs, not by a call that finds the queue
// empty. So the empty run leaves it at 1, the next run stops after "# a" and clears it, and "# b"
// follows in the run after that.
TEST_F(ConsoleTest, TypedNopEndsTheNextRunAfterOneCommand) {
    console.runNow("nop");
    console.processQueue();
    EXPECT_EQ(console.nopPending, 1) << "no command ran, so the nop stays pending";
    console.enqueue("# a");
    console.enqueue("# b");
    console.print("marker");
    console.processQueue();
    EXPECT_EQ(since("marker"), Lines{"# a"});
    EXPECT_EQ(console.nopPending, 0);
    console.processQueue();
    EXPECT_EQ(since("marker"), (Lines{"# a", "# b"}));
}

struct FileCase {
    const char* name;
    std::string content;
    Lines queued;
};

class BatchReading : public ConsoleTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(BatchReading, EveryLineQueuedOnceInOrder) {
    const FileCase& c = GetParam();
    writeFile("batch file", c.content);
    console.runNow("batch batch file"); // the name runs to the end of the line
    EXPECT_EQ(pending(), c.queued) << c.name;
}

// A line end closes its line and opens no new one: two line ends after time give time and one
// empty line, and an empty file gives none. Of a line of 150 characters the last 50 are dropped,
// not queued as a second command. The carriage return before a line feed is no part of the line,
// so 100 characters followed by both stay whole.
INSTANTIATE_TEST_SUITE_P(
    Files, BatchReading,
    ::testing::Values(
        FileCase{"lf", "time\nlist\n", {"time", "list"}},
        FileCase{"crlf", "time\r\nlist\r\n", {"time", "list"}},
        FileCase{"mixed", "time\r\nlist\n# x", {"time", "list", "# x"}},
        FileCase{"no last line end", "a\nb", {"a", "b"}},
        FileCase{"ends with an empty line", "time\n\n", {"time", ""}}, FileCase{"empty", "", {}},
        FileCase{"lone cr stays", "a\rb\n", {"a\rb"}},
        FileCase{"percent", "# 100% %s %n\n", {"# 100% %s %n"}},
        FileCase{"long line cut at 100",
                 std::string(150, 'a') + "\r\nnext\n",
                 {std::string(100, 'a'), "next"}},
        FileCase{"exactly 100 with crlf", std::string(100, 'b') + "\r\n", {std::string(100, 'b')}},
        FileCase{"101st character a cr", std::string(100, 'c') + "\r", {std::string(100, 'c')}},
        // UTF-8 lines count characters and are cut only where one ends; bytes
        // that are no UTF-8 are kept as they stand, each a character.
        FileCase{"cyrillic cut at 100 characters", repeat("\xd0\x96", 130) + "\nnext\n",
                 {repeat("\xd0\x96", 100), "next"}},
        FileCase{"four-byte characters cut at 100", repeat("\xf0\x9f\x98\x80", 101) + "\r\n",
                 {repeat("\xf0\x9f\x98\x80", 100)}},
        FileCase{"code page bytes kept", "# Gr\xfc\xdf\xe9\r\n" + std::string(120, '\xe9') + "\n",
                 {"# Gr\xfc\xdf\xe9", std::string(100, '\xe9')}}),
    [](const ::testing::TestParamInfo<FileCase>& info) {
        std::string n = info.param.name;
        // isalnum is defined only for EOF and values an unsigned char can hold, hence the cast.
        // Blanks and hyphens both become underscores, so two case names must differ in more than
        // those.
        for (char& ch : n)
            if (!isalnum((unsigned char)ch)) ch = '_';
        return n;
    });

TEST_F(ConsoleTest, EmptyQueuedCommandDoesNothing) {
    writeFile("b", "\n\n");
    console.runBatchFile("b");
    console.print("marker");
    console.processQueue();
    EXPECT_TRUE(since("marker").empty());
    EXPECT_TRUE(console.queueEmpty());
}

struct MissingCase {
    const char* line;
};

class MissingBatch : public ConsoleTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingBatch, SaysFileNotFoundAndQueuesNothing) {
    std::filesystem::create_directory(dir_ / "folder");
    console.runNow(GetParam().line);
    EXPECT_STREQ(console.lastLine(), "file not found");
    EXPECT_TRUE(console.queueEmpty());
}

// The name may be missing on disk, a folder, or empty. /dev/zero never comes to an end, so a batch
// reader that looked for its end would not return; it has to be refused before that.
INSTANTIATE_TEST_SUITE_P(Names, MissingBatch,
                         ::testing::Values(MissingCase{"batch nothing"},
                                           MissingCase{"demo nothing"}, MissingCase{"batch folder"},
                                           MissingCase{"batch "}, MissingCase{"batch /dev/zero"}));

TEST_F(ConsoleTest, DemoIsTheSameAsBatch) {
    writeFile("d", "# demo line\n");
    console.runNow("demo d");
    EXPECT_EQ(pending(), Lines{"# demo line"});
}

TEST_F(ConsoleTest, ScheduleRunsItsBatchEveryPeriod) {
    writeFile("schedule.kvs", "# tick\n");
    console.runNow("schedule 5");
    EXPECT_STREQ(console.lastLine(), "Repeat job scheduled.");

    console.print("marker");
    console.processQueue();
    EXPECT_TRUE(since("marker").empty()) << "the first run comes after the period";

    // 5.1 seconds is just past the period. The call that finds it due only echoes the batch
    // command and queues the file; the lines wait for the next call, which does not start the
    // batch again because the period has restarted.
    scheduleTimer.rewind(5.1);
    console.processQueue();
    EXPECT_EQ(since("marker"), Lines{"batch schedule.kvs"});
    console.processQueue();
    EXPECT_EQ(since("marker"), (Lines{"batch schedule.kvs", "# tick"}))
        << "queued lines run in the next frame; the period starts again";

    console.runNow("schedule 0");
    // Far longer than the period set before, which shows that 0 switches the schedule off and does
    // not make it due at every call.
    scheduleTimer.rewind(100.0);
    console.print("marker");
    console.processQueue();
    EXPECT_TRUE(since("marker").empty());
}

TEST_F(ConsoleTest, MissingScheduleFileIsReportedEachPeriod) {
    console.runNow("schedule 1");
    for (int i = 0; i < 2; ++i) {
        scheduleTimer.rewind(1.5);
        console.print("marker");
        console.processQueue();
        EXPECT_EQ(since("marker"), (Lines{"batch schedule.kvs", "file not found"}));
    }
}

// A schedule.kvs that is no batch is refused every period as a missing one
// is, and why goes into the log once, until it is a batch again.
TEST_F(ConsoleTest, ARefusedScheduleFileIsLoggedOnce) {
    openTestLog();
    const std::string why = "Left schedule.kvs as it is: it is a folder, not a file\n";
    auto said = [&] {
        const std::string log = logText();
        size_t n = 0;
        for (size_t at = log.find(why); at != std::string::npos; at = log.find(why, at + 1))
            ++n;
        return n;
    };
    // A period: the schedule starts its batch, whose lines run next.
    auto period = [&](const Lines& expected) {
        scheduleTimer.rewind(1.5);
        console.print("marker");
        console.processQueue();
        // The first call finds the schedule due and queues the file, the second runs what it
        // queued; after a refused file the second has nothing to run.
        console.processQueue();
        EXPECT_EQ(since("marker"), expected);
    };
    std::filesystem::create_directory(dir_ / "schedule.kvs");
    console.runNow("schedule 1");
    for (int i = 0; i < 3; ++i)
        period({"batch schedule.kvs", "file not found"});
    EXPECT_EQ(said(), 1u) << logText();

    std::filesystem::remove(dir_ / "schedule.kvs");
    writeFile("schedule.kvs", "# tick\n");
    // A batch that can be read in between makes the next refusal count as a new one. The file has
    // to be removed first, as a folder cannot be created under a name in use. Three refusals, one
    // good run and two refusals therefore leave two log lines.
    period({"batch schedule.kvs", "# tick"});
    std::filesystem::remove(dir_ / "schedule.kvs");
    std::filesystem::create_directory(dir_ / "schedule.kvs");
    period({"batch schedule.kvs", "file not found"});
    period({"batch schedule.kvs", "file not found"});
    EXPECT_EQ(said(), 2u) << "said again once it was refused anew\n" << logText();
    console.runNow("schedule 0");
}

TEST_F(ConsoleTest, QueuedCommandsLeaveTheTypedLineAlone) {
    std::snprintf(console.lines[0], Console::lineBytes, "%s", "half typ");
    console.enqueue("time");
    console.processQueue();
    EXPECT_STREQ(console.lines[0], "half typ");
    EXPECT_STREQ(console.lines[2], "time");
}

// ---- batches longer than the queue, and the work of one frame ----

std::string timeLines(int from, int to) {
    // Each command writes its own label to the log, which lets a test read back the order in which
    // hundreds of commands ran. Both ends count: 1 to 250 gives 250 lines.
    std::string s;
    for (int i = from; i <= to; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "time -l -t L%03d\n", i);
        s += line;
    }
    return s;
}

// The custom texts of the logged time lines, in log order.
Lines loggedTexts(const std::string& log) {
    Lines out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        size_t blank = line.rfind(' ');
        if (blank != std::string::npos) out.push_back(line.substr(blank + 1));
    }
    return out;
}

Lines labels(int from, int to) {
    Lines out;
    for (int i = from; i <= to; ++i) {
        char label[16];
        std::snprintf(label, sizeof label, "L%03d", i);
        out.push_back(label);
    }
    return out;
}

TEST_F(ConsoleTest, BatchLongerThanTheQueueRunsCompletelyInOrder) {
    openTestLog();
    writeFile("long", timeLines(1, 250));
    console.runBatchFile("long");
    // 200 of the 250 lines fill the queue and the other 50 wait as one source. processQueue takes
    // them in as places come free, so the limit on pending lines is no limit on the length of a
    // batch, and no queue-full reply is due.
    EXPECT_EQ(pending().size(), 200u);
    EXPECT_EQ(console.waitingSources(), 1) << "the rest is read as the queue drains";
    console.processQueue();
    EXPECT_EQ(loggedTexts(logText()), labels(1, 250)) << "all in the same frame";
    EXPECT_TRUE(console.queueEmpty());
    EXPECT_EQ(console.waitingSources(), 0);
    for (int i = 1; i < Console::lineCount; ++i)
        EXPECT_STRNE(console.lines[i], Console::queueFullReply);
}

TEST_F(ConsoleTest, LongBatchHeldByCmdqLosesNothing) {
    openTestLog();
    cmdq = 0;
    writeFile("long", timeLines(1, 250));
    console.runBatchFile("long");
    console.processQueue();
    console.processQueue();
    EXPECT_EQ(logText(), "");
    console.runNow("cmdq 1");
    console.processQueue();
    EXPECT_EQ(loggedTexts(logText()), labels(1, 250));
}

TEST_F(ConsoleTest, LinesQueuedFromALongBatchKeepTheirOrder) {
    // A nested batch and a "<<" line inside a long batch come after all of its
    // lines, as they would with a queue of any length.
    openTestLog();
    std::string outer = timeLines(1, 9) + "batch inner\n" + timeLines(11, 19) +
                        "<<time -l -t HELD\n" + timeLines(21, 250);
    writeFile("outer", outer);
    writeFile("inner", "time -l -t INNER\n");
    console.runBatchFile("outer");
    console.processQueue();
    Lines expected = labels(1, 9);
    for (const std::string& l : labels(11, 19))
        expected.push_back(l);
    for (const std::string& l : labels(21, 250))
        expected.push_back(l);
    expected.push_back("INNER");
    expected.push_back("HELD");
    EXPECT_EQ(loggedTexts(logText()), expected);
}

TEST_F(ConsoleTest, SelfCallingBatchRunsOnceAFrame) {
    writeFile("loop", "# tick\nbatch loop\n");
    console.runNow("batch loop");
    console.print("marker");
    console.processQueue();
    // The first call runs "# tick", then "batch loop", which queues both lines again; "# tick"
    // runs, but the second "batch loop" waits, since a frame starts only one batch from the queue.
    // Without that limit the file would keep refilling the queue within the same frame.
    EXPECT_EQ(since("marker"), (Lines{"# tick", "batch loop", "# tick"}));
    for (int f = 0; f < 3; ++f) {
        console.print("marker");
        console.processQueue();
        EXPECT_EQ(since("marker"), (Lines{"batch loop", "# tick"})) << "frame " << f;
    }
    EXPECT_EQ(pending(), Lines{"batch loop"});
}

TEST_F(ConsoleTest, OneBatchAFrameStartsFromTheQueue) {
    writeFile("both", "batch a\nbatch b\n# end\n");
    writeFile("a", "# a\n");
    writeFile("b", "# b\n");
    console.runBatchFile("both");
    console.print("marker");
    console.processQueue();
    // "batch b" would be the second batch, so the frame stops in front of it, and "# end" waits as
    // well because nothing overtakes. Meanwhile "# a" has joined the queue behind "# end", which
    // gives the order of the second frame.
    EXPECT_EQ(since("marker"), Lines{"batch a"});
    console.print("marker");
    console.processQueue();
    EXPECT_EQ(since("marker"), (Lines{"batch b", "# end", "# a", "# b"}));
}

TEST_F(ConsoleTest, AFrameRunsAtMostItsShareOfCommands) {
    std::string many;
    // 1500 lines have to be done in two calls, so commandsPerFrame must be 750 or more for the
    // last checks to hold, and below 1500 for the limit to show at all.
    for (int i = 0; i < 1500; ++i)
        many += "# " + std::to_string(i) + "\n";
    writeFile("many", many);
    console.runBatchFile("many");
    console.processQueue();
    EXPECT_STREQ(console.lastLine(),
                 ("# " + std::to_string(Console::commandsPerFrame - 1)).c_str());
    console.processQueue();
    EXPECT_STREQ(console.lastLine(), "# 1499");
    EXPECT_TRUE(console.queueEmpty());
}

TEST_F(ConsoleTest, WaitingLinesAreBoundedAndTheRestDroppedWithOneReply) {
    openTestLog();
    cmdq = 0;
    writeFile("long", timeLines(1, 250));
    console.runBatchFile("long");
    console.print("marker");
    // The long batch already takes one source, and a line enqueued while it waits becomes a source
    // of its own, so it cannot overtake the batch. That leaves room for batchSources - 1 lines; of
    // the batchSources + 3 sent, the last 4 are dropped with one reply.
    for (int i = 0; i < Console::batchSources + 3; ++i)
        console.enqueue(("time -l -t W" + std::to_string(i)).c_str());
    EXPECT_EQ(since("marker"), Lines{Console::queueFullReply});
    EXPECT_EQ(console.waitingSources(), Console::batchSources);
    console.runNow("cmdq 1");
    console.processQueue();
    Lines expected = labels(1, 250);
    for (int i = 0; i < Console::batchSources - 1; ++i)
        expected.push_back("W" + std::to_string(i));
    EXPECT_EQ(loggedTexts(logText()), expected);
}

TEST_F(ConsoleTest, StopEndsEarlyWhenTheGameIsAskedToQuit) {
    platform::postQuit();
    FrameTimer clock;
    clock.lap();
    console.runNow("stop 120");
    EXPECT_LT(clock.elapsed(), 60.0) << "the halt noticed the quit";
    // The quit is still there for the main loop.
    platform::Event e;
    // stop may only look at the quit, not take it: the event must still come out of pollEvent, and
    // after that none is pending.
    ASSERT_TRUE(platform::pollEvent(e));
    EXPECT_EQ(e.type, platform::Event::quit);
    EXPECT_FALSE(platform::quitPending());
}

// A batch (or demo) that is no plain file, or larger than any batch, is not
// run: one "file not found" as for a missing one, nothing queued, nothing
// waited on, and the log says why.
TEST_F(ConsoleTest, BatchesThatAreNoFilesOrTooLargeAreNotRun) {
    // Opening a FIFO that has no writer can block for good. The alarm ends the test process after
    // 60 seconds in that case, and alarm(0) at the end cancels it.
    alarm(60);
    openTestLog();
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    std::filesystem::create_directory(dir_ / "folder");
    writeFile("huge", "time\n");
    // One byte above the limit, the smallest size that must be refused. The log text checked below
    // spells out that size, 1048577, so it has to change along with batchByteLimit.
    std::filesystem::resize_file(dir_ / "huge", (uintmax_t)Console::batchByteLimit + 1);
    for (const char* command : {"batch ", "demo "}) {
        for (const char* name : {"fifo", "folder", "huge"}) {
            const std::string line = std::string(command) + name;
            SCOPED_TRACE(line);
            console.print("marker");
            console.runNow(line.c_str());
            EXPECT_EQ(since("marker"), (Lines{line, "file not found"}));
            EXPECT_EQ(pending(), Lines{});
            EXPECT_EQ(console.waitingSources(), 0);
        }
    }
    const std::string log = logText();
    EXPECT_NE(log.find("Left fifo as it is: it is a FIFO, not a file\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Left folder as it is: it is a folder, not a file\n"), std::string::npos);
    EXPECT_NE(log.find("Left huge as it is: 1048577 bytes, more than such a file can be\n"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::is_fifo(dir_ / "fifo"));
    alarm(0);
}

} // namespace
