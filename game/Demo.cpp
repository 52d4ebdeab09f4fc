/*
 * Records a stretch of play as a compact demo file and plays such a file back. A demo holds a
 * snapshot of the game state, then per frame the step, the changed input bytes, console lines and
 * menu item, and last a fingerprint of the final state. DemoSystem moves from idle to pending to
 * running; the switch from pending happens at the end of endFrame, so a demo starts between
 * frames. While recording, the note functions fill one frame that endFrame hands to DemoWriter.
 * For playback the whole file is read and checked before DemoFrameReader walks it, and its bytes
 * must outlive the pointers taken into them.
 */
#include "game/Demo.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/PlayerFile.h"
#include "core/SafeSave.h"
#include "core/platform/System.h"
#include "core/Utf8.h"
#include "game/Game.h"
#include "game/GameState.h"
#include "game/Pages.h"

DemoSystem demos;

namespace {

const char* const gameVersionText = "Korvane 1.01";
constexpr int menuItemLimit = 12;       // items a menu page holds
constexpr float longestStep = 86400.0f; // a frame longer than a day is no frame of ours
// End marker, frame count, fingerprint and check sum, 21 bytes in all; finish writes them and
// parse reads them in this order.
constexpr size_t trailerBytes = 1 + 4 + 8 + 8;
constexpr size_t lengthAt = sizeof demoMagic + 2; // where the file's length stands
// The most a frame can take: flags, step, every input byte, every line, the item.
constexpr size_t largestFrame =
    1 + 4 + 5 + 2 * sizeof(PlayInput) + 5 + demoLinesPerFrame * (demoLineBytes + 1) + 1;

// Builds the number from its highest byte down, so the result does not depend on the machine's
// byte order: the bytes 34 12 (hex) with n = 2 give 0x12, then 0x1234.
uint64_t readLE(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// A span of bytes read from the front; every read says whether it fitted.
class Bytes {
  public:
    Bytes(const uint8_t* p, const uint8_t* end) : p_(p), end_(end) {}
    size_t left() const { return (size_t)(end_ - p_); }
    const uint8_t* at() const { return p_; }
    bool skip(size_t n) {
        if (left() < n) return false;
        p_ += n;
        return true;
    }
    bool u8(uint8_t& v) {
        if (left() < 1) return false;
        v = *p_++;
        return true;
    }
    bool le(uint64_t& v, int n) {
        if (left() < (size_t)n) return false;
        v = readLE(p_, n);
        p_ += n;
        return true;
    }
    // Seven bits a byte, low first; at most five bytes for 32 bits.
    // `bad` is set for a number that does not fit.
    bool varint(uint32_t& v, bool& bad) {
        // Returns false only when the bytes run out, so the caller can tell a cut file from a bad
        // number. For example AC 02 (hex) is 0x2C + (2 << 7) = 300.
        v = 0;
        for (int i = 0; i < 5; ++i) {
            uint8_t b = 0;
            if (!u8(b)) return false;
            // The fifth byte lands at bit 28, where four bits are left: a value above 0x0F would
            // overflow 32 bits or ask for a sixth byte. `bad` is never cleared here, so the caller
            // must start it as false.
            if (i == 4 && b > 0x0F) bad = true;
            v |= (uint32_t)(b & 0x7F) << (7 * i);
            if ((b & 0x80) == 0) return true;
        }
        bad = true;
        return true;
    }

  private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// A frame that runs out of bytes is truncated, one whose values break the format is damaged; parse
// treats both as damage, since the file's length has been checked by then.
enum class Decoded { frame, end, truncated, damaged };

// One frame from `in`, on top of the input and step of the frame before.
Decoded decodeFrame(Bytes& in, DemoFrame& f, PlayInput& input, uint32_t& stepBits,
                    bool (*lineOk)(const char*)) {
    uint8_t flags = 0;
    if (!in.u8(flags)) return Decoded::truncated;
    // The end marker is compared as a whole byte before the mask test below, so it may use bits
    // that are refused in a frame's flags.
    if (flags == FRAME_END) return Decoded::end;
    if ((flags & 0xE0) != 0) return Decoded::damaged;
    bool bad = false;
    uint64_t v = 0;
    if ((flags & FRAME_SAME_STEP) == 0) {
        if (!in.le(v, 4)) return Decoded::truncated;
        // The step is kept as raw bits between frames, so a frame marked as having the same step
        // gets exactly the float of the one before.
        stepBits = (uint32_t)v;
    }
    float step = 0.0f;
    std::memcpy(&step, &stepBits, 4);
    // The finite test is needed beside the range: a NaN compares false both ways and would pass
    // the other two.
    if (!std::isfinite(step) || step < 0.0f || step > longestStep) return Decoded::damaged;
    f.step = step;

    if (flags & FRAME_INPUT) {
        uint32_t n = 0;
        if (!in.varint(n, bad)) return Decoded::truncated;
        if (bad || n == 0 || n > sizeof(PlayInput)) return Decoded::damaged;
        uint8_t raw[sizeof(PlayInput)];
        // The changes go into a copy of the previous input, which replaces it after the last pair
        // has been read; a frame that fails halfway leaves `input` as it was.
        std::memcpy(raw, &input, sizeof raw);
        int last = -1;
        for (uint32_t k = 0; k < n; ++k) {
            uint8_t index = 0, value = 0;
            if (!in.u8(index) || !in.u8(value)) return Decoded::truncated;
            // Indexes must rise strictly, as the writer puts them, which rules out a byte named
            // twice. Starting `last` at -1 lets index 0 through.
            if ((int)index <= last || index >= sizeof(PlayInput)) return Decoded::damaged;
            last = index;
            raw[index] = value;
        }
        std::memcpy(&input, raw, sizeof raw);
    }
    f.input = input;
    f.consoleOpen = (flags & FRAME_CONSOLE) != 0;

    f.lineCount = 0;
    f.lines = nullptr;
    if (flags & FRAME_LINES) {
        uint32_t n = 0;
        if (!in.varint(n, bad)) return Decoded::truncated;
        if (bad || n == 0 || n > (uint32_t)demoLinesPerFrame) return Decoded::damaged;
        // The lines are not copied: the frame points at the first length byte inside the buffer
        // being read, so that buffer has to live as long as the frame is used. demoLine steps
        // through them.
        f.lines = in.at();
        for (uint32_t k = 0; k < n; ++k) {
            uint8_t length = 0;
            if (!in.u8(length)) return Decoded::truncated;
            if (length == 0 || length > demoLineBytes) return Decoded::damaged;
            const uint8_t* text = in.at();
            if (!in.skip(length)) return Decoded::truncated;
            // Lines are later handled as C strings, and a zero byte inside one would silently cut
            // it short.
            if (std::memchr(text, '\0', length) != nullptr) return Decoded::damaged;
            if (lineOk != nullptr) {
                char line[demoLineBytes + 1];
                std::memcpy(line, text, length);
                line[length] = '\0';
                if (!lineOk(line)) return Decoded::damaged;
            }
        }
        f.lineCount = (int)n;
    }

    // -1 stands for no menu item, as 0 is a valid one.
    f.menuItem = -1;
    if (flags & FRAME_MENU) {
        uint8_t item = 0;
        if (!in.u8(item)) return Decoded::truncated;
        if (item >= menuItemLimit) return Decoded::damaged;
        f.menuItem = item;
    }
    return Decoded::frame;
}

// Lowest byte first, the counterpart of readLE: 0x1234 with n = 2 becomes 34 12 (hex).
void putLE(uint8_t* p, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        p[i] = (uint8_t)(v >> (8 * i));
}

} // namespace

// Takes one stored line, a length byte and then the text, and returns where the next begins. The
// copy is capped to fit `out` with its closing zero, while the move onward uses the stored length.
const uint8_t* demoLine(const uint8_t* at, char (&out)[demoLineBytes + 1]) {
    const int length = std::min<int>(at[0], demoLineBytes);
    std::memcpy(out, at + 1, (size_t)length);
    out[length] = '\0';
    return at + 1 + at[0];
}

// Only newerVersion reads check.version; the other problems have fixed words. The return after the
// switch covers a value outside the enumeration.
std::string demoProblemText(const DemoCheck& check) {
    switch (check.problem) {
    case DemoProblem::none:
        return "";
    case DemoProblem::badName:
        return "a demo name is letters, digits, - and _ only";
    case DemoProblem::notFound:
        return "not found";
    case DemoProblem::unreadable:
        return "cannot be read";
    case DemoProblem::notAFile:
        return "not a file";
    case DemoProblem::tooLarge:
        return "too large";
    case DemoProblem::empty:
        return "empty";
    case DemoProblem::notADemo:
        return "not a demo";
    case DemoProblem::truncated:
        return "truncated";
    case DemoProblem::damaged:
        return "damaged";
    case DemoProblem::newerVersion: {
        char text[96];
        std::snprintf(text, sizeof text, "needs format version %d, this game reads version %d",
                      check.version, demoFormatVersion);
        return text;
    }
    }
    return "";
}

// ---- reading a file -----------------------------------------------------------

DemoCheck DemoData::parse(const uint8_t* data, size_t size, bool (*lineOk)(const char*)) {
    *this = DemoData{};
    // Starts from an empty DemoData, so a second parse keeps nothing of the first. The order of
    // the checks decides which problem is reported: magic, version, length, check sum, then the
    // contents.
    auto problem = [](DemoProblem p) { return DemoCheck{p, 0}; };
    if (size == 0) return problem(DemoProblem::empty);
    if (size < sizeof demoMagic) {
        // The start of a demo cut short, or something else.
        return problem(std::memcmp(data, demoMagic, size) == 0 ? DemoProblem::truncated
                                                               : DemoProblem::notADemo);
    }
    if (std::memcmp(data, demoMagic, sizeof demoMagic) != 0) return problem(DemoProblem::notADemo);

    Bytes in(data + sizeof demoMagic, data + size);
    uint64_t v = 0;
    if (!in.le(v, 2)) return problem(DemoProblem::truncated);
    if (v == 0) return problem(DemoProblem::damaged);
    // The version is judged before the length and check sum, so a demo of a later format is
    // reported as such even if the rest of its layout differs.
    if (v > (uint64_t)demoFormatVersion) return DemoCheck{DemoProblem::newerVersion, (int)v};

    // The file says how long it is: shorter was cut, longer or with a wrong
    // check sum was damaged, and anything wrong inside a whole file too.
    uint64_t length = 0;
    if (!in.le(length, 4)) return problem(DemoProblem::truncated);
    if (size < length) return problem(DemoProblem::truncated);
    // The minimum size (magic, version and length, trailer) is tested before the hash, so size - 8
    // cannot wrap below zero. The check sum covers everything except its own last 8 bytes.
    if (size > length || size < sizeof demoMagic + 6 + trailerBytes ||
        fnv1a64(data, size - 8) != readLE(data + size - 8, 8))
        return problem(DemoProblem::damaged);
    const DemoCheck damaged = problem(DemoProblem::damaged);

    uint8_t versionLength = 0;
    if (!in.u8(versionLength)) return damaged;
    const uint8_t* text = in.at();
    if (!in.skip(versionLength)) return damaged;
    gameVersion.assign((const char*)text, versionLength);

    // The stored size is compared with what is left before the state is used, which is why the
    // result of the skip below needs no test.
    if (!in.le(v, 4) || v > in.left()) return damaged;
    // `state` and `frames` point into the caller's buffer, which must stay unchanged in memory
    // while this DemoData is in use.
    state = in.at();
    stateSize = (size_t)v;
    in.skip(stateSize);
    if (!checkGameState(state, stateSize)) return damaged;

    frames = in.at();
    DemoFrame f;
    PlayInput input;
    uint32_t stepBits = 0;
    uint32_t count = 0;
    // Decodes all frames once to check, count and time them, so playback can later read them
    // without meeting a bad one. The loop ends because a decode that yields a frame uses up at
    // least its flags byte.
    for (;;) {
        const uint8_t* before = in.at();
        const Decoded d = decodeFrame(in, f, input, stepBits, lineOk);
        if (d == Decoded::end) {
            // The end marker is left out of the span, so the reader stops by reaching its end
            // rather than by seeing the marker.
            framesSize = (size_t)(before - frames);
            break;
        }
        if (d != Decoded::frame) return damaged;
        ++count;
        seconds += (double)f.step;
    }
    uint64_t recordedFrames = 0;
    // The last 8 bytes are the check sum verified above; they are read here just to show that
    // nothing stands between the trailer and the end of the file.
    if (!in.le(recordedFrames, 4) || !in.le(fingerprint, 8) || !in.le(v, 8)) return damaged;
    if (in.left() != 0 || recordedFrames != count) return damaged;
    if (count == 0) return problem(DemoProblem::empty);
    frameCount = count;
    return {};
}

// The input and step must start from the same zero values as the writer's, because the first frame
// stores its input as a difference from them.
void DemoFrameReader::begin(const DemoData& demo) {
    at_ = demo.frames;
    end_ = demo.frames + demo.framesSize;
    input_ = PlayInput{};
    stepBits_ = 0;
}

bool DemoFrameReader::next(DemoFrame& frame) {
    if (at_ == nullptr || at_ >= end_) return false;
    Bytes in(at_, end_);
    // The line check is null because parse has run it already. A failure moves to the end, so
    // further calls return false too.
    if (decodeFrame(in, frame, input_, stepBits_, nullptr) != Decoded::frame) {
        at_ = end_;
        return false;
    }
    at_ = in.at();
    return true;
}

DemoCheck readDemoFile(const char* path, size_t limit, std::vector<uint8_t>& bytes) {
    bytes.clear();
    // The player-file way: a FIFO put in the file's place must not hang the
    // game, and only a plain file within the limit is read.
    const PlayerFile file =
        openPlayerFile(path, PlayerFileUse::read, (long long)limit, PlayerFileReport::quiet);
    // These cases return before the buffer is sized; the default takes in the refusals that have
    // no demo problem of their own.
    switch (file.refusal) {
    case PlayerFileRefusal::none: break;
    case PlayerFileRefusal::absent: return {DemoProblem::notFound, 0};
    case PlayerFileRefusal::notAFile: return {DemoProblem::notAFile, 0};
    case PlayerFileRefusal::tooLarge: return {DemoProblem::tooLarge, 0};
    default: return {DemoProblem::unreadable, 0};
    }
    DemoCheck result;
    // One byte more than the limit tells a file that grew meanwhile.
    bytes.resize((size_t)file.size + 1);
    size_t got = 0;
    // A read may deliver fewer bytes than asked, so it repeats until the end, an error or a full
    // buffer. With a limit of 1000 and a file of 1000 bytes the buffer holds 1001, and a got of
    // 1001 reveals the growth.
    while (got < bytes.size()) {
        const long long n = platform::readSome(file.fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            result.problem = DemoProblem::unreadable;
            break;
        }
        if (n == 0) break;
        got += (size_t)n;
    }
    if (result.ok() && got > limit) result.problem = DemoProblem::tooLarge;
    bytes.resize(result.ok() ? got : 0);
    platform::closeFile(file.fd);
    if (!result.ok()) bytes.clear();
    return result;
}

// ---- writing ------------------------------------------------------------------

bool DemoWriter::begin(const uint8_t* state, size_t stateSize, size_t frameCapacity) {
    // Makes one allocation for the whole recording, so adding frames never has to allocate. The
    // extra room for one largest frame and the trailer means that even a frameCapacity of 0 leaves
    // place for a frame and the end.
    release();
    const size_t versionLength = std::strlen(gameVersionText);
    capacity_ = sizeof demoMagic + 2 + 4 + 1 + versionLength + 4 + stateSize + frameCapacity +
                largestFrame + trailerBytes;
    bytes_.reset(new (std::nothrow) uint8_t[capacity_]);
    if (!bytes_) {
        capacity_ = 0;
        return false;
    }
    uint8_t number[4] = {};
    put(demoMagic, sizeof demoMagic);
    putLE(number, demoFormatVersion, 2);
    put(number, 2);
    // Only a placeholder: the four bytes still carry the version number until finish writes the
    // real length at lengthAt.
    put(number, 4); // the file's length, once it is known
    const uint8_t length = (uint8_t)versionLength;
    put(&length, 1);
    put(gameVersionText, versionLength);
    putLE(number, stateSize, 4);
    put(number, 4);
    put(state, stateSize);
    return true;
}

bool DemoWriter::put(const void* p, size_t n) {
    // used_ never exceeds capacity_, so the subtraction cannot wrap, whereas used_ + n might
    // overflow. Nothing is written when the data does not fit whole.
    if (n > capacity_ - used_) return false;
    std::memcpy(bytes_.get() + used_, p, n);
    used_ += n;
    return true;
}

bool DemoWriter::putVarint(uint32_t v) {
    uint8_t b[5];
    int n = 0;
    // A do loop, because zero still needs one byte. 300 gives 0x2C with the continuation bit, so
    // 0xAC, and then 0x02.
    do {
        b[n] = (uint8_t)(v & 0x7F);
        v >>= 7;
        if (v != 0) b[n] |= 0x80;
        ++n;
    } while (v != 0);
    return put(b, (size_t)n);
}

// True once a largest frame and the trailer no longer both fit. endFrame asks after each frame it
// adds and finishes the recording then, so the next add would not be refused.
bool DemoWriter::full() const {
    return capacity_ - used_ < largestFrame + trailerBytes;
}

bool DemoWriter::add(const DemoFrame& frame) {
    // Room is kept for one more frame of any size and the end (see full): a
    // frame that ran is always recorded whole.
    if (!bytes_ || capacity_ - used_ < largestFrame + trailerBytes) return false;
    // Having passed the room test, the puts below cannot fail, and their results are ignored for
    // that reason. The step is compared as bits, which is exact and also tells 0.0 from -0.0.
    uint32_t bits = 0;
    std::memcpy(&bits, &frame.step, 4);
    uint8_t was[sizeof(PlayInput)], now[sizeof(PlayInput)];
    std::memcpy(was, &input_, sizeof was);
    std::memcpy(now, &frame.input, sizeof now);
    uint32_t changed = 0;
    for (size_t i = 0; i < sizeof now; ++i)
        changed += was[i] != now[i];

    uint8_t flags = 0;
    if (changed) flags |= FRAME_INPUT;
    if (frame.consoleOpen) flags |= FRAME_CONSOLE;
    if (frame.lineCount > 0) flags |= FRAME_LINES;
    if (frame.menuItem >= 0) flags |= FRAME_MENU;
    // The first frame writes its step in full even when it is 0.0, whose bits equal the starting
    // value of stepBits_.
    if (bits == stepBits_ && frames_ > 0) flags |= FRAME_SAME_STEP;
    put(&flags, 1);
    if ((flags & FRAME_SAME_STEP) == 0) {
        uint8_t b[4];
        putLE(b, bits, 4);
        put(b, 4);
    }
    if (changed) {
        putVarint(changed);
        for (size_t i = 0; i < sizeof now; ++i) {
            if (was[i] == now[i]) continue;
            const uint8_t pair[2] = {(uint8_t)i, now[i]};
            put(pair, 2);
        }
    }
    if (frame.lineCount > 0) {
        putVarint((uint32_t)frame.lineCount);
        const uint8_t* p = frame.lines;
        for (int k = 0; k < frame.lineCount; ++k) {
            // Lines arrive already in the file's form, a length byte and the text, so each is
            // copied with its prefix.
            put(p, (size_t)p[0] + 1);
            p += p[0] + 1;
        }
    }
    if (frame.menuItem >= 0) {
        const uint8_t item = (uint8_t)frame.menuItem;
        put(&item, 1);
    }
    // These become the base for the next frame's difference and must change only after this frame
    // is written, in step with what decodeFrame keeps.
    input_ = frame.input;
    stepBits_ = bits;
    ++frames_;
    seconds_ += (double)frame.step;
    return true;
}

void DemoWriter::finish(uint64_t fingerprint) {
    if (!bytes_) return;
    uint8_t end[trailerBytes];
    end[0] = FRAME_END;
    putLE(end + 1, frames_, 4);
    putLE(end + 5, fingerprint, 8);
    put(end, 13);
    // The order matters: the length counts the 8 check sum bytes still to come and is itself
    // covered by the sum, so it goes in first. With 1000 bytes used after the 13 above, the length
    // is 1008 and the hash runs over 1000.
    putLE(bytes_.get() + lengthAt, used_ + 8, 4);
    putLE(end, fnv1a64(bytes_.get(), used_), 8);
    put(end, 8);
}

void DemoWriter::release() {
    bytes_.reset();
    capacity_ = 0;
    used_ = 0;
    frames_ = 0;
    seconds_ = 0.0;
    input_ = PlayInput{};
    stepBits_ = 0;
}

// ---- names ------------------------------------------------------------------

bool demoNameValid(const char* name) {
    // The name becomes part of a file path, and the ASCII slash, backslash and dot are refused
    // here, so demoPath stays directly inside the demos folder. Call this before demoPath.
    if (name == nullptr || name[0] == '\0') return false;
    size_t n = 0;
    int length = 0;
    for (const char* p = name; *p != '\0'; p += length, ++n) {
        const uint32_t c = decodeUtf8(p, length);
        // Beyond ASCII a letter is any character but the controls and the
        // no-break space: the file name takes it as UTF-8 like any other.
        const bool fits = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                          (c != badUtf8 && c > 0xA0);
        // n counts characters rather than bytes: the 65th is refused, however many bytes the first
        // 64 take.
        if (!fits || n >= 64) return false;
    }
    return true;
}

std::string demoPath(const char* name) {
    return std::string("demos/") + name + ".demo";
}

// ---- recording and playing ----------------------------------------------------

void DemoSystem::say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the whole text would have had; if that did not fit, the cut may
    // have fallen inside a character, and the broken end is trimmed off.
    if (std::vsnprintf(said_, sizeof said_, format, args) >= (int)sizeof said_) trimCutUtf8(said_);
    va_end(args);
    if (hooks.say) hooks.say(said_);
}

namespace {
// A name that is none as it may be shown: its first 40 characters.
std::string shown(const char* name) {
    char text[40 * utf8MaxBytes + 1];
    copyUtf8(text, sizeof text, name ? name : "", 40);
    return text;
}
} // namespace

void DemoSystem::record(const char* name) {
    if (!demoNameValid(name)) {
        say("Demo %s: %s", shown(name).c_str(), demoProblemText({DemoProblem::badName, 0}).c_str());
        return;
    }
    if (mode_ == RECORDING || mode_ == RECORD_PENDING) {
        say("Demo %s: demo %s is being recorded", name, name_);
        return;
    }
    if (mode_ == PLAYING || mode_ == PLAY_PENDING) {
        say("Demo %s: demo %s is playing", name, name_);
        return;
    }
    std::snprintf(name_, sizeof name_, "%s", name);
    // Recording does not begin here, even with a game under way: startPending begins it at the end
    // of a frame, so the snapshot is taken between frames and the first recorded frame is a whole
    // one.
    mode_ = RECORD_PENDING;
    stopWanted_ = false;
    if (gameUnderWay())
        say("Recording demo %s", name_);
    else
        say("Demo %s records from the next game's start", name_);
}

void DemoSystem::stopRecording() {
    if (mode_ == RECORDING) {
        // Just a request: endFrame still adds the current frame and then writes the file, so the
        // frame in which the stop was asked for is part of the demo.
        stopWanted_ = true;
    } else if (mode_ == RECORD_PENDING) {
        mode_ = IDLE;
        say("Demo %s not recorded: no game started", name_);
    } else {
        say("No demo is being recorded");
    }
}

bool DemoSystem::play(const char* name, bool timed) {
    if (!demoNameValid(name)) {
        say("Demo %s: %s", shown(name).c_str(), demoProblemText({DemoProblem::badName, 0}).c_str());
        return false;
    }
    if (mode_ == RECORDING || mode_ == RECORD_PENDING) {
        say("Demo %s: demo %s is being recorded", name, name_);
        return false;
    }
    if (mode_ == PLAYING || mode_ == PLAY_PENDING) {
        say("Demo %s: demo %s is playing", name, name_);
        return false;
    }
    // The file is read and checked in full before the mode changes, so a bad demo leaves the
    // current game untouched. file_ keeps the bytes that demo_ points into until playback ends.
    DemoCheck check = readDemoFile(demoPath(name).c_str(), demoFileLimit, file_);
    if (check.ok()) check = demo_.parse(file_.data(), file_.size(), hooks.lineRecorded);
    if (!check.ok()) {
        say("Demo %s: %s", name, demoProblemText(check).c_str());
        file_.clear();
        file_.shrink_to_fit();
        return false;
    }
    std::snprintf(name_, sizeof name_, "%s", name);
    timed_ = timed;
    mode_ = PLAY_PENDING;
    return true;
}

double DemoSystem::secondsUntilDue() const {
    // A timed demo runs without pacing, so its next frame is due at once. Otherwise the result can
    // be negative when playback is behind.
    if (!playing() || timed_) return 0.0;
    return due_ - paceClock_.elapsed();
}

void DemoSystem::noteInput(float step, const PlayInput& input) {
    // A line run between two frames (none does in the game itself) joins the
    // next frame, so it is kept from the end of the frame before.
    if (mode_ != RECORDING) return;
    frame_.step = step;
    frame_.input = input;
}

void DemoSystem::noteLine(const char* line) {
    if (mode_ != RECORDING || line == nullptr) return;
    // Cut where a character ends, never inside one.
    const size_t n = utf8Prefix(line, SIZE_MAX, demoLineBytes);
    if (n == 0) return;
    // A line takes its text plus one length byte, so "abc" uses 4. One that does not fit sets the
    // flag, and endFrame then drops the whole recording.
    if (frame_.lineCount >= demoLinesPerFrame || sizeof frameLines_ - frameLinesUsed_ < n + 1) {
        linesOverflow_ = true;
        return;
    }
    frameLines_[frameLinesUsed_] = (uint8_t)n;
    std::memcpy(frameLines_ + frameLinesUsed_ + 1, line, n);
    frameLinesUsed_ += n + 1;
    ++frame_.lineCount;
}

void DemoSystem::noteConsoleOpen(bool open) {
    if (mode_ == RECORDING) frame_.consoleOpen = open;
}

void DemoSystem::noteMenuItem(int item) {
    // If several items are noted in one frame, the last one is kept. The range is the one
    // decodeFrame accepts.
    if (mode_ == RECORDING && item >= 0 && item < menuItemLimit) frame_.menuItem = item;
}

// Decides when a pending recording may start and when a running one ends by itself.
bool DemoSystem::gameUnderWay() const {
    if (game.state == GAME) return true;
    if (game.state != MENU) return false;
    // Paused, asked whether to leave, or reading the help: the game goes on.
    auto paused = [](int page) { return page == PAGE_PAUSED || page == PAGE_EXIT_CONFIRM; };
    return paused(game.page) || game.page == PAGE_GAME_HELP ||
           (game.page == PAGE_MENU_HELP && paused(game.menuBeforeHelp));
}

void DemoSystem::endFrame() {
    if (mode_ == RECORDING) {
        // Called once a frame has run. Recording stores that frame and clears frame_ for the next;
        // playing counts it and fetches the next into next_. Pending demos start last, so the
        // frame just ended is not part of them.
        if (linesOverflow_) {
            // Cannot happen with the console's own limits; a demo that lost a
            // line would not replay, so none is written.
            say("Demo %s not recorded: too many console lines in one frame", name_);
            writer_.release();
            linesOverflow_ = false;
            mode_ = IDLE;
        } else {
            frame_.lines = frameLines_;
            writer_.add(frame_);
            if (writer_.full()) {
                say("Demo %s: recording full", name_);
                finishRecording();
            } else if (stopWanted_ || !gameUnderWay()) {
                finishRecording();
            }
            frame_ = DemoFrame{};
            frameLinesUsed_ = 0;
        }
    } else if (mode_ == PLAYING) {
        ++played_;
        if (timed_) {
            frameTimes_.push_back((float)runClock_.elapsed());
            runClock_.lap();
        }
        if (reader_.next(next_)) {
            // Far behind (a slow machine, a minimised window): the pace starts
            // again from here rather than racing to catch up.
            due_ = std::max(due_, paceClock_.elapsed() - 0.25) + (double)next_.step;
        } else {
            finishPlayback(true);
        }
    }
    startPending();
}

void DemoSystem::startPending() {
    if (mode_ == RECORD_PENDING && gameUnderWay())
        beginRecording();
    else if (mode_ == PLAY_PENDING)
        beginPlayback();
}

void DemoSystem::beginRecording() {
    std::vector<uint8_t> state(gameStateMaxBytes());
    const size_t n = writeGameState(state.data(), state.size());
    // The writer copies the snapshot into its own buffer, so the local vector may go at the end of
    // this function.
    if (n == 0 || !writer_.begin(state.data(), n)) {
        say("Demo %s not recorded: no memory for it", name_);
        mode_ = IDLE;
        return;
    }
    frame_ = DemoFrame{};
    frameLinesUsed_ = 0;
    linesOverflow_ = false;
    stopWanted_ = false;
    mode_ = RECORDING;
}

void DemoSystem::finishRecording() {
    // Taken from the state after the last recorded frame; finishPlayback computes the same value
    // after the replay and compares the two.
    const uint64_t fingerprint = gameStateFingerprint();
    writer_.finish(fingerprint);
    const std::string path = demoPath(name_);
    // Not into a folder the player-file rules refuse (the log says why).
    if (!playerFolderWritable("demos") || !platform::makeFolder("demos")) {
        say("Demo %s: cannot write %s", name_, path.c_str());
    } else if (!saveFileSafely(path.c_str(), writer_.data(), writer_.size())) {
        say("Demo %s: cannot write %s", name_, path.c_str());
    } else {
        say("Demo %s recorded: %u frames, %.1f s, state %016llx", name_, writer_.frames(),
            writer_.seconds(), (unsigned long long)fingerprint);
    }
    // The buffer is released whether or not the save worked, so a failed write also ends the
    // recording.
    writer_.release();
    stopWanted_ = false;
    mode_ = IDLE;
}

void DemoSystem::beginPlayback() {
    // The game as it is now comes back when the demo ends.
    saved_.resize(gameStateMaxBytes());
    // First sized for the largest state, then shrunk to the length actually written, which
    // finishPlayback passes back to readGameState.
    saved_.resize(writeGameState(saved_.data(), saved_.size()));
    // The results of this and of the first next need no test: parse has checked the state and
    // refuses a demo without frames.
    readGameState(demo_.state, demo_.stateSize);
    reader_.begin(demo_);
    reader_.next(next_);
    played_ = 0;
    frameTimes_.clear();
    if (timed_) frameTimes_.reserve(demo_.frameCount);
    completed_ = false;
    mode_ = PLAYING;
    paceClock_.lap();
    // Times are measured from the lap just made, so the first frame is due after its own step.
    due_ = (double)next_.step;
    runClock_.lap();
    if (hooks.playbackBegins) hooks.playbackBegins();
}

void DemoSystem::finishPlayback(bool completed) {
    char line[512];
    if (completed) {
        // The fingerprint has to be taken before the saved game is read back below, or it would
        // describe the wrong state.
        const uint64_t fingerprint = gameStateFingerprint();
        if (timed_) {
            std::vector<float> sorted = frameTimes_;
            std::sort(sorted.begin(), sorted.end());
            double total = 0.0;
            for (float t : sorted)
                total += (double)t;
            const size_t n = sorted.size();
            // The nearest rank: 99 in 100 frames took no longer.
            const size_t rank = n == 0 ? 0 : (size_t)std::ceil(0.99 * (double)n) - 1;
            const double ms = 1000.0;
            std::snprintf(line, sizeof line,
                          "Timedemo %s: %u frames, %.3f s, %.1f fps; frame ms min %.3f avg %.3f "
                          "p99 %.3f max %.3f, state %016llx",
                          name_, played_, total, total > 0.0 ? (double)played_ / total : 0.0,
                          n ? sorted.front() * ms : 0.0, n ? total / (double)n * ms : 0.0,
                          n ? sorted[rank] * ms : 0.0, n ? sorted.back() * ms : 0.0,
                          (unsigned long long)fingerprint);
        } else {
            std::snprintf(line, sizeof line, "Demo %s played: %u frames, state %016llx", name_,
                          played_, (unsigned long long)fingerprint);
        }
        say("%s", line);
        // Equal fingerprints mean the replay ended in the state the recording ended in. A demo
        // stopped early is never counted as a match.
        matched_ = fingerprint == demo_.fingerprint;
        if (!matched_)
            say("Demo %s: state %016llx differs from the recording's %016llx", name_,
                (unsigned long long)fingerprint, (unsigned long long)demo_.fingerprint);
    } else {
        matched_ = false;
        std::snprintf(line, sizeof line, "Demo %s stopped after %u of %u frames", name_, played_,
                      demo_.frameCount);
        say("%s", line);
    }
    report_ = line;
    completed_ = completed;
    readGameState(saved_.data(), saved_.size());
    // The saved state is loaded first and the main menu set after it, so the player lands there
    // whatever page was open when playback began.
    game.state = MENU;
    game.page = PAGE_MAIN;
    mode_ = IDLE;
    // demo_ is emptied before file_, since it points into those bytes. The mode is idle by the
    // time the hook runs, so the hook sees a finished demo.
    demo_ = DemoData{};
    file_.clear();
    file_.shrink_to_fit();
    if (hooks.playbackEnds) hooks.playbackEnds(completed);
}

void DemoSystem::stopPlayback() {
    // A demo that has not begun has changed nothing in the game, so dropping the mode is enough; a
    // running one must have the saved game put back.
    if (mode_ == PLAYING)
        finishPlayback(false);
    else if (mode_ == PLAY_PENDING)
        mode_ = IDLE;
}

void DemoSystem::shutdown() {
    // A running recording is still written to its file and a running playback still gives the
    // saved game back; pending demos are dropped.
    switch (mode_) {
    case RECORDING:
        finishRecording();
        break;
    case PLAYING:
        finishPlayback(false);
        break;
    default:
        mode_ = IDLE;
        break;
    }
}
