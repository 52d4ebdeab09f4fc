// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The in-game console: scroll-back, input line, command language, command
// queue with delays and the repeating schedule.
#include <cstdint>
#include <cstdio>

#include "core/FrameTimer.h"
#include "core/Input.h"

class FontSet;

// One-line text editor fed one key event at a time by its owner; the console
// input line and the name entry both use it. The edited buffer belongs to the
// owner.
class TextField {
  public:
    // Text plus the cursor: a console line of UTF-8 and the "_".
    static constexpr int displaySize = 4 * 100 + 2;

    FrameTimer blinkTimer;
    unsigned char blinkOn = 0;
    const char* allowedChars = ""; // the ASCII characters that may be typed
    int maxLength = 0;             // in characters
    int textBytes = 0;             // room of the text buffer; 0: maxLength + 1
    unsigned char entered = 0; // set by Enter, cleared by the owner
    char* text = nullptr;
    char displayBuffer[displaySize] = {};
    int fontSlot = 0;
    int x = 0; // window pixels, top-left origin; y is the top of the line
    int y = 0;
    FontSet* fonts = nullptr;
    // Where typing goes. -1, or anything past the text, is its end: the cursor
    // then follows the text when its owner changes it.
    int cursor = -1;
    // Left, Right, Home, End and Delete work on the cursor; without them the
    // cursor stays at the end.
    bool cursorKeys = false;

    // One key event: its virtual-key code (VK_PACKET for a character with no
    // key of its own) and the code point it typed (0 none). True when it
    // edited the text, moved the cursor or was Enter.
    bool take(uint32_t vk, uint32_t ch);
    // The cursor's blink; once a frame while the field is shown.
    void blink();
    // Text plus the blinking "_" (after the text, or under the character at
    // the cursor) in the current colour.
    void draw();
    // The cursor as an index into the text.
    int cursorAt() const;
    // Whether a typed character goes in: ASCII from allowedChars, anything
    // beyond ASCII that the field's font draws.
    bool accepts(uint32_t c) const;
};

class Console {
  public:
    static constexpr int lineCount = 101;  // lines[0] is the input line
    static constexpr int lineChars = 100;  // characters of a line
    static constexpr int lineBytes = 4 * lineChars + 1; // as UTF-8, and the terminator
    static constexpr int queueSlots = 201; // holds at most 200 pending commands
    static constexpr int inputLength = 98; // longest typed line
    static constexpr int historySize = 64; // distinct typed lines kept
    static constexpr int batchSources = 16; // batches and held lines waiting for the queue
    static constexpr int commandsPerFrame = 1000;
    static constexpr int wheelLines = 3;             // scroll-back lines per wheel notch
    static constexpr uint32_t consoleKeyScan = 0x29; // the key left of 1
    static constexpr const char* historyFile = "history.txt";
    // 64 typed lines of UTF-8; larger files are not ours.
    static constexpr long historyByteLimit = 32768;

    FrameTimer delayTimer;
    float delay = 0.0f; // pending batch delay in seconds, 0 = none
    int closed = 1;
    float targetOpacity = 1.0f;
    float opacity = 0.0f;
    int fadeDone = 1;
    char lines[lineCount][lineBytes];
    char queue[queueSlots][lineBytes];
    int queueLast = queueSlots - 1;
    int scrollbackSize = lineCount - 1;
    int lineWidth = lineChars;
    int queueRead = 0;  // slot last taken
    int queueWrite = 0; // slot last filled
    unsigned char nopPending = 0;
    int fontSlot = 0; // scroll-back font slot; 3 after init
    int scroll = 0;   // lines scrolled back; the keys and the wheel stop at either end
    TextField input;

    // Typed lines, oldest first; historyPos counts back from the newest while
    // Up and Down walk it (-1: not walking), and draft keeps the line that was
    // being typed when the walk began.
    char history[historySize][lineBytes];
    int historyCount = 0;
    int historyPos = -1;
    char draft[lineBytes];
    bool historyChanged = false; // something was typed since the file was read
    bool historyKept = false;    // the file is no history of ours: never replaced

    static const char* const inputChars; // what the input line accepts

    // Empty buffers, closed, and the version banner as the first line.
    Console();
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    // Back to the constructed state (tests, restart of a session).
    void reset();
    // Start-up: font slot 3 for the text and the input line, the global FontSet.
    void init();

    // Puts text (cut at 100 characters) in as the newest scroll-back line.
    // The text is taken as it stands: no formatting. The input line is left
    // as it is, so a reply never mixes with what is being typed.
    void print(const char* text);
    void scrollLines();
    void open();
    void close();
    // The console key: closes a shown console, opens a closed one (in the
    // next update). The keyboard is the console's while it is open or about
    // to open.
    void toggle();
    bool hasKeyboard() const { return (closed == 0) != toggleWanted_; }
    // What was typed while the console had the keyboard (a key event, or a
    // character of its own), and wheel notches, handed over by the router
    // (app/InputRouter.h) as they come; update takes them.
    void take(const InputEvent& e);
    void takeWheel(int notches);
    // What waits for the next frames.
    const InputEvents& typedEvents() const { return events_; }
    int pendingWheel() const { return wheel_; }
    // Once per frame: queue, delay and schedule, easing, the typed keys.
    void update();
    // A key waits that the next update takes: the toggle key, or any key
    // while the console is open.
    bool keyWaiting() const;
    // The panel, scroll-back and input line; needs a current GL context.
    void draw();

