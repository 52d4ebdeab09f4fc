// SPDX-License-Identifier: GPL-2.0-or-later
// Ball-to-ball contacts. The result is defined by testing every pair in index
// order; the fast pass only narrows down which pairs can possibly pass the
// exact test, then runs that test on them in the same ascending (i, j) order.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "sim/Ball.h"
#include "sim/WorldScale.h"

void Ball::bounceOff(Ball& a, Ball& b) {
    const Vec3 nAB = (b.pos - a.pos).normalized();
    const Vec3 pA = nAB * (float)dot(a.vel, nAB);
    const Vec3 nBA = (a.pos - b.pos).normalized();
    const Vec3 pB = nBA * (float)dot(b.vel, nBA);
    a.vel = (a.vel - pA) + ((pB + pA) - (pA - pB)) * 0.5f;
    b.vel = (b.vel - pB) + ((pB + pA) - (pB - pA)) * 0.5f;
}

namespace {

// The exact contact rule: touching now, apart at the previous positions.
inline bool pairCloses(const Ball& a, const Ball& b) {
    const float dist = (a.pos - b.pos).length();
    const float reach = (float)((double)a.radius + (double)b.radius);
    if (!(dist <= reach && a.state == ACTIVE && b.state == ACTIVE)) return false;
    const float prevDist = (a.prevPos - b.prevPos).length();
    return prevDist > reach;
}

inline void handlePair(Ball& a, Ball& b) {
    Ball::bounceOff(a, b);
    if (simHooks.bounced) simHooks.bounced(a);
    b.randomizeSpin();
    a.randomizeSpin();
}

// Uniform grid over the arena box [-W, W] x [0, W] x [-W, W]; balls outside
// it are clamped into the border cells, which only adds candidates.
constexpr int gridMaxX = 40, gridMaxY = 20, gridMaxZ = 40;
constexpr int gridCells = gridMaxX * gridMaxY * gridMaxZ;
constexpr int ballMax = BallList::capacity + 1;
constexpr int pairMax = 1 << 18;

// The filter compares squared distances in float with a relative margin; for
// radii this small the squares are denormal or zero, their rounding outgrows
// the margin and a touching pair could be filtered out. A pair of balls at
// least this big reaches at least 1e-18 (or exactly 0), where the margin holds.
constexpr float minFilterRadius = 1e-10f;

struct Grid {
    // Active balls sorted by cell (stable, so ascending index inside a cell).
    int ball[ballMax + 16];
    int key[ballMax];
    // Copies in sorted order; 16 slots of padding for the block scans.
    float px[ballMax + 16], py[ballMax + 16], pz[ballMax + 16];
    float qx[ballMax + 16], qy[ballMax + 16], qz[ballMax + 16];
    float rad[ballMax + 16];
    // Ranges of occupied cells; zero elsewhere (cleared after each pass).
    int cellBegin[gridCells];
    int cellEnd[gridCells];
    int occupied[ballMax];
    // Radix sort scratch.
    int tmpBall[ballMax];
    int tmpKey[ballMax];
    int histogram[1 << 9];
    // Candidate pairs, i << 11 | j with i < j.
    uint32_t pairs[pairMax];
    uint32_t pairsTmp[pairMax];
};

Grid grid;

inline int cellCoord(float v, float origin, float inv, int n) {
    const float f = (v - origin) * inv;
    if (!(f >= 0.0f)) return 0; // also NaN
    if (f >= (float)n) return n - 1;
    return (int)f;
}

// Stable LSD radix sort of (key, ball) by key, 9 bits a pass.
void sortByKey(int m, int keyBits) {
    int* srcK = grid.key;
    int* srcB = grid.ball;
    int* dstK = grid.tmpKey;
    int* dstB = grid.tmpBall;
    for (int shift = 0; shift < keyBits; shift += 9) {
        std::fill(grid.histogram, grid.histogram + 512, 0);
        for (int i = 0; i < m; ++i)
            ++grid.histogram[(srcK[i] >> shift) & 511];
        int sum = 0;
        for (int h = 0; h < 512; ++h) {
            const int c = grid.histogram[h];
            grid.histogram[h] = sum;
            sum += c;
        }
        for (int i = 0; i < m; ++i) {
            const int at = grid.histogram[(srcK[i] >> shift) & 511]++;
            dstK[at] = srcK[i];
            dstB[at] = srcB[i];
        }
        std::swap(srcK, dstK);
        std::swap(srcB, dstB);
    }
    if (srcK != grid.key) {
        std::copy(srcK, srcK + m, grid.key);
        std::copy(srcB, srcB + m, grid.ball);
    }
}

void sortPairs(int n) {
    if (n < 64) {
        std::sort(grid.pairs, grid.pairs + n);
        return;
    }
    uint32_t* src = grid.pairs;
    uint32_t* dst = grid.pairsTmp;
    for (int shift = 0; shift < 22; shift += 11) {
        int hist[1 << 11] = {};
        for (int i = 0; i < n; ++i)
            ++hist[(src[i] >> shift) & 2047];
        int sum = 0;
        for (int h = 0; h < 2048; ++h) {
            const int c = hist[h];
            hist[h] = sum;
            sum += c;
        }
        for (int i = 0; i < n; ++i)
            dst[hist[(src[i] >> shift) & 2047]++] = src[i];
        std::swap(src, dst);
    }
    // Two passes: the result is back in grid.pairs.
}

// Cheap filter on the cell-sorted copies: a pair can close only if it is
// within reach now and beyond it at the previous positions. The margins make
// it looser than the exact test, never tighter. The row is filtered in one
// branch-free loop that runs on vector lanes; only rows with a hit are walked.
constexpr float hiScale = 1.0f + 1e-4f;
constexpr float loScale = 1.0f - 1e-4f;

int rowFlags[ballMax];

inline void emit(int ia, int ib, int& n) {
    grid.pairs[n++] =
        ia < ib ? (uint32_t)ia << 11 | (uint32_t)ib : (uint32_t)ib << 11 | (uint32_t)ia;
}

// One copy of the row scan per vector width, picked at load time; a build
// under ThreadSanitizer has only the plain one (the picking runs before the
// sanitizer is ready).
#ifdef KORVANE_NO_CLONES
#define ROW_SCAN_CLONES
#else
#define ROW_SCAN_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif

// Appends the candidate pairs between sorted slot a and the slots [b0, b1).
// Returns false when the buffer is full.
ROW_SCAN_CLONES bool scanRow(int a, int b0, int b1, int& n) {
    const float ax = grid.px[a], ay = grid.py[a], az = grid.pz[a];
    const float aqx = grid.qx[a], aqy = grid.qy[a], aqz = grid.qz[a];
    const float ar = grid.rad[a];
    const int len = b1 - b0;
    const float* __restrict px = grid.px + b0;
    const float* __restrict py = grid.py + b0;
    const float* __restrict pz = grid.pz + b0;
    const float* __restrict qx = grid.qx + b0;
    const float* __restrict qy = grid.qy + b0;
    const float* __restrict qz = grid.qz + b0;
    const float* __restrict rd = grid.rad + b0;
    int* __restrict flags = rowFlags;
    int any = 0;
    for (int k = 0; k < len; ++k) {
        const float dx = ax - px[k], dy = ay - py[k], dz = az - pz[k];
        const float ex = aqx - qx[k], ey = aqy - qy[k], ez = aqz - qz[k];
        const float r = ar + rd[k];
        const float hi = r * hiScale, lo = r * loScale;
        const float s = dx * dx + dy * dy + dz * dz;
        const float t = ex * ex + ey * ey + ez * ez;
        const int f = (s <= hi * hi) & (t >= lo * lo);
        flags[k] = f;
        any |= f;
    }
    if (!any) return true;
    const int ia = grid.ball[a];
    for (int k = 0; k < len; ++k) {
        if (!flags[k]) continue;
        if (n >= pairMax) return false;
        emit(ia, grid.ball[b0 + k], n);
    }
    return true;
}

} // namespace

