// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Shared pieces of the asset generator: a fixed PRNG, tiling noise, a float
// RGBA canvas and the file writers. Everything here is deterministic: no
// clock, no library random distributions, fixed seeds.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace gen {

// ---- random numbers -----------------------------------------------------------
// splitmix64: tiny, fast and the same on every platform.
struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed) : state(seed) {}
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // [0, 1)
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    int below(int n) { return int(next() % uint64_t(n)); }
};

inline uint32_t hash3(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = seed * 0x27D4EB2Du ^ uint32_t(x) * 0x85EBCA6Bu ^ uint32_t(y) * 0xC2B2AE35u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}
inline float hashUnit(int32_t x, int32_t y, uint32_t seed) {
    return float(hash3(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

inline int wrapIndex(int i, int period) {
    int r = i % period;
    return r < 0 ? r + period : r;
}

// Value noise on a lattice that repeats every `period` cells: sampled over
// u, v in [0, 1) scaled by period it tiles without a seam.
inline float valueNoise(float x, float y, int period, uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    float tx = x - fx, ty = y - fy;
    auto fade = [](float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); };
    float sx = fade(tx), sy = fade(ty);
    int x0 = wrapIndex(ix, period), x1 = wrapIndex(ix + 1, period);
    int y0 = wrapIndex(iy, period), y1 = wrapIndex(iy + 1, period);
    float a = hashUnit(x0, y0, seed), b = hashUnit(x1, y0, seed);
    float c = hashUnit(x0, y1, seed), d = hashUnit(x1, y1, seed);
    float ab = a + (b - a) * sx, cd = c + (d - c) * sx;
    return ab + (cd - ab) * sy;
}

// The same with separate periods across and along, for streaks and grain.
inline float valueNoiseXY(float x, float y, int periodX, int periodY, uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    float tx = x - fx, ty = y - fy;
    float sx = tx * tx * (3.0f - 2.0f * tx), sy = ty * ty * (3.0f - 2.0f * ty);
    int x0 = wrapIndex(ix, periodX), x1 = wrapIndex(ix + 1, periodX);
    int y0 = wrapIndex(iy, periodY), y1 = wrapIndex(iy + 1, periodY);
    float a = hashUnit(x0, y0, seed), b = hashUnit(x1, y0, seed);
    float c = hashUnit(x0, y1, seed), d = hashUnit(x1, y1, seed);
    float ab = a + (b - a) * sx, cd = c + (d - c) * sx;
    return ab + (cd - ab) * sy;
}

// Fractal sum over octaves, each on a lattice twice as fine; u, v in [0, 1).
inline float fbm(float u, float v, int basePeriod, int octaves, uint32_t seed, float gain = 0.5f) {
    float sum = 0.0f, amp = 0.5f, norm = 0.0f;
    int period = basePeriod;
    for (int o = 0; o < octaves; ++o) {
        sum += amp *
               valueNoise(u * float(period), v * float(period), period, seed + uint32_t(o) * 101u);
        norm += amp;
        amp *= gain;
        period *= 2;
    }
    return sum / norm;
}

inline float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
inline float smoothstep(float e0, float e1, float x) {
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}
inline float mix(float a, float b, float t) {
    return a + (b - a) * t;
}
inline float fract(float v) {
    return v - std::floor(v);
}

// ---- colours and canvas ---------------------------------------------------------
struct Col {
    float r = 0, g = 0, b = 0, a = 1;
};
inline Col rgb(float r, float g, float b, float a = 1.0f) {
    return Col{r, g, b, a};
}
inline Col mixc(const Col& x, const Col& y, float t) {
    return Col{mix(x.r, y.r, t), mix(x.g, y.g, t), mix(x.b, y.b, t), mix(x.a, y.a, t)};
}
inline Col scale(const Col& c, float k) {
    return Col{c.r * k, c.g * k, c.b * k, c.a};
}
inline Col addc(const Col& c, const Col& d) {
    return Col{c.r + d.r, c.g + d.g, c.b + d.b, c.a};
}

// Row 0 is the bottom row, the way GL addresses texture rows and the way our
// TGA and BMP files store them.
struct Image {
    int w = 0, h = 0;
    std::vector<Col> px;
    Image(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height)) {}
    Col& at(int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
    const Col& at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
    // "Over" compositing of a colour with coverage k.
    void blend(int x, int y, const Col& c, float k) {
        Col& d = at(x, y);
        float t = clamp01(k * c.a);
        d.r = mix(d.r, c.r, t);
        d.g = mix(d.g, c.g, t);
        d.b = mix(d.b, c.b, t);
        d.a = d.a + (1.0f - d.a) * t;
    }
};

// ---- vector letters ---------------------------------------------------------------
// Strokes of a letter on a 4 x 6 grid (y up), as polylines separated by -1.
const std::vector<int>& glyphStrokes(char c);
// Distance from (x, y) to the strokes of `text` laid out from (x0, y0) with
// letter height `size` (grid unit = size / 6); infinity where there is no text.
float textDistance(const std::string& text, float x0, float y0, float size, float x, float y);
float textWidth(const std::string& text, float size);

// ---- signed distance helpers --------------------------------------------------------
float segmentDistance(float px, float py, float ax, float ay, float bx, float by);
float boxDistance(float px, float py, float cx, float cy, float hw, float hh);
// Signed distance to a simple polygon (negative inside), points as x, y pairs.
float polygonDistance(const std::vector<float>& pts, float px, float py);

// ---- files ------------------------------------------------------------------------------
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> encodeTGA32(const Image& img);
std::vector<uint8_t> encodeBMP24(const Image& img);
std::vector<uint8_t> encodeWAV16(const std::vector<int16_t>& samples, int rate);

// ---- the two halves ----------------------------------------------------------------------
bool writeTextures(const std::string& dataDir);
// The spoken announcements come from `speaker` (espeak-ng, found on PATH when
// it has no slash); an empty `speaker` puts two-note fanfares in their place.
bool writeSounds(const std::string& dataDir, const std::string& speaker);
// The application icon at 16 to 512 pixels as <dir>/NxN/apps/<name>.png.
bool writeIcons(const std::string& dir, const std::string& name);
// The same icon at 16 to 256 pixels as <data>/icons/N.png, for the window.
bool writeWindowIcons(const std::string& dataDir);

} // namespace gen
