#include "console/Console.h"

#include <cstdio>
#include <cstring>

#include "core/BuildInfo.h"
#include "core/FrameTimer.h"
#include "core/Input.h"
#include "core/Utf8.h"
#include "game/Demo.h"
#include "render/FontSet.h"
#include "render/Hud.h"

Console console;

// The double quote lets a key be bound to a console line: bind f5 "set draw 0".
const char* const Console::inputChars =
    "qwertyuioplkjhgfdsazxcvbnmQWERTYUIOPLKJHGFDSAZXCVBNM_$@!. []()|?,0123456789-<\"";

namespace {

// Copies at most 100 characters of text into a console line buffer, never
// half a character.
void copyLine(char* dst, const char* text) {
    copyUtf8(dst, Console::lineBytes, text, Console::lineChars);
}
} // namespace

Console::Console() {
    reset();
}

Console::~Console() {
    closeSources();
}

void Console::reset() {
    closeSources();
    queueFullSaid = false;
    memset(history, 0, sizeof history);
    memset(draft, 0, sizeof draft);
    historyCount = 0;
    historyPos = -1;
    historyChanged = false;
    historyKept = false;
    input.cursor = -1;
    events_.clear();
    wheel_ = 0;
    toggleWanted_ = false;
    memset(lines, 0, sizeof lines);
    memset(queue, 0, sizeof queue);
    queueLast = queueSlots - 1;
    scrollbackSize = lineCount - 1;
    lineWidth = lineChars;
    queueRead = 0;
    queueWrite = 0;
    nopPending = 0;
    closed = 1;
    fadeDone = 1;
    targetOpacity = 1.0f;
    opacity = 0.0f;
    delay = 0.0f;
    scroll = 0;
    delayTimer.lap();
    input.blinkTimer.lap();
    input.blinkOn = 0;
    input.entered = 0;
    memset(input.displayBuffer, 0, sizeof input.displayBuffer);
    char banner[lineBytes];
    std::snprintf(banner, sizeof banner, "%s %s %s", gameTitle, buildTime, buildDate);
    print(banner);
    lines[0][0] = '\0';
}

void Console::init() {
    fontSlot = 3;
    input.fontSlot = 3;
    input.fonts = &fontSet;
    input.allowedChars = inputChars;
    input.cursorKeys = true;
}

void Console::print(const char* text) {
    if (text == nullptr) return;
    // A reply goes in under the input line, never through it: what the
    // player is typing stays as it is, whenever the reply comes.
    char line[lineBytes] = {};
    copyLine(line, text);
    for (int i = lineCount - 1; i > 1; --i)
        memcpy(lines[i], lines[i - 1], lineBytes);
    memcpy(lines[1], line, lineBytes);
}

void Console::scrollLines() {
    for (int i = lineCount - 1; i > 0; --i)
        memcpy(lines[i], lines[i - 1], lineBytes);
}

void Console::open() {
    int h = fontSet.slotCount > fontSlot ? fontSet.slots[fontSlot].height : 0;
    input.x = (int)hudLayout.consolePos.x;
    input.y = (int)(hudLayout.consolePos.y - (float)(2 * h));
    input.text = lines[0];
    input.maxLength = inputLength;
    input.textBytes = lineBytes;
    memset(input.displayBuffer, 0, sizeof input.displayBuffer);
    fadeDone = 0;
    closed = 0;
    targetOpacity = 1.0f;
}

void Console::relayout() {
    const int h = fontSet.slotCount > fontSlot ? fontSet.slots[fontSlot].height : 0;
    input.x = (int)hudLayout.consolePos.x;
    input.y = (int)(hudLayout.consolePos.y - (float)(2 * h));
}

void Console::close() {
    closed = 1;
    fadeDone = 0;
    targetOpacity = 1.0f;
}

void Console::easeOpacity() {
    if (fadeDone != 0) return;
    float dt = frameTimer.delta();
    if (opacity >= targetOpacity) {
        opacity -= dt;
        if (opacity < targetOpacity) {
            opacity = targetOpacity;
            fadeDone = 1;
        }
    } else {
        opacity += dt;
        if (opacity > targetOpacity) {
            opacity = targetOpacity;
            fadeDone = 1;
        }
    }
}

void Console::scrollByWheel(int notches) {
    if (notches > 100) notches = 100;
    if (notches < -100) notches = -100;
    scrollBy(notches * wheelLines);
}