void BallList::collideAllPairs() {
    if (items == nullptr || count < 2) return;
    for (int i = 0; i < count - 1; ++i)
        for (int j = i + 1; j < count; ++j)
            if (pairCloses(items[i], items[j])) handlePair(items[i], items[j]);
}

void BallList::collide() {
    if (items == nullptr || count < 2) return;

    // Active balls and the largest radius, which sets the cell size.
    int m = 0;
    float maxRadius = 0.0f;
    for (int i = 0; i < count; ++i) {
        const Ball& b = items[i];
        if (b.state != ACTIVE) continue;
        if (!std::isfinite(b.radius) || !(std::fabs(b.radius) >= minFilterRadius))
            return collideAllPairs();
        maxRadius = std::max(maxRadius, b.radius);
        grid.ball[m++] = i;
    }
    if (m < 2) return;

    const float w = worldSize;
    float cell = (float)(2.0 * (double)maxRadius) * (1.0f + 1e-3f);
    cell = std::max(cell, 2.0f * w / (float)gridMaxX);
    cell = std::max(cell, w / (float)gridMaxY);
    // A radius near the float limit makes the cell infinite: no grid then.
    if (!std::isfinite(cell)) return collideAllPairs();
    const int nx = std::min(gridMaxX, (int)std::ceil(2.0f * w / cell));
    const int ny = std::min(gridMaxY, (int)std::ceil(w / cell));
    const int nz = std::min(gridMaxZ, (int)std::ceil(2.0f * w / cell));
    const float inv = 1.0f / cell;

    for (int s = 0; s < m; ++s) {
        const Ball& b = items[grid.ball[s]];
        const int cx = cellCoord(b.pos.x, -w, inv, nx);
        const int cy = cellCoord(b.pos.y, 0.0f, inv, ny);
        const int cz = cellCoord(b.pos.z, -w, inv, nz);
        grid.key[s] = (cx * ny + cy) * nz + cz;
    }
    sortByKey(m, 15); // gridCells < 2^15

    int occupiedCount = 0;
    for (int s = 0; s < m; ++s) {
        const Ball& b = items[grid.ball[s]];
        grid.px[s] = b.pos.x;
        grid.py[s] = b.pos.y;
        grid.pz[s] = b.pos.z;
        grid.qx[s] = b.prevPos.x;
        grid.qy[s] = b.prevPos.y;
        grid.qz[s] = b.prevPos.z;
        grid.rad[s] = b.radius;
        const int k = grid.key[s];
        if (s == 0 || k != grid.key[s - 1]) {
            grid.cellBegin[k] = s;
            grid.occupied[occupiedCount++] = k;
        }
        grid.cellEnd[k] = s + 1;
    }

    // Each cell against itself and its 13 forward neighbours. Cells that are
    // neighbours along z lie next to each other in sorted order, so the 13
    // become one run through the cell and the next one along z plus four
    // runs of three cells.
    auto run = [&](int x, int y, int z0, int z1, int& from, int& to) {
        from = to = 0;
        if (x >= nx || y < 0 || y >= ny) return;
        z0 = std::max(z0, 0);
        z1 = std::min(z1, nz - 1);
        const int base = (x * ny + y) * nz;
        for (int z = z0; z <= z1; ++z) {
            const int nb = grid.cellBegin[base + z], ne = grid.cellEnd[base + z];
            if (nb == ne) continue;
            if (from == to) from = nb;
            to = ne;
        }
    };
    int n = 0;
    bool full = false;
    for (int c = 0; c < occupiedCount && !full; ++c) {
        const int k = grid.occupied[c];
        const int cz = k % nz, cy = (k / nz) % ny, cx = k / (nz * ny);
        const int begin = grid.cellBegin[k], end = grid.cellEnd[k];
        int selfEnd = end;
        if (cz + 1 < nz && grid.cellEnd[k + 1] != grid.cellBegin[k + 1])
            selfEnd = grid.cellEnd[k + 1];
        int from[4], to[4];
        run(cx, cy + 1, cz - 1, cz + 1, from[0], to[0]);
        run(cx + 1, cy - 1, cz - 1, cz + 1, from[1], to[1]);
        run(cx + 1, cy, cz - 1, cz + 1, from[2], to[2]);
        run(cx + 1, cy + 1, cz - 1, cz + 1, from[3], to[3]);
        for (int a = begin; a < end && !full; ++a) {
            full = !scanRow(a, a + 1, selfEnd, n);
            for (int r = 0; r < 4 && !full; ++r)
                if (from[r] != to[r]) full = !scanRow(a, from[r], to[r], n);
        }
    }
    for (int c = 0; c < occupiedCount; ++c) {
        grid.cellBegin[grid.occupied[c]] = 0;
        grid.cellEnd[grid.occupied[c]] = 0;
    }
    if (full) return collideAllPairs();

    sortPairs(n);
    for (int p = 0; p < n; ++p) {
        const int i = (int)(grid.pairs[p] >> 11), j = (int)(grid.pairs[p] & 2047);
        if (pairCloses(items[i], items[j])) handlePair(items[i], items[j]);
    }
}
