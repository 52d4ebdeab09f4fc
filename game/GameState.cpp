/*
 * Saves, checks, restores and hashes the running game through a single list of fields,
 * stateFields. The list is a template over a small io class: Writer copies bytes out, Hasher folds
 * them into a hash, Reader takes them in, and the field helpers serve all three. The bytes carry
 * no names or tags, so the order and width of the calls are the whole format. Loading runs the
 * list twice, first with a Reader that only checks, then with one that stores.
 */
#include "game/GameState.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string>

#include "core/Config.h"
#include "core/FrameTimer.h"
#include "core/GameClock.h"
#include "core/Globals.h"
#include "game/Game.h"
#include "game/Player.h"
#include "sim/Ball.h"
#include "sim/Random.h"

namespace {

constexpr size_t messageLimit = 255; // longer on-screen messages are never made
constexpr uint64_t fnvPrime = 1099511628211ull;

// The three things done with the list of fields. Each takes a field by
// reference; only a reader that has already checked everything changes it.

class Writer {
  public:
    Writer(uint8_t* out, size_t capacity) : out_(out), capacity_(capacity) {}
    static constexpr bool reads = false;
    bool taking() const { return false; }
    size_t size() const { return ok_ ? used_ : 0; }

    void bytes(const uint8_t* p, size_t n) {
        // Comparing with the room left avoids the overflow that used_ + n could have; used_ never
        // passes capacity_. One field that does not fit fails the whole write: later, smaller ones
        // are dropped too and size() gives 0.
        if (!ok_ || n > capacity_ - used_) {
            ok_ = false;
            return;
        }
        std::memcpy(out_ + used_, p, n);
        used_ += n;
    }

  private:
    uint8_t* out_;
    size_t capacity_;
    size_t used_ = 0;
    bool ok_ = true;
};

class Hasher {
  public:
    static constexpr bool reads = false;
    bool taking() const { return false; }
    uint64_t hash = 14695981039346656037ull;
    // Each call carries on from the last hash, so hashing field by field equals one run over all
    // the bytes joined together.
    void bytes(const uint8_t* p, size_t n) { hash = fnv1a64(p, n, hash); }
};

class Reader {
  public:
    Reader(const uint8_t* data, size_t size, bool take) : data_(data), size_(size), take_(take) {}
    static constexpr bool reads = true;
    // Turns false at the first bad field, so nothing after it is stored.
    bool taking() const { return take_ && ok_; }
    bool good() const { return ok_ && used_ == size_; }
    void fail() { ok_ = false; }

