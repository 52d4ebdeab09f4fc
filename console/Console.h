#pragma once
// The in-game console: scroll-back, input line, command language, command
// queue with delays and the repeating schedule.
#include <cstdio>

#include "app/FrameTimer.h"

class FontSet;

// One-line text editor fed from the KeyQueue; the console input line and the
// name entry both use it. The edited buffer belongs to the owner.
class TextField {
  public:
    static constexpr int displaySize = 100;

    FrameTimer blinkTimer;
    unsigned char blinkOn = 0;
    const char* allowedChars = "";
    int maxLength = 0;
    unsigned char entered = 0; // set by Enter, cleared by the owner
    char* text = nullptr;
    char displayBuffer[displaySize] = {};
    int fontSlot = 0;
    int x = 0; // window pixels, top-left origin; y is the top of the line
    int y = 0;
    FontSet* fonts = nullptr;

    // Cursor blink, then at most one key event.
    void update();
    // Text plus the blinking "_" in the current colour.
    void draw();
};

class Console {
  public:
    static constexpr int lineCount = 101;  // lines[0] is the input line
    static constexpr int lineBytes = 101;  // 100 characters and the terminator
    static constexpr int queueSlots = 201; // holds at most 200 pending commands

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
    int lineWidth = lineBytes - 1;
    int queueRead = 0;  // slot last taken
    int queueWrite = 0; // slot last filled
    unsigned char nopPending = 0;
    int fontSlot = 0; // scroll-back font slot; 3 after init
    int scroll = 0;   // lines scrolled back; not clamped
    TextField input;

    static const char* const inputChars; // what the input line accepts

    // Empty buffers, closed, and the version banner as the first line.
    Console();
    // Back to the constructed state (tests, restart of a session).
    void reset();
    // Start-up: font slot 3 for the text and the input line, the global FontSet.
    void init();

    // Puts text (cut at 100 characters) in as the newest scroll-back line.
    // The text is taken as it stands: no formatting.
    void print(const char* text);
    void scrollLines();
    void open();
    void close();
    // Once per frame: queue, delay and schedule, easing, toggle and typed keys.
    void update();
    // The panel, scroll-back and input line; needs a current GL context.
    void draw();

    // Copies text into the input line, executes it, empties the input line.
    void runNow(const char* text);
    // Executes the command line held in lines[0].
    void execute();
    // Word n of the input line, or null; see the word rules of the language.
    const char* word(int n) const;
    int argCount() const;

    // Queue: the next slot (wrapping) gets text cut at 100 characters.
    void enqueue(const char* text);
    bool queueEmpty() const { return queueRead == queueWrite; }
    // Queues every line of a batch file; prints "file not found" if it cannot open.
    void runBatchFile(const char* name);
    // Queues the lines of an open batch stream (the reader behind runBatchFile).
    void enqueueBatchStream(std::FILE* file);
    static constexpr long batchByteLimit = 1L << 20; // reading stops after 1 MiB
    // First step of update: works off the queue, ends delays, runs the schedule.
    void processQueue();

    // Newest scroll-back line (lines[1]).
    const char* lastLine() const { return lines[1]; }

  private:
    void endBenchmark();
    void printTime();
    void setVariable();
    void attachCamera();
    void haltFor(float seconds);
    void easeOpacity();
    void takeKeys();
};

extern Console console;

// The command queue runs only while this is non-zero ("cmdq").
extern int cmdq;
// Period of the repeating "schedule.kvs" batch in seconds, 0 = off.
extern float schedulePeriod;