void Console::scrollBy(int count) {
    // The view stops at the oldest line and at the newest; where it already
    // lies further it is not pulled back.
    int target = scroll + count;
    if (count > 0 && target > scrollbackSize - 1)
        target = scroll > scrollbackSize - 1 ? scroll : scrollbackSize - 1;
    if (count < 0 && target < 0) target = scroll < 0 ? scroll : 0;
    scroll = target;
}

int Console::pageLines() const {
    // Rows above the input row whose text is wholly inside the panel: line
    // i sits (i - scroll) x 1.2 rows above it, and the panel's top is the
    // window's. A page less one line keeps the last line read in view.
    const int h = fontSet.slotCount > fontSlot ? fontSet.slots[fontSlot].height : 0;
    if (h <= 0) return 1;
    const double rows = ((double)hudLayout.consolePos.y - 2.0 * h) / (1.2 * h);
    return rows >= 2.0 ? (int)rows : 1;
}

// Up, Down and Tab belong to the console line alone (the name entry has no
// history); true when vk was one of them.
bool Console::consoleKey(uint32_t vk) {
    switch (vk) {
    case VK_UP:
        recallOlder();
        return true;
    case VK_DOWN:
        recallNewer();
        return true;
    case VK_TAB:
        complete();
        return true;
    default:
        return false;
    }
}

void Console::toggle() {
    // Done by the frame, after the easing, as the key would have been taken
    // there; the keyboard is the console's (or no longer) from now on.
    toggleWanted_ = !toggleWanted_;
}

void Console::take(const InputEvent& e) {
    if (e.kind == InputEvent::key || e.kind == InputEvent::character) events_.push(e);
}

void Console::takeWheel(int notches) {
    // Kept in a sane range should nobody take it for a while.
    if (wheel_ > -1000 && wheel_ < 1000) wheel_ += notches;
}

bool Console::keyWaiting() const {
    // The console key, or anything typed while the console has the keyboard:
    // what the next frame's takeKeys acts on.
    return toggleWanted_ || wheel_ != 0 || !events_.empty();
}

void Console::takeKeys() {
    // The console key, then the events typed while the console had the
    // keyboard, as many as a frame takes: the wheel, one Page Up, one Page
    // Down and one typed key.
    if (toggleWanted_) {
        toggleWanted_ = false;
        if (closed == 0)
            close();
        else
            open();
    }
    const int wheel = wheel_;
    wheel_ = 0;
    if (wheel != 0) scrollByWheel(wheel);
    auto takeIf = [this](uint32_t vk) {
        if (events_.empty() || events_.front().kind != InputEvent::key || events_.front().vk != vk)
            return false;
        events_.pop();
        return true;
    };
    if (takeIf(VK_PRIOR)) scrollBy(pageLines());
    if (takeIf(VK_NEXT)) scrollBy(-pageLines());
    // Typing, End and the line keys bring the view back to the newest lines.
    input.blink();
    if (!events_.empty()) {
        const InputEvent e = events_.front();
        events_.pop();
        const uint32_t vk = e.keyCode();
        if (consoleKey(vk) || input.take(vk, e.ch)) scroll = 0;
    }
    if (input.entered) {
        input.entered = 0;
        if (word(0) != nullptr) remember(lines[0]);
        historyPos = -1;
        execute();
        lines[0][0] = '\0';
        input.cursor = -1;
    }
}

void Console::update() {
    // While a demo plays its own lines change the game; batches, the queue
    // and the schedule wait for its end.
    if (!demos.playing()) processQueue();
    easeOpacity();
    takeKeys();
}

void Console::runRecorded(const char* line) {
    if (line == nullptr) return;
    // What the player is typing meanwhile stays on the input line.
    char typed[lineBytes];
    memcpy(typed, lines[0], lineBytes);
    copyLine(lines[0], line);
    replaying_ = true;
    execute();
    replaying_ = false;
    memcpy(lines[0], typed, lineBytes);
}

bool Console::recordedLine(const char* line) {
    if (line == nullptr || line[0] == '\0' || line[0] == ' ') return false;
    const Command* c = findCommand(line);
    return c != nullptr && c->changesGame;
}

void Console::runNow(const char* text) {
    if (text == nullptr) return;
    // The command runs from the input line; what was typed there comes back.
    char typed[lineBytes];
    memcpy(typed, lines[0], lineBytes);
    copyLine(lines[0], text);
    execute();
    memcpy(lines[0], typed, lineBytes);
}