    bool bytes(uint8_t* p, size_t n) {
        if (!ok_ || n > size_ - used_) {
            ok_ = false;
            return false;
        }
        std::memcpy(p, data_ + used_, n);
        used_ += n;
        return true;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t used_ = 0;
    bool take_;
    bool ok_ = true;
};

// ---- one field, in each of the three ways ---------------------------------

template <class Io> bool rawU32(Io& io, uint32_t& v) {
    // Shifts fix the byte order whatever the machine's own is: 0x01020304 becomes 04 03 02 01.
    uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    // This has to be if constexpr, because bytes() of Writer and Hasher returns nothing and could
    // not be tested here.
    if constexpr (Io::reads) {
        if (!io.bytes(b, 4)) return false;
        v = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    } else {
        io.bytes(b, 4);
    }
    return true;
}

template <class Io> bool rawU64(Io& io, uint64_t& v) {
    uint32_t lo = (uint32_t)v, hi = (uint32_t)(v >> 32);
    if (!rawU32(io, lo) || !rawU32(io, hi)) return false;
    v = (uint64_t)hi << 32 | lo;
    return true;
}

template <class Io> void u32(Io& io, uint32_t& field) {
    // The value goes through a local so that a checking Reader can read it and leave the field
    // alone.
    uint32_t v = field;
    if (rawU32(io, v) && io.taking()) field = v;
}

// An int within [lo, hi]; a reader refuses any other.
template <class Io, class T> void i32(Io& io, T& field, int lo = INT_MIN, int hi = INT_MAX) {
    // A negative number travels as its two's complement, so -1 is four FF bytes.
    uint32_t v = (uint32_t)(int32_t)field;
    if (!rawU32(io, v)) return;
    const int32_t got = (int32_t)v;
    if constexpr (Io::reads) {
        if (got < lo || got > hi) return io.fail();
    }
    if (io.taking()) field = (T)got;
}

template <class Io> void f32(Io& io, float& field) {
    uint32_t v = 0;
    // Copying the bits instead of converting keeps negative zero and NaN as they were.
    std::memcpy(&v, &field, 4);
    if (rawU32(io, v) && io.taking()) std::memcpy(&field, &v, 4);
}

template <class Io> void f64(Io& io, double& field) {
    uint64_t v = 0;
    std::memcpy(&v, &field, 8);
    if (rawU64(io, v) && io.taking()) std::memcpy(&field, &v, 8);
}

template <class Io> void flag(Io& io, bool& field) {
    uint8_t b = field ? 1 : 0;
    if constexpr (Io::reads) {
        if (!io.bytes(&b, 1)) return;
        if (b > 1) return io.fail();
    } else {
        io.bytes(&b, 1);
    }
    if (io.taking()) field = b == 1;
}

template <class Io> void vec(Io& io, Vec3& v) {
    f32(io, v.x);
    f32(io, v.y);
    f32(io, v.z);
}

template <class Io> void timer(Io& io, GameTimer& t) {
    double mark = t.mark();
    f64(io, mark);
    if (io.taking()) t.setMark(mark);
}

// A frame-timer pointer: the main frame clock or none (tests hand other
// clocks; those count as the frame clock).
template <class Io> void clock(Io& io, FrameTimer*& field) {
    bool set = field != nullptr;
    flag(io, set);
    if (io.taking()) field = set ? &frameTimer : nullptr;
}

template <class Io> void message(Io& io, std::optional<std::string>& text) {
    // Read straight into the locals: what follows depends on them in the
    // checking pass too.
    uint8_t present = text.has_value() ? 1 : 0;
    if constexpr (Io::reads) {
        if (!io.bytes(&present, 1)) return;
        if (present > 1) return io.fail();
    } else {
        io.bytes(&present, 1);
    }
    // The message "Hi" takes 7 bytes: 1 for present, 4 for the length, 2 of text. No message takes
    // 5, with a length of 0.
    uint32_t length = text.has_value() ? (uint32_t)std::min(text->size(), messageLimit) : 0;
    if (!rawU32(io, length)) return;
    if constexpr (Io::reads) {
        // The length must be tested before the text is read, since buffer holds only messageLimit
        // bytes.
        if (length > messageLimit || (!present && length != 0)) return io.fail();
        char buffer[messageLimit];
        if (!io.bytes(reinterpret_cast<uint8_t*>(buffer), length)) return;
        if (std::memchr(buffer, '\0', length) != nullptr) return io.fail();
        if (io.taking()) {
            if (present)
                text = std::string(buffer, length);
            else
                text.reset();
        }
    } else {
        if (length > 0) io.bytes(reinterpret_cast<const uint8_t*>(text->data()), length);
    }
}

// ---- the list ----------------------------------------------------------------

template <class Io> void ballFields(Io& io, Ball& b) {
    // A record comes to 122 bytes: two ints (8), the clock and visible flags (2), seven vectors
    // (84) and seven floats (28).
    i32(io, b.state, ACTIVE, DYING);
    clock(io, b.clock);
    vec(io, b.pos);
    vec(io, b.prevPos);
    vec(io, b.cameraUp);
    vec(io, b.vel);
    vec(io, b.spinRate);
    vec(io, b.spin);
    flag(io, b.visible);
    f32(io, b.radius);
    f32(io, b.burstFadeRate);
    f32(io, b.burstGrowthRate);
    f32(io, b.burstAlpha);
    f32(io, b.burstScale);
    i32(io, b.kind, HEALTH, STALL);
    f32(io, b.hitPoints);
    vec(io, b.stepVel);
    f32(io, b.touchDamage);
}

template <class Io> void stateFields(Io& io) {
    // Game time and the generator.
    double now = gameClock.now();
    uint32_t seed = gameRandState();
    f64(io, now);
    u32(io, seed);
    if (io.taking()) {
        gameClock.set(now);
        setGameRandState(seed);
    }

    // The console variables and settings the rules read.
    i32(io, draw);
    i32(io, input);
    i32(io, live);
    i32(io, usemouse);
    i32(io, floorChoice);
    i32(io, nopause);
    i32(io, evershot);
    i32(io, invisible);
    i32(io, mouseSensitivity);
    vec(io, ballGravity);

    // The Game.
    Game& g = game;
    // The ball list pointer, the difficulty table and the cursor anchor are not in the list, nor
    // is the player's timer pointer below, so a load leaves them as they are.
    i32(io, g.state);
    i32(io, g.page, 0, PAGE_GAME_HELP);
    i32(io, g.menuBeforeHelp);
    i32(io, g.fadeState, FADE_IN, FADE_OUT);
    f32(io, g.fadeLevel);
    f32(io, g.fadeRate);
    f32(io, g.levelTimeLimit);
    flag(io, g.levelEnding);
    i32(io, g.levelSerial);
    i32(io, g.floorStyle);
    timer(io, g.stallClock);
    timer(io, g.levelClock);
    i32(io, g.stallSeconds);
    flag(io, g.stallActive);
    flag(io, ballsStalled);
    message(io, g.messageText);
    timer(io, g.messageClock);
    for (float& c : g.messageColour)
        f32(io, c);
    i32(io, g.messageFont);
    flag(io, g.messageVisible);
    f32(io, g.messageSeconds);
    f32(io, g.lastFrameDelta);

    // The Player.
    Player& p = player;
    vec(io, p.position);
    vec(io, p.lookDir);
    vec(io, p.up);
    f32(io, p.pitch);
    f32(io, p.yaw);
    i32(io, p.health);
    i32(io, p.score);
    i32(io, p.level);
    i32(io, p.ammo);
    f32(io, p.shotDamage);
    f32(io, p.fireRate);
    f32(io, p.shotRadius);
    f32(io, p.shotgunReload);
    timer(io, p.deathClock);
    f32(io, p.fallSpeed);
    f32(io, p.fallFloor);
    f32(io, p.tiltRate);
    i32(io, p.impressiveCount);
    i32(io, p.excellentCount);
    i32(io, p.hitRun);
    timer(io, p.shotgunClock);
    f32(io, p.bodyRadius);
    i32(io, p.lifeState);
    i32(io, p.weapon, SHOTGUN, MACHINE_GUN);
    i32(io, p.difficulty);
    i32(io, p.jumping);
    f32(io, p.eyeHeight);
    f32(io, p.fireAccumulator);
    vec(io, p.jumpVelocity);

    // The ball list and every record in it, the unused ones too: a new ball
    // keeps the previous position and burst of the record it is spawned into
    // (the ball test reads that position in its first frame), and the record
    // after the last usable one is the copy source of the last removal step.
    BallList& list = ballList;
    // One more than the capacity, for the spare record at the end. With no list allocated there
    // are no records and the count must be 0.
    const int records = list.items ? BallList::capacity + 1 : 0;
    int count = list.items ? list.count : 0;
    i32(io, count, 0, list.items ? BallList::capacity : 0);
    if (io.taking()) list.count = count;
    int stored = records;
    // With both limits equal, a reader accepts only the record count its own list has. A state
    // saved without a list is refused when there is one, and the other way round, so the loop
    // below reads as many records as were written.
    i32(io, stored, records, records);
    for (float& v : list.spawnPos)
        f32(io, v);
    for (float& v : list.spawnCameraUp)
        f32(io, v);
    f32(io, list.spawnRadius);
    f32(io, list.spawnHitPoints);
    i32(io, list.spawnKind, HEALTH, STALL);
    vec(io, list.spawnVel);
    f32(io, list.spawnTouchDamage);
    clock(io, list.spawnClock);
    i32(io, list.hiddenSlot, -1, BallList::capacity - 1);
    for (int i = 0; i < records; ++i)
        ballFields(io, list.items[i]);
}

} // namespace

uint64_t fnv1a64(const void* data, size_t size, uint64_t hash) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        // The XOR comes before the multiply, as FNV-1a requires; swapping them would change the
        // hashes. The unsigned product wraps at 64 bits. With size 0 the given hash comes back
        // unchanged.
        hash ^= p[i];
        hash *= fnvPrime;
    }
    return hash;
}

// This bound is kept by hand, not computed from the list: 160 leaves 38 spare bytes per record.
// Fields added beyond the room allowed here could make a write into a buffer of this size return
// 0.
size_t gameStateMaxBytes() {
    // Everything but the balls is well under a kilobyte; a record is 122 bytes.
    return 4096 + messageLimit + (size_t)(BallList::capacity + 1) * 160;
}

size_t writeGameState(uint8_t* out, size_t capacity) {
    Writer w(out, capacity);
    stateFields(w);
    return w.size();
}

// The answer also depends on the current game: the record count must match the live ball list, so
// the same bytes can pass at one time and fail at another.
bool checkGameState(const uint8_t* data, size_t size) {
    Reader check(data, size, false);
    stateFields(check);
    return check.good();
}

bool readGameState(const uint8_t* data, size_t size) {
    // Storing happens field by field, so a bad field found halfway would leave a mix of old and
    // new state. The full check first rules that out.
    if (!checkGameState(data, size)) return false;
    Reader take(data, size, true);
    stateFields(take);
    return take.good();
}

// Gives what fnv1a64 gives over writeGameState's output, without needing a buffer.
uint64_t gameStateFingerprint() {
    Hasher h;
    stateFields(h);
    return h.hash;
}
