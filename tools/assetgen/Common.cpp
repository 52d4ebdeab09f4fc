/*
 * Measures distances to shapes and lettering, and turns finished pixels and samples into file
 * bytes. Letters are stroke lists on a small grid; textDistance walks them and reduces them to
 * segmentDistance calls, which polygonDistance also uses for its edges. The encoders build a
 * complete file in memory, appending multi-byte fields through put16 and put32 and colour channels
 * through toByte, and writeFile can then put such a buffer on disk. No call changes state that a
 * later call reads, so no order of calls is needed.
 */
#include "Common.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace gen {

// The returned reference points at a function-local static, so it stays valid after the call.
// Characters without a case, such as 'J', digits and lower case, give an empty list and draw
// nothing.
const std::vector<int>& glyphStrokes(char c) {
    // Polylines on a 4 x 6 grid, -1 ends a polyline.
    static const std::vector<int> none;
    static const std::vector<int> A = {0, 0, 0, 4, 2, 6, 4, 4, 4, 0, -1, 0, 3, 4, 3, -1};
    static const std::vector<int> B = {0, 0,  0, 6, 3, 6, 4, 5, 4, 4, 3, 3, 0,
                                       3, -1, 3, 3, 4, 2, 4, 1, 3, 0, 0, 0, -1};
    static const std::vector<int> C = {4, 5, 3, 6, 1, 6, 0, 5, 0, 1, 1, 0, 3, 0, 4, 1, -1};
    static const std::vector<int> D = {0, 0, 0, 6, 2, 6, 4, 4, 4, 2, 2, 0, 0, 0, -1};
    static const std::vector<int> E = {4, 6, 0, 6, 0, 0, 4, 0, -1, 0, 3, 3, 3, -1};
    static const std::vector<int> F = {4, 6, 0, 6, 0, 0, -1, 0, 3, 3, 3, -1};
    static const std::vector<int> G = {4, 5, 3, 6, 1, 6, 0, 5, 0, 1, 1,
                                       0, 3, 0, 4, 1, 4, 3, 2, 3, -1};
    static const std::vector<int> H = {0, 0, 0, 6, -1, 4, 0, 4, 6, -1, 0, 3, 4, 3, -1};
    static const std::vector<int> I = {1, 6, 3, 6, -1, 2, 6, 2, 0, -1, 1, 0, 3, 0, -1};
    static const std::vector<int> K = {0, 0, 0, 6, -1, 4, 6, 0, 2, -1, 1, 3, 4, 0, -1};
    static const std::vector<int> L = {0, 6, 0, 0, 4, 0, -1};
    static const std::vector<int> M = {0, 0, 0, 6, 2, 3, 4, 6, 4, 0, -1};
    static const std::vector<int> N = {0, 0, 0, 6, 4, 0, 4, 6, -1};
    static const std::vector<int> O = {1, 0, 0, 1, 0, 5, 1, 6, 3, 6, 4, 5, 4, 1, 3, 0, 1, 0, -1};
    static const std::vector<int> P = {0, 0, 0, 6, 3, 6, 4, 5, 4, 4, 3, 3, 0, 3, -1};
    static const std::vector<int> R = {0, 0, 0, 6, 3,  6, 4, 5, 4, 4,
                                       3, 3, 0, 3, -1, 2, 3, 4, 0, -1};
    static const std::vector<int> S = {4, 5, 3, 6, 1, 6, 0, 5, 0, 4, 1, 3, 3,
                                       3, 4, 2, 4, 1, 3, 0, 1, 0, 0, 1, -1};
    static const std::vector<int> T = {0, 6, 4, 6, -1, 2, 6, 2, 0, -1};
    static const std::vector<int> U = {0, 6, 0, 1, 1, 0, 3, 0, 4, 1, 4, 6, -1};
    static const std::vector<int> V = {0, 6, 2, 0, 4, 6, -1};
    static const std::vector<int> W = {0, 6, 1, 0, 2, 3, 3, 0, 4, 6, -1};
    static const std::vector<int> X = {0, 0, 4, 6, -1, 0, 6, 4, 0, -1};
    static const std::vector<int> Y = {0, 6, 2, 3, 4, 6, -1, 2, 3, 2, 0, -1};
    static const std::vector<int> Z = {0, 6, 4, 6, 0, 0, 4, 0, -1};
    // The dot is one point given twice, a zero-length stroke that segmentDistance measures as a
    // point.
    static const std::vector<int> bang = {2, 6, 2, 2, -1, 2, 0, 2, 0, -1};
    switch (c) {
    case 'A':
        return A;
    case 'B':
        return B;
    case 'C':
        return C;
    case 'D':
        return D;
    case 'E':
        return E;
    case 'F':
        return F;
    case 'G':
        return G;
    case 'H':
        return H;
    case 'I':
        return I;
    case 'K':
        return K;
    case 'L':
        return L;
    case 'M':
        return M;
    case 'N':
        return N;
    case 'O':
        return O;
    case 'P':
        return P;
    case 'R':
        return R;
    case 'S':
        return S;
    case 'T':
        return T;
    case 'U':
        return U;
    case 'V':
        return V;
    case 'W':
        return W;
    case 'X':
        return X;
    case 'Y':
        return Y;
    case 'Z':
        return Z;
    case '!':
        return bang;
    default:
        return none;
    }
}

float segmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    float dx = bx - ax, dy = by - ay;
    float len2 = dx * dx + dy * dy;
    // Projects the point onto the line and clamps to the ends. A zero-length segment takes t = 0,
    // which avoids 0 / 0 and yields the distance to its one point.
    float t = len2 > 0.0f ? clamp01(((px - ax) * dx + (py - ay) * dy) / len2) : 0.0f;
    float ex = px - (ax + t * dx), ey = py - (ay + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

// Signed: outside, the distance to the nearest edge or corner; inside, minus the distance to the
// nearest edge. With half sizes 2 and 1 around the origin, (5, 5) gives 3 and 4, hence 5, while
// the centre gives -1.
float boxDistance(float px, float py, float cx, float cy, float hw, float hh) {
    float dx = std::fabs(px - cx) - hw, dy = std::fabs(py - cy) - hh;
    float ox = std::max(dx, 0.0f), oy = std::max(dy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(dx, dy), 0.0f);
}

float polygonDistance(const std::vector<float>& pts, float px, float py) {
    size_t n = pts.size() / 2;
    float d = std::numeric_limits<float>::max();
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        float xi = pts[2 * i], yi = pts[2 * i + 1], xj = pts[2 * j], yj = pts[2 * j + 1];
        d = std::min(d, segmentDistance(px, py, xi, yi, xj, yj));
        // Even-odd test with a ray towards +x. The first condition holds only when the edge's ends
        // differ in y, so the division never meets zero, and its strict comparisons count a vertex
        // shared by a rising pair of edges once.
        if (((yi > py) != (yj > py)) && (px < (xj - xi) * (py - yi) / (yj - yi) + xi))
            inside = !inside;
    }
    return inside ? -d : d;
}

static constexpr float letterAdvance = 6.0f; // grid units
static constexpr float spaceAdvance = 4.0f;

float textWidth(const std::string& text, float size) {
    float g = size / 6.0f, w = 0.0f;
    for (char c : text)
        w += (c == ' ' ? spaceAdvance : letterAdvance) * g;
    // Glyphs are 4 units wide but advance 6, so the gap after the last letter comes off: two
    // letters at size 6 give 12 - 2 = 10. Empty text gives 0.
    return w > 0.0f ? w - 2.0f * g : 0.0f;
}

// Letters at least `size` away horizontally are skipped, so results below `size` are exact but
// larger ones may overestimate or be infinity. Callers should rely only on distances within that
// reach.
float textDistance(const std::string& text, float x0, float y0, float size, float x, float y) {
    float g = size / 6.0f;
    float best = std::numeric_limits<float>::infinity();
    float cx = x0;
    for (char c : text) {
        if (c == ' ') {
            cx += spaceAdvance * g;
            continue;
        }
        // Skip letters far from the point.
        if (x > cx - size && x < cx + 4.0f * g + size) {
            const std::vector<int>& s = glyphStrokes(c);
            size_t i = 0;
            while (i + 1 < s.size()) {
                if (s[i] < 0) {
                    ++i;
                    continue;
                }
                float ax = cx + float(s[i]) * g, ay = y0 + float(s[i + 1]) * g;
                i += 2;
                // Measuring the first point by itself lets even a one-point polyline count.
                best = std::min(best, segmentDistance(x, y, ax, ay, ax, ay));
                while (i + 1 < s.size() && s[i] >= 0) {
                    float bx = cx + float(s[i]) * g, by = y0 + float(s[i + 1]) * g;
                    best = std::min(best, segmentDistance(x, y, ax, ay, bx, by));
                    ax = bx;
                    ay = by;
                    i += 2;
                }
            }
        }
        // Characters without strokes still advance a full letter, which keeps the layout in step
        // with textWidth.
        cx += letterAdvance * g;
    }
    return best;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a failed write;
    // it also reports errors from flushing buffered data. A failure can leave a partial file
    // behind.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "assetgen: short write on %s\n", path.c_str());
    return ok;
}

