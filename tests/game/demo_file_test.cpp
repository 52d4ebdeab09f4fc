// The demo file: frames written and read back as they were, its size, and
// every kind of bad file refused with its reason.
#include "GameFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/Demo.h"
#include "game/GameState.h"
#include "support/Files.h"

namespace fs = std::filesystem;

namespace {

// A frame's console lines in the file's own layout.
std::vector<uint8_t> linesOf(const std::vector<std::string>& lines) {
    // Each line is one length byte followed by its text with no terminator, so "live 1" becomes 6
    // and then six characters. A length above 255 would wrap in the cast and misplace the lines
    // after it.
    std::vector<uint8_t> out;
    for (const std::string& l : lines) {
        out.push_back((uint8_t)l.size());
        out.insert(out.end(), l.begin(), l.end());
    }
    return out;
}

// The lines are held as strings beside the frame because a DemoFrame has just a count and a
// pointer to packed bytes. demoOf fills those two in as it writes, so they stay unset here.
struct Recorded {
    DemoFrame frame;
    std::vector<std::string> lines;
};

// Every test starts from the state image of a game in progress. The tests build demos around that
// image and then read them back, or damage them at offsets worked out from its size.
class DemoFile : public GameRules {
  protected:
    void SetUp() override {
        GameRules::SetUp();
        game.newGame();
        game.startLevel(1, 2);
        game.state = GAME;
        state.resize(gameStateMaxBytes());
        // The buffer is made as large as a state can get, then shrunk to the length really
        // written. The exact size matters, since the tests add state.size() to find where the
        // frames begin.
        state.resize(writeGameState(state.data(), state.size()));
    }

    // A demo of the given frames, ended with `fingerprint`.
    std::vector<uint8_t> demoOf(std::vector<Recorded> frames, uint64_t fingerprint = 0x1234) {
        DemoWriter w;
        EXPECT_TRUE(w.begin(state.data(), state.size(), 1 << 20));
        for (Recorded& r : frames) {
            // The frame points into this vector, so it has to live until add returns. The pointer
            // dangles after each turn of the loop, but frames was passed by value and the caller's
            // records never see it.
            const std::vector<uint8_t> l = linesOf(r.lines);
            r.frame.lineCount = (int)r.lines.size();
            r.frame.lines = l.empty() ? nullptr : l.data();
            EXPECT_TRUE(w.add(r.frame));
        }
        w.finish(fingerprint);
        return std::vector<uint8_t>(w.data(), w.data() + w.size());
    }

    // Six frames of every kind: still, walking, looking, a console line and
    // the console open, a menu choice, two lines in one frame.
    static std::vector<Recorded> sampleFrames() {
        std::vector<Recorded> f(6);
        f[0].frame.step = 1.0f / 60.0f;
        f[1].frame.step = 1.0f / 60.0f;
        f[1].frame.input.held = 1u << ACTION_FORWARD | 1u << ACTION_FIRE;
        f[1].frame.input.presses[ACTION_FIRE] = 1;
        f[2].frame.step = 0.02f;
        f[2].frame.input = f[1].frame.input;
        // The held bits stay while the press count goes back to 0: the button is still down from
        // the frame before, without a new press.
        f[2].frame.input.presses[ACTION_FIRE] = 0;
        f[2].frame.input.lookX = -7;
        // 300000 does not fit in 16 bits, so a narrower field would lose part of it. The -7 above
        // does the same job for the sign.
        f[2].frame.input.lookY = 300000;
        f[3].frame.step = 0.25f;
        f[3].frame.consoleOpen = true;
        f[3].lines = {"set level 4"};
        f[4].frame.step = 0.0f;
        // Item 0 is a real choice. A reader that took zero to mean no choice would fail the
        // comparison.
        f[4].frame.menuItem = 0;
        f[4].frame.input.held = 1u << ACTION_PAUSE;
        f[5].frame.step = 0.0f;
        // Two lines in one frame check that their order is kept and that the second is found right
        // behind the first.
        f[5].lines = {"killall", "live 1"};
        return f;
    }

