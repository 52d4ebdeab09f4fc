#pragma once
// Demos: a game recorded frame by frame and played back exactly. What enters
// the game is recorded, never what it drew: the game's whole state once at
// the start, then per frame its time step, the player's input record, whether
// the console had the keyboard, the console lines that changed the game and
// the menu item chosen. Played back from the same start the same frames give
// the same game, in any process and at any pace.
//
// The file (little-endian):
//   "KORVDEMO", u16 format version, u32 the file's length in bytes,
//   u8 length + the game's version text,
//   u32 length + the start state (game/GameState.h),
//   the frames, each: u8 flags, then by flag
//     FRAME_SAME_STEP clear: the step as a float's 4 bytes
//     FRAME_INPUT:   varint n, n x (u8 byte index, u8 value): the bytes of the
//                    input record that changed since the frame before
//     FRAME_LINES:   varint n, n x (u8 length, the line's characters)
//     FRAME_MENU:    u8 item chosen on the page shown
//     FRAME_CONSOLE: no data; the console had the keyboard
//   the end: u8 0x80, u32 frames, u64 the state fingerprint at the end,
//   u64 FNV-1a check sum of every byte before it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/FrameTimer.h"
#include "core/PlayInput.h"

constexpr char demoMagic[8] = {'K', 'O', 'R', 'V', 'D', 'E', 'M', 'O'};
constexpr int demoFormatVersion = 1;
// A console line as UTF-8, as far as its one-byte length reaches: a line of
// Latin, Greek or Cyrillic letters goes in whole.
constexpr int demoLineBytes = 255;
constexpr int demoLinesPerFrame = 2048;      // more than a frame's console ever runs
constexpr size_t demoFrameBytes = 32u << 20; // the frames a recording holds
constexpr size_t demoFileLimit = 48u << 20;  // larger files are not read

enum DemoFrameFlag : uint8_t {
    FRAME_INPUT = 1,
    FRAME_CONSOLE = 2,
    FRAME_LINES = 4,
    FRAME_MENU = 8,
    FRAME_SAME_STEP = 16,
    FRAME_END = 0x80
};

// What one frame handed the game.
struct DemoFrame {
    float step = 0.0f;
    PlayInput input;
    bool consoleOpen = false;
    int menuItem = -1; // chosen with Enter on the page shown; -1 none
    int lineCount = 0;
    const uint8_t* lines = nullptr; // lineCount x (u8 length, characters)
};

// Copies the line at `at` (one of a frame's lines) into `out` and returns
// where the next one starts.
const uint8_t* demoLine(const uint8_t* at, char (&out)[demoLineBytes + 1]);

// Why a demo cannot be played.
enum class DemoProblem {
    none,
    badName,
    notFound,
    unreadable,
    notAFile,
    tooLarge,
    empty,
    notADemo,
    truncated,
    damaged,
    newerVersion
};

struct DemoCheck {
    DemoProblem problem = DemoProblem::none;
    int version = 0; // newerVersion: the format version the file needs
    bool ok() const { return problem == DemoProblem::none; }
};

// The reason as the game says it after "Demo NAME: ".
std::string demoProblemText(const DemoCheck& check);

// A demo file read as a whole and checked through to its end. It points into
// the bytes it was given; they must outlive it.
struct DemoData {
    std::string gameVersion;
    const uint8_t* state = nullptr;
    size_t stateSize = 0;
    const uint8_t* frames = nullptr; // the first frame
    size_t framesSize = 0;           // up to the end marker
    uint32_t frameCount = 0;
    uint64_t fingerprint = 0; // the state at the end of the recording
    double seconds = 0.0;     // the recorded steps added up

    // `lineOk` (may be null) says whether a console line may be in a demo.
    DemoCheck parse(const uint8_t* data, size_t size, bool (*lineOk)(const char*) = nullptr);
};

// Decodes the frames of a checked demo one after the other.
class DemoFrameReader {
  public:
    void begin(const DemoData& demo);
    // The next frame into `frame`; false after the last.
    bool next(DemoFrame& frame);

  private:
    const uint8_t* at_ = nullptr;
    const uint8_t* end_ = nullptr;
    PlayInput input_;
    uint32_t stepBits_ = 0;
};

// A demo being written in memory: the start, then frame after frame, then
// the end. Capacity is taken once at the start; nothing is allocated later.
class DemoWriter {
  public:
    // Header and start state. False when there is no memory for it.
    bool begin(const uint8_t* state, size_t stateSize, size_t frameCapacity = demoFrameBytes);
    // False only without a begin, or when full() was not heeded.
    bool add(const DemoFrame& frame);
    // No room for one more frame of the largest kind: the demo ends here.
    bool full() const;
    // The end marker, frame count, fingerprint and check sum.
    void finish(uint64_t fingerprint);
    const uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return used_; }
    uint32_t frames() const { return frames_; }
    double seconds() const { return seconds_; }
    void release();

  private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t capacity_ = 0;
    size_t used_ = 0;
    uint32_t frames_ = 0;
    double seconds_ = 0.0;
    PlayInput input_;
    uint32_t stepBits_ = 0;
    bool put(const void* p, size_t n);
    bool putVarint(uint32_t v);
};