static uint8_t toByte(float v) {
    // Clamping before rounding keeps the result in 0 to 255; 0.5 becomes 127.5 and rounds to 128.
    return uint8_t(std::lround(clamp01(v) * 255.0f));
}

// Low byte first, whatever the host's byte order: 0x1234 is stored as 34 12. Bits above the lowest
// 16 are dropped.
static void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v & 0xFF));
    b.push_back(uint8_t((v >> 8) & 0xFF));
}
static void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

std::vector<uint8_t> encodeTGA32(const Image& img) {
    // Plain header: no ID, no colour map, type 2, origin zero; rows bottom first.
    std::vector<uint8_t> b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16(b, uint32_t(img.w));
    put16(b, uint32_t(img.h));
    b.push_back(32);
    b.push_back(8); // 8 alpha bits, bottom-left origin
    b.reserve(b.size() + img.px.size() * 4);
    for (const Col& c : img.px) {
        // TGA stores pixels as blue, green, red, alpha. Image rows already run bottom first, so px
        // is written in its own order.
        b.push_back(toByte(c.b));
        b.push_back(toByte(c.g));
        b.push_back(toByte(c.r));
        b.push_back(toByte(c.a));
    }
    return b;
}

std::vector<uint8_t> encodeBMP24(const Image& img) {
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
    // Alpha is not stored.
    uint32_t rowBytes = (uint32_t(img.w) * 3 + 3) & ~3u;
    uint32_t dataSize = rowBytes * uint32_t(img.h);
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    // Pixels start after 54 bytes, the 14-byte file header plus the 40-byte info header.
    put32(b, 54 + dataSize);
    put32(b, 0);
    put32(b, 54);
    put32(b, 40); // BITMAPINFOHEADER
    put32(b, uint32_t(img.w));
    put32(b, uint32_t(img.h)); // positive: bottom row first
    put16(b, 1);
    put16(b, 24);
    put32(b, 0); // BI_RGB
    put32(b, dataSize);
    put32(b, 2835); // 72 dpi
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    for (int y = 0; y < img.h; ++y) {
        for (int x = 0; x < img.w; ++x) {
            const Col& c = img.at(x, y);
            b.push_back(toByte(c.b));
            b.push_back(toByte(c.g));
            b.push_back(toByte(c.r));
        }
        for (uint32_t p = uint32_t(img.w) * 3; p < rowBytes; ++p)
            b.push_back(0);
    }
    return b;
}

std::vector<uint8_t> encodeWAV16(const std::vector<int16_t>& samples, int rate) {
    uint32_t dataSize = uint32_t(samples.size() * 2);
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own first 8 bytes, so the 44-byte header contributes 36.
    put32(b, 36 + dataSize);
    // Going through std::string leaves out the literal's terminating zero, which would otherwise
    // shift every later field.
    for (char c : std::string("WAVEfmt "))
        b.push_back(uint8_t(c));
    put32(b, 16);
    put16(b, 1); // PCM
    put16(b, 1); // mono
    put32(b, uint32_t(rate));
    // Bytes per second: one channel of 2 bytes per sample, so 22050 Hz gives 44100.
    put32(b, uint32_t(rate) * 2);
    put16(b, 2);
    put16(b, 16);
    for (char c : std::string("data"))
        b.push_back(uint8_t(c));
    put32(b, dataSize);
    // The cast keeps the two's complement bits, so -2 is written as FE FF.
    for (int16_t s : samples)
        put16(b, uint16_t(s));
    return b;
}

} // namespace gen