    std::vector<uint8_t> state;
};

// Steps are compared exactly and the input byte for byte, because a replay has to be fed the very
// values that were recorded. The number k just labels a failure.
void expectSameFrame(const DemoFrame& got, const Recorded& want, int k) {
    EXPECT_EQ(got.step, want.frame.step) << k;
    EXPECT_EQ(std::memcmp(&got.input, &want.frame.input, sizeof got.input), 0) << k;
    EXPECT_EQ(got.consoleOpen, want.frame.consoleOpen) << k;
    EXPECT_EQ(got.menuItem, want.frame.menuItem) << k;
    // A wrong count leaves the function here, before the loop below could walk past the lines the
    // frame really has.
    ASSERT_EQ(got.lineCount, (int)want.lines.size()) << k;
    const uint8_t* at = got.lines;
    for (const std::string& line : want.lines) {
        char text[demoLineBytes + 1];
        // demoLine copies one line out as terminated text and returns where the next begins, so
        // the calls must run in file order.
        at = demoLine(at, text);
        EXPECT_EQ(text, line) << k;
    }
}

TEST_F(DemoFile, FramesComeBackAsTheyWereWritten) {
    const std::vector<Recorded> frames = sampleFrames();
    const std::vector<uint8_t> bytes = demoOf(frames, 0xfeedfacecafebeefull);
    DemoData demo;
    ASSERT_TRUE(demo.parse(bytes.data(), bytes.size(), Console::recordedLine).ok());
    EXPECT_EQ(demo.gameVersion, "Korvane 1.01");
    EXPECT_EQ(demo.frameCount, frames.size());
    EXPECT_EQ(demo.fingerprint, 0xfeedfacecafebeefull);
    // The two frames with a step of 0 add nothing, so the sum is about 0.3033 seconds. The
    // tolerance allows for steps stored as floats.
    EXPECT_NEAR(demo.seconds, 1.0 / 60 + 1.0 / 60 + 0.02 + 0.25, 1e-6);
    ASSERT_EQ(demo.stateSize, state.size());
    EXPECT_EQ(std::memcmp(demo.state, state.data(), state.size()), 0);

    DemoFrameReader reader;
    reader.begin(demo);
    DemoFrame f;
    for (size_t k = 0; k < frames.size(); ++k) {
        ASSERT_TRUE(reader.next(f)) << k;
        expectSameFrame(f, frames[k], (int)k);
    }
    EXPECT_FALSE(reader.next(f));
}

TEST_F(DemoFile, AFrameWhereNothingChangesTakesOneByte) {
    // One frame more than a hundred: the demo of a single frame is subtracted below, which cancels
    // header, state, end and the first frame's full step, and leaves the cost of 100 repeats.
    std::vector<Recorded> still(101);
    for (Recorded& r : still)
        r.frame.step = 0.016f;
    const size_t one = demoOf({still[0]}).size();
    const size_t many = demoOf(still).size();
    EXPECT_EQ(many - one, 100u);
    // Looking around each frame: a few bytes more, nowhere near a kilobyte a second.
    std::vector<Recorded> looking = still;
    for (size_t k = 0; k < looking.size(); ++k) {
        // The movement cycles through -2 to 2 and the step grows by 0.00001 each time, so no frame
        // can reuse the values of the one before.
        looking[k].frame.input.lookX = (int)(k % 5) - 2;
        looking[k].frame.step = 0.016f + (float)k * 1e-5f;
    }
    // Sixteen bytes a frame at about 62 frames a second comes to roughly 1000 bytes a second.
    EXPECT_LT(demoOf(looking).size() - one, 100u * 16u);
}

// Every way a file can be wrong, each with its reason.
struct BadFile {
    std::string name;
    std::vector<uint8_t> bytes;
    DemoProblem problem;
};

TEST_F(DemoFile, BadFilesAreRefusedWithTheirReason) {
    const std::vector<uint8_t> good = demoOf(sampleFrames());
    // Where the sections begin: magic 8, version 2, the file's length 4, game
    // version 1 + 12, state length 4, the state, the frames, the end (21 bytes).
    const size_t versionAt = 8, lengthAt = 10, stateLengthAt = 14 + 1 + 12;
    const size_t stateAt = stateLengthAt + 4;
    const size_t framesAt = stateAt + state.size(), endAt = good.size() - 21;
    // The front part keeps the length stored for the whole file, which now promises more bytes
    // than there are. That tells a cut from other damage.
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    // Bytes are overwritten in place, so the size stays the same and the check sum goes stale.
    // Wrap the result in resummed when a case is meant for a later check.
    auto with = [&](size_t at, std::vector<uint8_t> b) {
        std::vector<uint8_t> out = good;
        std::copy(b.begin(), b.end(), out.begin() + at);
        return out;
    };
    // A demo whose length and sum are right again after a change, to reach
    // the checks behind them.
    auto resummed = [](std::vector<uint8_t> b) {
        // The length goes in first, low byte first, because the sum covers it. The sum covers all
        // but its own last 8 bytes.
        for (int i = 0; i < 4; ++i)
            b[10 + i] = (uint8_t)(b.size() >> (8 * i));
        const uint64_t sum = fnv1a64(b.data(), b.size() - 8);
        for (int i = 0; i < 8; ++i)
            b[b.size() - 8 + i] = (uint8_t)(sum >> (8 * i));
        return b;
    };
    std::vector<uint8_t> random(3000);
    // A fixed seed gives the same bytes in every run. The top byte of each value is used, as the
    // low bits of such a generator repeat quickly.
    uint32_t x = 99;
    for (uint8_t& v : random)
        v = (uint8_t)((x = x * 1103515245u + 12345u) >> 24);

    // The verdict depends on which check comes first. Five bytes of the right magic count as
    // truncated, while "hello" matches no part of it and is not a demo. A newer version is
    // reported even with a stale sum; 0x10, 0x27 is version 10000. Cases without resummed that
    // flip a byte rely on the sum, and the summed ones must be caught by the checks of the
    // content.
    std::vector<BadFile> cases = {
        {"empty", {}, DemoProblem::empty},
        {"random bytes", random, DemoProblem::notADemo},
        {"a text file", {'h', 'e', 'l', 'l', 'o', '\n'}, DemoProblem::notADemo},
        {"another magic", with(0, {'K', 'O', 'R', 'V', 'D', 'E', 'M', '0'}), DemoProblem::notADemo},
        {"cut in the magic", cut(5), DemoProblem::truncated},
        {"cut in the version", cut(versionAt + 1), DemoProblem::truncated},
        {"cut in the length", cut(lengthAt + 3), DemoProblem::truncated},
        {"cut in the game version", cut(versionAt + 6), DemoProblem::truncated},
        {"cut in the state length", cut(stateLengthAt + 2), DemoProblem::truncated},
        {"cut in the state", cut(stateAt + state.size() / 3), DemoProblem::truncated},
        {"cut before the frames", cut(framesAt), DemoProblem::truncated},
        {"cut in the frames", cut(framesAt + 9), DemoProblem::truncated},
        {"cut before the end", cut(endAt), DemoProblem::truncated},
        {"cut in the end", cut(endAt + 9), DemoProblem::truncated},
        {"last byte missing", cut(good.size() - 1), DemoProblem::truncated},
        {"version 0", with(versionAt, {0, 0}), DemoProblem::damaged},
        {"a newer version", with(versionAt, {2, 0}), DemoProblem::newerVersion},
        {"a far newer version", with(versionAt, {0x10, 0x27}), DemoProblem::newerVersion},
        {"a flipped state byte", with(stateAt + 100, {(uint8_t)(good[stateAt + 100] ^ 0x10)}),
         DemoProblem::damaged},
        {"a flipped frame byte", with(framesAt + 3, {(uint8_t)(good[framesAt + 3] ^ 1)}),
         DemoProblem::damaged},
        {"a huge state length", with(stateLengthAt, {0xFF, 0xFF, 0xFF, 0xFF}),
         DemoProblem::damaged},
        {"a huge state length, summed", resummed(with(stateLengthAt, {0xFF, 0xFF, 0xFF, 0xFF})),
         DemoProblem::damaged},
        {"a length short of the file",
         with(lengthAt, {(uint8_t)(good.size() - 1), (uint8_t)((good.size() - 1) >> 8),
                         (uint8_t)((good.size() - 1) >> 16), 0}),
         DemoProblem::damaged},
        // A whole file whose start state the game could never hold (page 12).
        {"a state out of range, summed", resummed(with(stateAt + 64, {12, 0, 0, 0})),
         DemoProblem::damaged},
        {"a wrong frame count", resummed(with(endAt + 1, {7, 0, 0, 0})), DemoProblem::damaged},
        {"unknown frame flags", resummed(with(framesAt, {0x40})), DemoProblem::damaged},
        {"a byte after the end",
         [&] {
             // The stored length is left alone and is now one less than the file, the opposite of
             // a cut, hence damaged and not truncated.
             std::vector<uint8_t> b = good;
             b.push_back(0);
             return b;
         }(),
         DemoProblem::damaged},
    };
    // Counts far beyond anything a frame holds, and lines no demo carries,
    // behind a right check sum.
    auto frameFile = [&](std::vector<uint8_t> frame, uint32_t frames = 1) {
        // Header and state come from the good demo, so the frame bytes and the frame count are all
        // that differ between these cases.
        std::vector<uint8_t> b(good.begin(), good.begin() + (long)framesAt);
        b.insert(b.end(), frame.begin(), frame.end());
        b.push_back(FRAME_END);
        for (int i = 0; i < 4; ++i)
            b.push_back((uint8_t)(frames >> (8 * i)));
        // Room for the fingerprint and the check sum, 8 bytes each; resummed fills in the second.
        b.insert(b.end(), 16, 0);
        return resummed(b);
    };
    // Low byte first this is 0x3C800000, a float with exponent 121 - 127 = -6 and no fraction, so
    // 2 to the power -6.
    const uint8_t step[4] = {0, 0, 0x80, 0x3C}; // 1/64 s
    auto frame = [&](uint8_t flags, std::vector<uint8_t> rest) {
        std::vector<uint8_t> f{flags, step[0], step[1], step[2], step[3]};
        f.insert(f.end(), rest.begin(), rest.end());
        return f;
    };
    // A line count of 1, a length byte, then the text: "quit" gives 1, 4 and four letters.
    auto line = [](const std::string& text) {
        std::vector<uint8_t> l{1, (uint8_t)text.size()};
        l.insert(l.end(), text.begin(), text.end());
        return l;
    };
    // The good frame comes first to show that the builders make valid files, so each refusal is
    // due to its own defect. Input is a count, then pairs of offset and value with rising offsets:
    // {2, 4, 1, 3, 1} goes from 4 back to 3. The huge input count is 4294967295 in groups of seven
    // bits, the huge line count 2097151. The two bad steps are -1.0 and a NaN.
    const std::vector<BadFile> frameCases = {
        {"the good frame", frameFile(frame(FRAME_INPUT, {1, 0, 1})), DemoProblem::none},
        {"no frames at all", frameFile({}, 0), DemoProblem::empty},
        {"a huge input count", frameFile(frame(FRAME_INPUT, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F})),
         DemoProblem::damaged},
        {"an input byte past the record", frameFile(frame(FRAME_INPUT, {1, 200, 1})),
         DemoProblem::damaged},
        {"input bytes out of order", frameFile(frame(FRAME_INPUT, {2, 4, 1, 3, 1})),
         DemoProblem::damaged},
        {"a varint that never ends",
         frameFile(frame(FRAME_INPUT, {0x81, 0x81, 0x81, 0x81, 0x81, 1})), DemoProblem::damaged},
        {"a huge line count",
         frameFile(frame(FRAME_LINES, {0xFF, 0xFF, 0x7F, 4, 'l', 'i', 'v', 'e'})),
         DemoProblem::damaged},
        {"a line longer than the console's", frameFile(frame(FRAME_LINES, {1, 200, 'x'})),
         DemoProblem::damaged},
        {"an empty line", frameFile(frame(FRAME_LINES, {1, 0})), DemoProblem::damaged},
        {"a line that ends the game", frameFile(frame(FRAME_LINES, line("quit"))),
         DemoProblem::damaged},
        {"a line that runs a batch", frameFile(frame(FRAME_LINES, line("batch auto"))),
         DemoProblem::damaged},
        {"a line that changes the game", frameFile(frame(FRAME_LINES, line("killall"))),
         DemoProblem::none},
        {"a menu item past the page", frameFile(frame(FRAME_MENU, {12})), DemoProblem::damaged},
        {"a negative step", frameFile({0, 0, 0, 0x80, 0xBF}), DemoProblem::damaged},
        {"a step that is no number", frameFile({0, 0, 0, 0xC0, 0x7F}), DemoProblem::damaged},
        {"the same step before any", frameFile({FRAME_SAME_STEP}), DemoProblem::none},
    };
    cases.insert(cases.end(), frameCases.begin(), frameCases.end());