// True for NAME: 1 to 64 letters (beyond ASCII any, as UTF-8), digits, '-' and '_'.
bool demoNameValid(const char* name);
// "demos/NAME.demo" (the player's folder is the working directory).
std::string demoPath(const char* name);

// Reads a whole demo file of at most `limit` bytes into `bytes`, opened the
// player-file way (core/PlayerFile.h: without blocking, a plain file only).
// Every demo is read through here.
DemoCheck readDemoFile(const char* path, size_t limit, std::vector<uint8_t>& bytes);

// What the demos ask of the rooms above the rules, handed in at start-up.
struct DemoHooks {
    void (*say)(const char* line) = nullptr;          // to the console and the log
    bool (*lineRecorded)(const char* line) = nullptr; // a line a demo may carry
    void (*playbackBegins)() = nullptr;               // the first frame is next
    void (*playbackEnds)(bool completed) = nullptr;   // the game is back as it was
};

class DemoSystem {
  public:
    enum Mode { IDLE, RECORD_PENDING, RECORDING, PLAY_PENDING, PLAYING };

    DemoHooks hooks;

    // The console commands. Each replies through hooks.say.
    // Records from the end of this frame when a game is under way (played,
    // paused, its help read), else from the first frame a game runs in.
    void record(const char* name);
    // Ends the recording with this frame.
    void stopRecording();
    // Reads and checks the demo; it starts after this frame (or at
    // startPending). False, with the reason said, when it cannot be played.
    bool play(const char* name, bool timed);

    Mode mode() const { return mode_; }
    bool recording() const { return mode_ == RECORDING; }
    bool playing() const { return mode_ == PLAYING; }
    bool timed() const { return timed_; }
    const char* name() const { return name_; }

    // ---- the frame, in the order the app runs it -----------------------------
    // Playing: the recorded frame to hand the game now; null otherwise.
    const DemoFrame* frameToPlay() const { return playing() ? &next_ : nullptr; }
    // Playing at the recorded pace: seconds until that frame is due.
    double secondsUntilDue() const;
    // Recording: the frame's step and input, at its top.
    void noteInput(float step, const PlayInput& input);
    void noteLine(const char* line);
    void noteConsoleOpen(bool open);
    void noteMenuItem(int item);
    // After the frame is drawn: the frame joins the recording, or the next
    // recorded one is taken; a demo that is done ends, a pending one starts.
    void endFrame();
    // A pending recording or playback starts now (between frames).
    void startPending();
    // Escape: the rest is not played; the game is back as it was.
    void stopPlayback();
    // The program ends: a recording is written, a playback dropped.
    void shutdown();

    // The last playback: its closing line, whether it ran to its end, and
    // each frame's real time in seconds (timedemo).
    const std::string& lastReport() const { return report_; }
    bool lastCompleted() const { return completed_; }
    // It ended in the state the recording ended in.
    bool lastMatched() const { return matched_; }
    // The last line said, whatever it was.
    const char* lastSaid() const { return said_; }
    const std::vector<float>& frameTimes() const { return frameTimes_; }

  private:
    Mode mode_ = IDLE;
    bool timed_ = false;
    bool stopWanted_ = false;
    char name_[64 * 4 + 1] = {}; // 64 characters of UTF-8

    // Recording.
    DemoWriter writer_;
    DemoFrame frame_;
    uint8_t frameLines_[demoLinesPerFrame * (demoLineBytes + 1)] = {};
    size_t frameLinesUsed_ = 0;
    bool linesOverflow_ = false;

    // Playing.
    std::vector<uint8_t> file_;
    DemoData demo_;
    DemoFrameReader reader_;
    DemoFrame next_;
    uint32_t played_ = 0;
    std::vector<uint8_t> saved_; // the game as it was before
    FrameTimer paceClock_;
    double due_ = 0.0;
    FrameTimer runClock_;
    std::vector<float> frameTimes_;
    std::string report_;
    bool completed_ = false;
    bool matched_ = false;
    char said_[1024] = {};

    void say(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void beginRecording();
    void finishRecording();
    void beginPlayback();
    void finishPlayback(bool completed);
    // A game is played, or paused, or its help is read.
    bool gameUnderWay() const;
};

extern DemoSystem demos;