    // Executes text from the input line, then puts back what was typed there.
    void runNow(const char* text);
    // The console line of a key that was pressed: run at once, the line being
    // typed kept as it is.
    void runKeyLine(const char* text);
    // "bind w forward", one line per key that does something.
    void listBindings();
    // Executes the command line held in lines[0].
    void execute();
    // Word n of the input line, or null; see the word rules of the language.
    const char* word(int n) const;
    int argCount() const;

    // Queue: the next slot (wrapping) gets text cut at 100 characters. While
    // a batch is still being read the text waits behind it, so it runs in the
    // order it was queued in; a full queue drops it and says so once.
    void enqueue(const char* text);
    bool queueEmpty() const { return queueRead == queueWrite; }
    bool queueFull() const { return nextSlot(queueWrite) == queueRead; }
    // Queues every line of a batch file; prints "file not found" if it cannot open.
    void runBatchFile(const char* name);
    // Queues the lines of an open batch stream (the reader behind runBatchFile)
    // as far as the queue has room; the rest follows as the queue drains. The
    // console owns the stream from here on and closes it at its end.
    void addBatchStream(std::FILE* file);
    // Moves waiting batch lines into the queue while it has room.
    void refillQueue();
    int waitingSources() const { return sourceCount; }
    // A larger batch is not run (the log says why); one that grows while it
    // is read stops there.
    static constexpr long batchByteLimit = 1L << 20;
    static const char* const queueFullReply;
    // First step of update: works off the queue, ends delays, runs the schedule.
    void processQueue();

    // Lines Page Up and Page Down move: the rows the panel shows whole, less one.
    int pageLines() const;
    // The input line's place after a new layout (the picture or text size changed).
    void relayout();

    // Newest scroll-back line (lines[1]).
    const char* lastLine() const { return lines[1]; }

    // Typed-line history: Up (older), Down (newer), kept in a file between runs.
    void remember(const char* line);
    void recallOlder();
    void recallNewer();
    // A missing or damaged file leaves the history empty. True when read.
    // One that is no plain file, too large or another user's (through a
    // link) is also left as it is at exit.
    bool loadHistory(const char* path);
    // Writes the history when something was typed since it was read.
    bool saveHistory(const char* path);
    // Tab: completes the word before the cursor (the keyword, or the variable
    // after "set") and lists the candidates when several fit.
    void complete();
    // True for a line that would run a batch file ("batch x", "demo x").
    static bool opensBatch(const char* line);

    // The command language: one row per command (Commands.cpp).
    enum class Argument { none, required };
    struct Command {
        const char* keyword;
        int compared;          // letters compared; 0: the whole line must equal the keyword
        Argument argument;     // without its argument the line is not this command
        int listed;            // place in "list", 0: not listed
        const char* help;      // its lines in "list", '\n' between them
        void (*run)(Console& console, const char* argument); // argument: word 1 or null
        // It changes the game: a demo being recorded keeps the line, and it
        // runs again at the same frame when the demo plays.
        bool changesGame = false;
    };
    static const Command commands[];
    static const int commandCount;
    // Places in "list" from here on follow its closing line.
    static constexpr int listedLater = 100;
    // The first row whose keyword the line begins with (over its compared letters).
    static const Command* findCommand(const char* line);

    // Demos. A line a demo recorded runs again through here while it plays;
    // typed and queued lines that change the game wait meanwhile.
    void runRecorded(const char* line);
    // True for a line a demo may carry: a command that changes the game.
    static bool recordedLine(const char* line);

  private:
    struct BatchSource {
        std::FILE* file = nullptr; // null: a single held line
        long bytes = 0;            // read so far
        char line[lineBytes] = {};
    };
    BatchSource sources[batchSources];
    int sourceHead = 0;
    int sourceCount = 0;
    bool queueFullSaid = false;
    bool replaying_ = false; // runRecorded is running a demo's line
    InputEvents events_;     // typed while the console had the keyboard
    int wheel_ = 0;          // notches since the last frame, positive = up
    bool toggleWanted_ = false;
    bool runningSchedule_ = false;     // the schedule's batch is being started
    bool scheduleRefusalSaid_ = false; // why schedule.kvs is no batch is in the log

    int nextSlot(int slot) const { return slot >= queueLast ? 0 : slot + 1; }
    void putInQueue(const char* text);
    bool addSource(std::FILE* file, const char* line);
    void closeSources();
    void queueOverflow();
    bool readBatchLine(BatchSource& source, char* line);
    bool readBack(const char* name);
    void printLines(const char* text);
    static void runBatch(Console& console, const char* name);
    static void listCommands(Console& console, const char*);
    void insertAtCursor(const char* text);
    void scrollByWheel(int notches);
    void scrollBy(int count);
    bool consoleKey(uint32_t vk);
    void endBenchmark();
    void printTime();
    void setVariable();
    void haltFor(float seconds);
    void easeOpacity();
    void takeKeys();
};

extern Console console;

// The command queue runs only while this is non-zero ("cmdq").
extern int cmdq;
// Period of the repeating "schedule.kvs" batch in seconds, 0 = off.
extern float schedulePeriod;