    // If the undamaged demo did not parse, the refusals below would prove nothing, so the test
    // stops here.
    ASSERT_TRUE(DemoData().parse(good.data(), good.size(), Console::recordedLine).ok());
    for (const BadFile& c : cases) {
        // A new DemoData for each case keeps the result of one parse from colouring the next.
        DemoData demo;
        const DemoCheck check = demo.parse(c.bytes.data(), c.bytes.size(), Console::recordedLine);
        EXPECT_EQ((int)check.problem, (int)c.problem) << c.name << ": " << demoProblemText(check);
    }
    // What the reasons say.
    DemoData demo;
    std::vector<uint8_t> newer = with(versionAt, {2, 0});
    EXPECT_EQ(demoProblemText(demo.parse(newer.data(), newer.size())),
              "needs format version 2, this game reads version 1");
    EXPECT_EQ(demoProblemText({DemoProblem::truncated, 0}), "truncated");
    EXPECT_EQ(demoProblemText({DemoProblem::damaged, 0}), "damaged");
    EXPECT_EQ(demoProblemText({DemoProblem::notADemo, 0}), "not a demo");
    EXPECT_EQ(demoProblemText({DemoProblem::empty, 0}), "empty");
}

// Every cut of a whole demo is refused, never read past, never taken.
TEST_F(DemoFile, EveryCutIsRefused) {
    std::vector<Recorded> frames = sampleFrames();
    const std::vector<uint8_t> good = demoOf(frames);
    const size_t framesAt = 8 + 2 + 4 + 1 + 12 + 4 + state.size();
    for (size_t n = 0; n < good.size(); n += (n < 64 || n + 64 > framesAt) ? 1 : 509) {
        // A copy of its own size, so a read past the end is caught.
        std::vector<uint8_t> part(good.begin(), good.begin() + (long)n);
        DemoData demo;
        const DemoCheck check = demo.parse(part.data(), part.size(), Console::recordedLine);
        EXPECT_FALSE(check.ok()) << n;
        // Zero bytes may be called empty; any longer piece must be called truncated, since its
        // beginning is still that of a demo.
        EXPECT_TRUE(check.problem == DemoProblem::truncated ||
                    (n == 0 && check.problem == DemoProblem::empty))
            << n << ": " << demoProblemText(check);
    }
}

