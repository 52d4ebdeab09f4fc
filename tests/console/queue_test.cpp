// The command queue, batch files, nop, delay, cmdq and the schedule.
#include "ConsoleFixture.h"

namespace {

using Lines = std::vector<std::string>;

TEST_F(ConsoleTest, QueueHoldsTwoHundredPending) {
    for (int i = 0; i < 200; ++i)
        console.enqueue(("# " + std::to_string(i)).c_str());
    ASSERT_EQ(pending().size(), 200u);
    EXPECT_EQ(pending().front(), "# 0");
    console.processQueue();
    EXPECT_TRUE(console.queueEmpty());
    EXPECT_STREQ(console.lines[1], "# 199");
    EXPECT_STREQ(console.lines[100], "# 100");
}

struct RingCase {
    int enqueued;
    Lines pendingAfter;
};

class QueueRing : public ConsoleTest, public ::testing::WithParamInterface<RingCase> {};

TEST_P(QueueRing, OverfullQueueOverwritesTheOldest) {
    const RingCase& c = GetParam();
    for (int i = 0; i < c.enqueued; ++i)
        console.enqueue(("# " + std::to_string(i)).c_str());
    EXPECT_EQ(pending(), c.pendingAfter) << c.enqueued << " enqueued";
}

INSTANTIATE_TEST_SUITE_P(Ring, QueueRing,
                         ::testing::Values(RingCase{201, {}}, RingCase{402, {}},
                                           RingCase{202, {"# 201"}},
                                           RingCase{203, {"# 201", "# 202"}}));

TEST_F(ConsoleTest, EnqueueCutsAt100) {
    std::string text(130, 'q');
    console.enqueue(text.c_str());
    EXPECT_EQ(pending(), Lines{text.substr(0, 100)});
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
    for (int f = 0; f < 3; ++f) {
        console.print("marker");
        console.processQueue();
        EXPECT_EQ(since("marker"), c.frames[f]) << c.name << ", frame " << f;
    }
}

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
    console.runNow("cmdq 1");
    console.print("marker");
    console.processQueue();
    EXPECT_EQ(since("marker"), (Lines{"# a", "# b"}));
}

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
        FileCase{"101st character a cr", std::string(100, 'c') + "\r", {std::string(100, 'c')}}),
    [](const ::testing::TestParamInfo<FileCase>& info) {
        std::string n = info.param.name;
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

    scheduleTimer.rewind(5.1);
    console.processQueue();
    EXPECT_EQ(since("marker"), Lines{"batch schedule.kvs"});
    console.processQueue();
    EXPECT_EQ(since("marker"), (Lines{"batch schedule.kvs", "# tick"}))
        << "queued lines run in the next frame; the period starts again";

    console.runNow("schedule 0");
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

TEST_F(ConsoleTest, QueuedCommandsLeaveTheTypedLineAlone) {
    std::snprintf(console.lines[0], Console::lineBytes, "%s", "half typ");
    console.enqueue("time");
    console.processQueue();
    EXPECT_STREQ(console.lines[0], "half typ");
    EXPECT_STREQ(console.lines[2], "time");
}

} // namespace