TEST(DemoNames, LettersDigitsDashAndUnderscoreOnly) {
    // The limit is tested from both sides: 64 characters pass and 65 do not.
    const std::string longest(64, 'x'), tooLong(65, 'x');
    for (const char* ok : {"a", "run1", "Ultra-Hard_401", "0", longest.c_str()})
        EXPECT_TRUE(demoNameValid(ok)) << ok;
    // Dots and slashes are refused because the name becomes part of a path, as demoPath shows
    // below. The accented letter is two bytes outside ASCII.
    for (const char* bad :
         {"", "a b", "../x", "a/b", "x.demo", "caf\xc3\xa9", "a\tb", "-x*", tooLong.c_str()})
        EXPECT_FALSE(demoNameValid(bad)) << bad;
    EXPECT_FALSE(demoNameValid(nullptr));
    EXPECT_EQ(demoPath("run1"), "demos/run1.demo");
}

// Demo files are read bounded and never block, whatever stands at the path.
TEST(DemoFiles, OnlyARegularFileOfBoundedSizeIsRead) {
    const fs::path dir = makeTempDir("demo-files");
    // One buffer serves all the reads, so the check for emptiness further down covers each refusal
    // before it.
    std::vector<uint8_t> bytes;
    EXPECT_EQ((int)readDemoFile((dir / "missing.demo").string().c_str(), 1000, bytes).problem,
              (int)DemoProblem::notFound);
    fs::create_directory(dir / "folder.demo");
    EXPECT_EQ((int)readDemoFile((dir / "folder.demo").string().c_str(), 1000, bytes).problem,
              (int)DemoProblem::notAFile);
#ifndef _WIN32
    // Opening a FIFO that has no writer normally blocks, so a reader that simply opened it would
    // hang the test instead of failing it.
    ASSERT_EQ(mkfifo((dir / "fifo.demo").c_str(), 0600), 0);
    EXPECT_EQ((int)readDemoFile((dir / "fifo.demo").string().c_str(), 1000, bytes).problem,
              (int)DemoProblem::notAFile)
        << "a FIFO must neither block nor be read";
#endif
    { std::ofstream(dir / "big.demo").put('x'); }
    // One byte above the limit of 1000 that is passed to the reader.
    fs::resize_file(dir / "big.demo", 1001);
    EXPECT_EQ((int)readDemoFile((dir / "big.demo").string().c_str(), 1000, bytes).problem,
              (int)DemoProblem::tooLarge);
    EXPECT_TRUE(bytes.empty());
    std::ofstream(dir / "small.demo") << "KORV";
    // Four bytes are no whole demo, yet the read succeeds: readDemoFile judges the kind and size
    // of the file and leaves the content to parse.
    EXPECT_TRUE(readDemoFile((dir / "small.demo").string().c_str(), 1000, bytes).ok());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "KORV");
    fs::remove_all(dir);
}

} // namespace
