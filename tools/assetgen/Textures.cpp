// SPDX-License-Identifier: GPL-2.0-or-later
// The 22 textures. Surfaces that repeat are built from functions periodic on
// the unit square (tile fractions, noise on wrapping lattices), so every one
// tiles without a seam. Rows run bottom to top, like GL's t axis.
#include "Common.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace gen {
namespace {

constexpr float pi = 3.14159265358979f;

using Shader = std::function<Col(float u, float v)>;

// Samples f at pixel centres, row by row from v near 0 upwards. For w = 256 the first u is 0.5 /
// 256 = 0.00195 and the last 0.998, so a shader never receives exactly 0 or 1.
Image paint(int w, int h, const Shader& f) {
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.at(x, y) = f((float(x) + 0.5f) / float(w), (float(y) + 0.5f) / float(h));
    return img;
}

// Lighting factor of a tiling height map, lit from the upper left; a flat
// surface gets 1.
std::vector<float> bumpLight(int w, int h, const std::function<float(float, float)>& height,
                             float strength) {
    // Heights are sampled once, at the same pixel centres paint() uses and in row order, so entry
    // i of the result belongs to pixel i of an image painted at the same size.
    std::vector<float> H(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            H[size_t(y) * size_t(w) + size_t(x)] =
                height((float(x) + 0.5f) / float(w), (float(y) + 0.5f) / float(h));
    // Points to the light: left, up (y grows upwards) and out of the surface. It is not of unit
    // length, so ll is divided out below.
    const float lx = -0.45f, ly = 0.55f, lz = 0.70f;
    const float ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    std::vector<float> out(H.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Neighbours beyond a border come from the opposite border, so the lighting tiles as
            // well. This needs a periodic height function; otherwise the jump between the two
            // borders is lit as an edge.
            auto at = [&](int xx, int yy) {
                return H[size_t(wrapIndex(yy, h)) * size_t(w) + size_t(wrapIndex(xx, w))];
            };
            // Plain difference across two pixels, not divided by their spacing. The relief
            // therefore depends on resolution: doubling w and h roughly halves the differences of
            // a smooth slope, and strength would have to grow to match.
            float dx = (at(x + 1, y) - at(x - 1, y)) * strength;
            float dy = (at(x, y + 1) - at(x, y - 1)) * strength;
            float nl = std::sqrt(dx * dx + dy * dy + 1.0f);
            // Cosine between the light and the normal (-dx, -dy, 1), with both lengths divided
            // out.
            float d = (-dx * lx - dy * ly + lz) / (nl * ll);
            // Dividing by lz / ll, the cosine of a flat surface, is what makes flat come out as
            // 0.25 + 0.75 = 1. Slopes turned away stop at 0.25, and one facing the light squarely
            // reaches 0.25 + 0.75 / 0.702, about 1.32, so lit colours can rise above their painted
            // value.
            out[size_t(y) * size_t(w) + size_t(x)] = 0.25f + 0.75f * std::max(d, 0.0f) / (lz / ll);
        }
    return out;
}

// Multiplies colour only; alpha keeps the cut-outs made while painting. The light must hold at
// least one entry per pixel, as its size is not checked, so build it with the image's own width
// and height.
void applyLight(Image& img, const std::vector<float>& light) {
    for (size_t i = 0; i < img.px.size(); ++i) {
        img.px[i].r *= light[i];
        img.px[i].g *= light[i];
        img.px[i].b *= light[i];
    }
}

// Square image mirrored on its diagonal: the HUD maps s to screen height and
// t to screen width, so its pictures are drawn upright and stored transposed.
Image transposed(const Image& src) {
    // Width and height swap, and pixel (x, y) moves to (y, x). Applying it twice gives the source
    // back.
    Image out(src.h, src.w);
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x)
            out.at(y, x) = src.at(x, y);
    return out;
}

// Column 0 goes to column w - 1 and the rows stay put. The result is a separate image because
// writing in place would overwrite columns still to be read.
Image mirroredX(const Image& src) {
    Image out(src.w, src.h);
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x)
            out.at(src.w - 1 - x, y) = src.at(x, y);
    return out;
}

// Turns a signed distance, negative inside a shape, into coverage with a soft edge aa wide: 1 from
// -aa / 2 inwards, 0.5 on the outline, 0 from +aa / 2 outwards. Both arguments share one unit and
// aa must not be zero.
float cover(float signedDist, float aa) {
    return clamp01(0.5f - signedDist / aa);
}

// Distance to the nearest multiple of 1/n on a wrapping axis.
float gridDist(float u, float n) {
    // For u = 0.3 and n = 2, f is 0.6, the nearer end is 0.4 away, and 0.4 / 2 = 0.2 is the
    // distance to the line at 0.5. The result is in units of u, not of a grid cell.
    float f = fract(u * n);
    return std::min(f, 1.0f - f) / n;
}

// ---- floors --------------------------------------------------------------------------

// Stone tiles, 4 x 4, with open joints.
Image groundTiles() {
    const int n = 512;
    // Distance to the nearest tile edge in tile units, from 0 in the joint to 0.5 at the centre. A
    // tile is 128 pixels wide, so 0.03 is nearly 4 pixels.
    auto tileEdge = [](float u, float v) {
        float cu = fract(u * 4.0f), cv = fract(v * 4.0f);
        return std::min(std::min(cu, 1.0f - cu), std::min(cv, 1.0f - cv));
    };
    auto height = [&](float u, float v) {
        float e = tileEdge(u, v);
        return smoothstep(0.03f, 0.10f, e) + 0.08f * fbm(u, v, 16, 4, 11);
    };
    Image img = paint(n, n, [&](float u, float v) {
        // The mask keeps both indices in 0 to 3. As 4 is even, the light and dark pattern also
        // alternates across the texture's borders.
        int ix = int(u * 4.0f) & 3, iy = int(v * 4.0f) & 3;
        bool dark = ((ix + iy) & 1) != 0;
        Col base = dark ? rgb(0.40f, 0.42f, 0.46f) : rgb(0.66f, 0.60f, 0.50f);
        float tint = (hashUnit(ix, iy, 7) - 0.5f) * 0.12f;
        float speck = fbm(u, v, 64, 3, 12);
        // Each tile has its own seed, 13 to 28, so veins do not run on from one stone to the next.
        // The break falls in the joints, where alpha is 0.
        float veins = smoothstep(0.62f, 0.7f, fbm(u, v, 8, 5, 13 + uint32_t(ix * 4 + iy)));
        Col c = scale(base, 0.85f + tint + 0.3f * (speck - 0.5f));
        c = mixc(c, scale(base, 0.6f), veins * 0.5f);
        float e = tileEdge(u, v);
        c = scale(c, 0.75f + 0.25f * smoothstep(0.03f, 0.2f, e)); // grime towards the joints
        // Fully open below 0.022 and solid from 0.03, which is also where the height starts to
        // rise, so the bevel lies on solid stone. The 0.03 here and in height() belong together.
        c.a = smoothstep(0.022f, 0.03f, e);
        return c;
    });
    applyLight(img, bumpLight(n, n, height, 18.0f));
    return img;
}

// Concrete slabs, 2 x 2, with a round drain grate in each.
Image groundConcrete() {
    const int n = 512;
    // Gives the distance from the slab's centre in slab units, where a slab is 256 pixels, and
    // whether the point is in a slot. Slots repeat every 1/16 slab and are open for 0.6 of that,
    // about 10 of 16 pixels. They end at 0.13, which leaves a solid rim out to 0.15.
    auto drain = [](float u, float v, float& ringDist, bool& hole) {
        float cu = fract(u * 2.0f) - 0.5f, cv = fract(v * 2.0f) - 0.5f;
        float r = std::sqrt(cu * cu + cv * cv);
        ringDist = r;
        hole = false;
        if (r < 0.15f) {
            float slot = std::fabs(fract(cu * 16.0f) - 0.5f);
            hole = slot < 0.3f && r < 0.13f;
        }
    };
    auto height = [&](float u, float v) {
        float seam = std::min(gridDist(u, 2.0f), gridDist(v, 2.0f));
        float r;
        bool hole;
        drain(u, v, r, hole);
        float h = smoothstep(0.0f, 0.012f, seam) + 0.1f * fbm(u, v, 32, 4, 21);
        // Two opposed ramps multiplied make a ring-shaped groove: 0 at r = 0.17, the full 0.4 at
        // 0.15, and 0 again at 0.13. Smoothstep is given its edges in falling order here, as in
        // many places below, to get a ramp that drops as the value grows.
        h -= 0.4f * smoothstep(0.17f, 0.15f, r) * (1.0f - smoothstep(0.15f, 0.13f, r));
        return h;
    };
    Image img = paint(n, n, [&](float u, float v) {
        float m = fbm(u, v, 8, 6, 22);
        float stain = smoothstep(0.55f, 0.75f, fbm(u, v, 4, 5, 23));
        int sx = int(u * 2.0f) & 1, sy = int(v * 2.0f) & 1;
        float tint = (hashUnit(sx, sy, 24) - 0.5f) * 0.08f;
        Col c = rgb(0.52f + tint, 0.51f + tint, 0.48f + tint);
        c = scale(c, 0.8f + 0.4f * m);
        c = mixc(c, rgb(0.28f, 0.26f, 0.22f), stain * 0.55f);
        // Unlike the drain radius this is in texture units, so the dark joint line, 0.002 to
        // 0.006, is 1 to 3 pixels from its middle to its edge.
        float seam = std::min(gridDist(u, 2.0f), gridDist(v, 2.0f));
        c = mixc(rgb(0.12f, 0.12f, 0.12f), c, smoothstep(0.002f, 0.006f, seam));
        float r;
        bool hole;
        drain(u, v, r, hole);
        if (r < 0.15f) {
            Col metal = rgb(0.30f, 0.31f, 0.33f);
            metal =
                mixc(metal, rgb(0.45f, 0.25f, 0.12f), smoothstep(0.5f, 0.8f, fbm(u, v, 64, 2, 25)));
            c = mixc(c, metal, smoothstep(0.152f, 0.145f, r));
            // Set last, after the colour mixing, so that nothing after it changes the opening's
            // alpha.
            if (hole) c.a = 0.0f;
        }
        return c;
    });
    applyLight(img, bumpLight(n, n, height, 14.0f));
    return img;
}

// Hexagonal steel plates with open gaps. 7 x 8 staggered centres are close to
// a regular hex lattice and wrap exactly.
Image groundHex() {
    const int n = 512;
    const int cols = 7, rows = 8;
    // Distances to the nearest and second nearest plate centre, with the number of the nearest
    // plate. The two distances together give the gap lines; the number gives the tint.
    struct Cell {
        float d1, d2, dx, dy;
        int id;
    };
    auto cellAt = [&](float u, float v) {
        // Starts farther away than any candidate can be, so the first two centres tested always
        // replace these values.
        Cell best{10.0f, 10.0f, 0.0f, 0.0f, 0};
        int jj = int(std::floor(v * float(rows)));
        int ii = int(std::floor(u * float(cols)));
        // Tests the 20 centres around the point. Indices may leave the grid here: the position
        // uses them as they are, so that distances stay right near a border, while row parity and
        // plate number use the wrapped ones.
        for (int j = jj - 1; j <= jj + 2; ++j)
            for (int i = ii - 2; i <= ii + 2; ++i) {
                int wj = wrapIndex(j, rows);
                // Even rows start a quarter cell in, odd rows three quarters. The row count has to
                // stay even: row -1 wraps to row 7, which is odd, so the stagger goes on across
                // the border.
                float cx = (float(i) + 0.5f * float(wj & 1) + 0.25f) / float(cols);
                float cy = (float(j) + 0.5f) / float(rows);
                float dx = u - cx, dy = v - cy;
                float d = std::sqrt(dx * dx + dy * dy);
                if (d < best.d1) {
                    // The old nearest becomes second nearest before it is overwritten; without
                    // this step d2 would miss it and the gap would be drawn in the wrong place.
                    best.d2 = best.d1;
                    best.d1 = d;
                    best.dx = dx;
                    best.dy = dy;
                    // Numbers run from 0 to 55. A plate cut by the border gets the same number,
                    // and so the same tint, on both sides.
                    best.id = wj * cols + wrapIndex(i, cols);
                } else if (d < best.d2) {
                    best.d2 = d;
                }
            }
        return best;
    };
    auto height = [&](float u, float v) {
        Cell c = cellAt(u, v);
        // Zero on the line halfway between two centres and growing into the plate, which gives
        // straight, hexagon-like borders without computing any polygon. Walking straight from the
        // border towards a centre, it grows twice as fast as the distance walked.
        float gap = c.d2 - c.d1;
        float h = smoothstep(0.004f, 0.02f, gap);
        h += 0.5f * smoothstep(0.012f, 0.008f, c.d1);                      // centre bolt
        h -= 0.15f * smoothstep(0.004f, 0.0f, std::fabs(c.d1 - 0.035f));   // ring groove
        // The scale factors 128 and 8 equal the lattice periods passed along, as tiling requires.
        // Lattice cells are 16 times longer in v than in u, which draws the noise out into
        // strokes.
        return h + 0.05f * valueNoiseXY(u * 128.0f, v * 8.0f, 128, 8, 31); // brushing
    };
    Image img = paint(n, n, [&](float u, float v) {
        Cell c = cellAt(u, v);
        float tint = (hashUnit(c.id, 0, 32) - 0.5f) * 0.14f;
        Col base = rgb(0.36f + tint, 0.41f + tint, 0.48f + tint);
        float wear = fbm(u, v, 16, 4, 33);
        base = scale(base, 0.8f + 0.4f * wear);
        float gap = c.d2 - c.d1;
        base = scale(base, 0.7f + 0.3f * smoothstep(0.004f, 0.03f, gap));
        // Transparent up to a gap of 0.0045 and opaque from 0.0065. height() begins to rise at
        // 0.004, so the two ranges should be moved together.
        base.a = smoothstep(0.0045f, 0.0065f, gap);
        return base;
    });
    applyLight(img, bumpLight(n, n, height, 10.0f));
    return img;
}

// Industrial grating: painted frames around fine open grids.
Image groundGrating() {
    const int n = 512;
    // 0 = hole, 1 = grid bar, 2 = frame
    auto part = [](float u, float v, float& bar) {
        // Sorts a point of one of the 2 x 2 panels into frame, bar or hole, and sets bar on each
        // path out. In the frame, bar runs from 0 at the panel's edge to 1 at the frame's inner
        // side; in the grid, from 0 on the line between two cells to 1 at the rim of a hole.
        float cu = fract(u * 2.0f), cv = fract(v * 2.0f);
        float edge = std::min(std::min(cu, 1.0f - cu), std::min(cv, 1.0f - cv));
        if (edge < 0.06f) {
            bar = edge / 0.06f;
            return 2;
        }
        // The frame has already returned, so cu and cv lie between 0.06 and 0.94 and map to 0 to
        // 8: eight whole cells fit between the frames. A cell is about 28 pixels, and its hole,
        // 0.72 of that, about 20.
        float gu = fract((cu - 0.06f) / 0.88f * 8.0f), gv = fract((cv - 0.06f) / 0.88f * 8.0f);
        float du = std::fabs(gu - 0.5f), dv = std::fabs(gv - 0.5f);
        float m = std::max(du, dv);
        if (m > 0.36f) {
            bar = (0.5f - m) / 0.14f;
            return 1;
        }
        bar = 0.0f;
        return 0;
    };
    // Uses the same part() as the painter below, so relief and colour agree on where each bar and
    // frame lies.
    auto height = [&](float u, float v) {
        float bar;
        int p = part(u, v, bar);
        if (p == 2)
            return 1.0f + 0.3f * std::sin(pi * clamp01(bar)) * 0.0f + 0.05f * fbm(u, v, 32, 3, 41);
        if (p == 1) return 0.6f + 0.3f * std::sin(pi * 0.5f * clamp01(bar));
        return 0.0f;
    };
    Image img = paint(n, n, [&](float u, float v) {
        float bar;
        int p = part(u, v, bar);
        float rust = smoothstep(0.45f, 0.75f, fbm(u, v, 8, 5, 42));
        if (p == 2) {
            Col paintc = rgb(0.80f, 0.62f, 0.12f);
            float worn = smoothstep(0.55f, 0.7f, fbm(u, v, 16, 5, 43));
            Col c = mixc(paintc, rgb(0.42f, 0.42f, 0.44f), worn);
            // hazard stripes on the frame
            float stripe = fract((u + v) * 16.0f);
            // The stripes belong to the paint, so they fade out where the paint is worn off. The
            // whole-number factor 16 makes them meet at the texture's borders.
            if (stripe < 0.5f) c = mixc(c, rgb(0.08f, 0.08f, 0.08f), 0.8f * (1.0f - worn));
            return mixc(c, rgb(0.40f, 0.22f, 0.10f), rust * 0.4f);
        }
        if (p == 1) {
            Col c = rgb(0.33f, 0.33f, 0.35f);
            c = scale(c, 0.8f + 0.4f * fbm(u, v, 64, 2, 44));
            return mixc(c, rgb(0.45f, 0.24f, 0.10f), rust * 0.6f);
        }
        Col hole = rgb(0.05f, 0.05f, 0.05f);
        hole.a = 0.0f;
        return hole;
    });
    applyLight(img, bumpLight(n, n, height, 6.0f));
    // soften the cut between bars and holes
    return img;
}

// ---- walls ----------------------------------------------------------------------------

// Lowest dome ring: only the bottom third shows there, so that part is the
// skirting with the hazard band; above it plain steel panels.
Image wallsBmp() {
    const int n = 256;
    auto height = [&](float u, float v) {
        float h = 0.0f;
        h += smoothstep(0.0f, 0.01f, gridDist(u, 2.0f));
        // The horizontal joint at v = 0.67 belongs to the panels only; the skirting below 0.34 has
        // just the vertical joints.
        if (v > 0.34f) h *= smoothstep(0.0f, 0.01f, std::fabs(v - 0.67f));
        // rivets
        float rv = v < 0.34f ? 0.28f : 0.5f;
        // One row of 16 rivets in the skirting at v = 0.28 and one in the panels at 0.5. Both axes
        // are scaled by 16, which keeps the rivets round in the texture, with a radius of about
        // 3.5 pixels.
        float ru = fract(u * 16.0f) - 0.5f, rr = (v - rv) * 16.0f;
        h += 0.6f * smoothstep(0.22f, 0.12f, std::sqrt(ru * ru + rr * rr));
        // Raises the hazard band slightly. The limits repeat those in the painter below and must
        // change with them, or the lit edge leaves the painted one.
        if (v > 0.05f && v < 0.21f) h += 0.3f;
        return h + 0.04f * valueNoiseXY(u * 128.0f, v * 4.0f, 128, 4, 51);
    };
    Image img = paint(n, n, [&](float u, float v) {
        Col steel = rgb(0.34f, 0.36f, 0.39f);
        steel = scale(steel, 0.8f + 0.35f * fbm(u, v, 8, 5, 52));
        if (v < 0.34f) steel = scale(steel, 0.7f);
        if (v > 0.05f && v < 0.21f) {
            // u adds 2 x 8 = 16 whole periods across the width, so the slanted stripes join up
            // sideways. They need not join in v, as the band lies well inside the texture.
            float stripe = fract((u * 2.0f + v) * 8.0f);
            Col hz = stripe < 0.5f ? rgb(0.9f, 0.72f, 0.1f) : rgb(0.08f, 0.08f, 0.07f);
            float worn = smoothstep(0.6f, 0.75f, fbm(u, v, 16, 4, 53));
            // Worn spots show up to 70 percent of the steel below, so a trace of the stripe
            // remains.
            steel = mixc(hz, steel, worn * 0.7f);
        }
        float grime = smoothstep(0.3f, 0.0f, v) * 0.4f;
        return scale(steel, 1.0f - grime);
    });
    applyLight(img, bumpLight(n, n, height, 8.0f));
    return img;
}

// Upper dome: a girder frame glazed with thin tinted glass.
Image wallsTga() {
    const int n = 256;
    auto beam = [](float u, float v) {
        // Signed distance to the girders, negative in the metal. The outer frame reaches 0.045 in
        // from each border, the middle bar 0.03 to either side of v = 0.5; taking the smaller
        // distance joins them.
        float d = std::min(gridDist(u, 1.0f), gridDist(v, 1.0f)) - 0.045f;
        d = std::min(d, std::fabs(v - 0.5f) - 0.03f);
        // cross braces in each half, drawn in the 2:1 space the dome shows
        float hv = fract(v * 2.0f);
        // x runs from 0 to 2 and y from 0 to 1 in each half, so the diagonals are y = x / 2 and y
        // = 1 - x / 2. Dividing by the square root of 1 + 0.25 turns the offset in y into a true
        // distance, and the later factor 0.5 brings it back to texture units, as x and y are both
        // doubled.
        float x = u * 2.0f, y = hv;
        float d1 = std::fabs(y - x * 0.5f) / std::sqrt(1.25f);
        float d2 = std::fabs(y - (1.0f - x * 0.5f)) / std::sqrt(1.25f);
        d = std::min(d, std::min(d1, d2) * 0.5f - 0.012f);
        return d;
    };
    auto height = [&](float u, float v) {
        float d = beam(u, v);
        float h = smoothstep(0.01f, -0.02f, d);
        float ru = fract(u * 12.0f) - 0.5f;
        float rvv = std::min(std::fabs(fract(v) - 0.0f), std::fabs(fract(v) - 1.0f));
        float rr = std::min(rvv, std::fabs(v - 0.5f)) * 12.0f;
        h += 0.5f * smoothstep(0.2f, 0.1f, std::sqrt(ru * ru + rr * rr));
        return h;
    };
    Image img = paint(n, n, [&](float u, float v) {
        float d = beam(u, v);
        float k = cover(d, 1.0f / float(n));
        Col metal = rgb(0.42f, 0.45f, 0.50f);
        metal = scale(metal, 0.75f + 0.4f * fbm(u, v, 16, 4, 61));
        metal = mixc(metal, rgb(0.35f, 0.22f, 0.12f),
                     smoothstep(0.6f, 0.8f, fbm(u, v, 8, 4, 62)) * 0.5f);
        float smudge = fbm(u, v, 4, 5, 63);
        Col glass = rgb(0.55f, 0.75f, 0.95f, 0.12f + 0.22f * smudge);
        Col c = mixc(glass, metal, k);
        // Alpha of metal laid over glass: the glass value where k is 0, and 1 where k is 1. With
        // glass at 0.2 and half coverage it is 0.2 + 0.8 x 0.5 = 0.6.
        c.a = glass.a + (1.0f - glass.a) * k;
        return c;
    });
    std::vector<float> light = bumpLight(n, n, height, 6.0f);
    // Not applyLight(), because only the girders should look raised. Glass alpha is 0.12 plus 0.22
    // times the smudge, at most 0.34 for noise up to 1, so it stays below the 0.5 limit and keeps
    // its even tint.
    for (size_t i = 0; i < img.px.size(); ++i)
        if (img.px[i].a > 0.5f) {
            img.px[i].r *= light[i];
            img.px[i].g *= light[i];
            img.px[i].b *= light[i];
        }
    return img;
}

// Concrete wall with two lit, arched windows.
Image wallsWindows() {
    const int n = 256;
    auto windowDist = [](float u, float v, float cx) {
        // rectangle 0.30 wide from v 0.18 to 0.62, round arch above
        float hw = 0.15f;
        // Signed distance to one window, negative inside. The box is centred on v = 0.40 with half
        // height 0.22. Above 0.62 a circle of radius hw takes over, with its top at 0.77; at 0.62
        // both put the edge at cx plus or minus 0.15, so the sides run on into the arch.
        float d = boxDistance(u, v, cx, 0.40f, hw, 0.22f);
        float dx = u - cx, dy = v - 0.62f;
        float arch = std::sqrt(dx * dx + dy * dy) - hw;
        if (v > 0.62f) d = arch;
        return d;
    };
    auto height = [&](float u, float v) {
        float d = std::min(windowDist(u, v, 0.25f), windowDist(u, v, 0.75f));
        float h = 1.0f - 0.5f * smoothstep(0.02f, -0.01f, d);
        h += 0.05f * fbm(u, v, 16, 4, 71);
        // Grooves between the concrete lifts at v = 1/6, 1/2 and 5/6; the shift by 1/6 moves them
        // off the borders. The last factor is 0 inside a window, so no groove crosses the glass.
        h -= 0.3f * smoothstep(0.006f, 0.0f, gridDist(v + 1.0f / 6.0f, 3.0f)) *
             smoothstep(-0.0f, 0.02f, d);
        return h;
    };
    Image img = paint(n, n, [&](float u, float v) {
        Col wall = rgb(0.55f, 0.53f, 0.5f);
        wall = scale(wall, 0.75f + 0.45f * fbm(u, v, 8, 6, 72));
        wall = mixc(wall, rgb(0.3f, 0.28f, 0.25f),
                    0.5f * smoothstep(0.5f, 0.9f, valueNoiseXY(u * 32.0f, v * 2.0f, 32, 2, 73)));
        // A point inside a window returns at once with frame or pane. Otherwise the wall is
        // darkened near each window in turn; from 0.03 away the factor is 1, so the farther window
        // changes nothing.
        for (float cx : {0.25f, 0.75f}) {
            float d = windowDist(u, v, cx);
            if (d < 0.0f) {
                Col frame = rgb(0.12f, 0.12f, 0.13f);
                bool mullion = std::fabs(u - cx) < 0.01f || std::fabs(v - 0.45f) < 0.01f;
                // The frame is the outer 0.022 of the opening plus two crossing bars 0.02 wide,
                // one at the window's middle and one at v = 0.45.
                if (d > -0.022f || mullion) return frame;
                float glow = 0.7f + 0.3f * (1.0f - smoothstep(0.0f, 0.15f, -d));
                // Alpha 0.55 marks the pane as glass, and it also keeps the pane out of the
                // lighting pass below, which takes only pixels above 0.99.
                Col pane = rgb(1.0f * glow, 0.82f * glow, 0.45f * glow, 0.55f);
                return pane;
            }
            wall = scale(wall, 0.75f + 0.25f * smoothstep(0.0f, 0.03f, d)); // reveal shadow
        }
        return wall;
    });
    std::vector<float> light = bumpLight(n, n, height, 6.0f);
    // Lights wall and frames but leaves the panes alone, so their glow is not shaded by the
    // relief. Raising the pane's alpha above 0.99 would undo that.
    for (size_t i = 0; i < img.px.size(); ++i)
        if (img.px[i].a > 0.99f) {
            img.px[i].r *= light[i];
            img.px[i].g *= light[i];
            img.px[i].b *= light[i];
        }
    return img;
}

// Outer walls: weathered stone blocks in running bond. The walls stretch the
// texture about 2.3 : 1, so three blocks across and three rows up look long.
Image outerWalls() {
    const int n = 512;
    // The distance to the nearest joint, in units of row height, and a number from 0 to 8 for the
    // block.
    struct Block {
        float edge;
        int id;
    };
    auto blockAt = [](float u, float v) {
        float row = v * 3.0f;
        int r = int(std::floor(row));
        // Only the middle of the three rows is odd, and it is moved by half a block.
        float shift = (r & 1) ? 0.5f : 0.0f;
        float col = u * 3.0f + shift;
        int c = int(std::floor(col));
        float fu = fract(col), fv = fract(row);
        // Blocks are stretched about 2.3 times sideways on the wall. Weighting the sideways
        // distance by the same figure makes upright joints look as wide as level ones.
        float e = std::min(std::min(fu, 1.0f - fu) * 2.3f, std::min(fv, 1.0f - fv));
        // The block cut by the border in the shifted row must be one stone. At u = 0.95 the column
        // is 3.35, and 3 wraps to 0; at u = 0.05 it is 0.65, also 0. Both give number 1 x 3 + 0 =
        // 3.
        return Block{e, wrapIndex(r, 3) * 3 + wrapIndex(c, 3)};
    };
    auto height = [&](float u, float v) {
        Block b = blockAt(u, v);
        return smoothstep(0.0f, 0.06f, b.edge) + 0.15f * fbm(u, v, 16, 5, 81);
    };
    Image img = paint(n, n, [&](float u, float v) {
        Block b = blockAt(u, v);
        float tint = (hashUnit(b.id, 1, 82) - 0.5f) * 0.16f;
        Col stone = rgb(0.56f + tint, 0.50f + tint * 0.8f, 0.43f + tint * 0.6f);
        // The seed changes with the block, so the grain breaks from stone to stone. Up to an edge
        // distance of 0.015 only mortar is seen, which hides the break.
        stone = scale(stone, 0.75f + 0.45f * fbm(u, v, 8, 6, 83 + uint32_t(b.id)));
        float streak = valueNoiseXY(u * 96.0f, v * 3.0f, 96, 3, 84);
        stone = mixc(stone, rgb(0.22f, 0.21f, 0.2f), 0.45f * smoothstep(0.55f, 0.95f, streak));
        // The second factor falls to 0 at 0.06 from the joint, so moss grows out of the joints and
        // never in the middle of a block.
        float moss = smoothstep(0.6f, 0.8f, fbm(u, v, 4, 5, 85)) * smoothstep(0.06f, 0.0f, b.edge);
        Col mortar = rgb(0.30f, 0.29f, 0.27f);
        Col c = mixc(mortar, stone, smoothstep(0.015f, 0.03f, b.edge));
        return mixc(c, rgb(0.2f, 0.28f, 0.12f), moss * 0.6f);
    });
    applyLight(img, bumpLight(n, n, height, 10.0f));
    return img;
}

// ---- sky ----------------------------------------------------------------------------------

Image sky() {
    const int n = 512;
    return paint(n, n, [&](float u, float v) {
        // warped noise gives wisps instead of round blobs; the warp is periodic too
        float wu = u + 0.18f * (fbm(u, v, 2, 4, 94) - 0.5f);
        float wv = v + 0.18f * (fbm(u, v, 2, 4, 95) - 0.5f);
        float c = fbm(wu, wv, 4, 7, 91);
        float detail = fbm(u, v, 32, 3, 92);
        // The fine noise moves the value by no more than 0.05, which frays the edges of the clouds
        // without changing where they are.
        float cloud = smoothstep(0.42f, 0.66f, c + 0.1f * (detail - 0.5f));
        Col blue = mixc(rgb(0.22f, 0.42f, 0.80f), rgb(0.36f, 0.56f, 0.90f), fbm(u, v, 2, 3, 93));
        // Measured without the fine detail, so the grey follows the broad shape: the thickest
        // parts of a cloud darken and its thin rim stays white.
        float thick = smoothstep(0.55f, 0.8f, c);
        Col white = mixc(rgb(0.98f, 0.98f, 1.0f), rgb(0.66f, 0.69f, 0.78f), thick * 0.6f);
        return mixc(blue, white, cloud);
    });
}

// ---- balls (gluSphere: s around, t from pole to pole; s is stretched twice) ----------

float ringGlow(float d, float core, float halo) {
    // A narrow core plus a wide, slower fading halo. On the line itself the sum is 1.55, so
    // callers clamp it for mixing and use the excess to turn the middle of a line hotter.
    return std::exp(-(d / core) * (d / core)) + 0.55f * std::exp(-d / halo);
}

Image hostileBall() {
    const int n = 256;
    Image img = paint(n, n, [&](float u, float v) {
        Col metal = rgb(0.15f, 0.15f, 0.17f);
        metal = scale(metal, 0.8f + 0.4f * valueNoiseXY(u * 64.0f, v * 256.0f, 64, 256, 101));
        metal = scale(metal, 0.85f + 0.3f * fbm(u, v, 8, 4, 102));
        // Once around is twice as long as pole to pole, so distances in u are doubled to compare
        // with distances in v. This is exact at the equator.
        float seam = std::min(gridDist(u, 8.0f) * 2.0f,
                              std::min(std::fabs(v - 0.25f), std::fabs(v - 0.75f)));
        metal = scale(metal, 0.55f + 0.45f * smoothstep(0.0f, 0.006f, seam));
        // equator ring and four meridians glow red
        float de = std::fabs(v - 0.5f);
        // The shift puts the four glowing lines at u = 0.125, 0.375, 0.625 and 0.875, each on top
        // of one of the eight seams.
        float dm = gridDist(u + 0.125f, 4.0f) * 2.0f;
        // Meridians crowd together towards the poles and their glow would merge into a blot, so it
        // fades out from 0.2 and is gone at 0.08.
        float polar = smoothstep(0.08f, 0.2f, std::min(v, 1.0f - v));
        float g = std::max(ringGlow(de, 0.018f, 0.05f), ringGlow(dm, 0.014f, 0.04f) * polar);
        // glowing spikes where they cross
        float pulse = 0.8f + 0.2f * fbm(u, v, 4, 3, 103);
        g *= pulse;
        Col hot = rgb(1.0f, 0.55f, 0.35f), red = rgb(0.95f, 0.05f, 0.02f);
        // Red below 0.7 and hottest from 1.2. Such values occur close to a line's centre, so the
        // lines get a bright middle inside a red halo.
        Col glow = mixc(red, hot, smoothstep(0.7f, 1.2f, g));
        return mixc(metal, glow, clamp01(g));
    });
    return img;
}

Image healthBall() {
    const int n = 256;
    return paint(n, n, [&](float u, float v) {
        Col white = rgb(0.94f, 0.94f, 0.92f);
        white = scale(white, 0.92f + 0.08f * fbm(u, v, 8, 4, 111));
        // one cross per quarter turn, measured in sphere radii so it is square on the ball
        float X = (fract(u * 4.0f) - 0.5f) * (pi / 2.0f), Y = (v - 0.5f) * pi;
        float arm = std::min(boxDistance(X, Y, 0.0f, 0.0f, 0.42f, 0.13f),
                             boxDistance(X, Y, 0.0f, 0.0f, 0.13f, 0.42f));
        Col red = rgb(0.85f, 0.06f, 0.06f);
        Col c = mixc(white, red, cover(arm, 0.015f));
        // Distance to the nearer pole, so one formula draws the red cap and the thin ring at 0.14
        // on both ends.
        float band = std::min(v, 1.0f - v);
        c = mixc(c, red, smoothstep(0.08f, 0.07f, band));
        c = mixc(c, red, smoothstep(0.008f, 0.004f, std::fabs(band - 0.14f)));
        return c;
    });
}

Image ammoBall() {
    const int n = 256;
    return paint(n, n, [&](float u, float v) {
        Col brass = rgb(0.80f, 0.62f, 0.24f);
        // The sine runs through three full periods from pole to pole and gives soft bright rings.
        float shine = 0.85f + 0.3f * std::sin(v * pi * 6.0f) * 0.5f + 0.1f * fbm(u, v, 16, 3, 121);
        brass = scale(brass, shine);
        Col green = rgb(0.10f, 0.50f, 0.16f);
        Col c = brass;
        for (float bc : {0.30f, 0.70f}) {
            float d = std::fabs(v - bc);
            if (d < 0.06f) {
                // Replaces the brass outright instead of blending. The dark line drawn after it at
                // distance 0.06 covers the hard change, and so has to come second.
                c = scale(green, 0.85f + 0.2f * fbm(u, v, 16, 3, 122));
                // yellow chevrons
                float cu = fract(u * 16.0f) - 0.5f;
                // The chevron follows v - bc = |cu| / 2 - 0.05, a V that crosses the middle of the
                // band at |cu| = 0.1. The limit of 0.045 on d keeps it clear of the band's dark
                // edge.
                float chev = std::fabs(std::fabs(cu) * 0.5f - (v - bc) * 4.0f * 0.25f - 0.05f);
                if (chev < 0.035f && d < 0.045f) c = rgb(0.95f, 0.85f, 0.2f);
            }
            c = mixc(c, scale(c, 0.5f), smoothstep(0.004f, 0.0f, std::fabs(d - 0.06f)));
        }
        // cartridges around the equator
        float x = (fract(u * 8.0f) - 0.5f) * 0.25f, y = v - 0.5f;
        float body = boxDistance(x, y + 0.02f, 0.0f, 0.0f, 0.022f, 0.06f);
        float tip = std::sqrt(x * x + (y - 0.04f) * (y - 0.04f)) - 0.022f;
        // The case spans y from -0.08 to 0.04, and a circle of the same half width, 0.022, caps it
        // up to 0.062. The circle counts only above 0.04, where the case ends.
        float bullet = std::min(body, y > 0.04f ? tip : body);
        if (bullet < 0.0f) {
            Col copper = y > 0.03f ? rgb(0.72f, 0.38f, 0.2f) : rgb(0.62f, 0.46f, 0.16f);
            // A highlight down the middle: the brightness is 0.8 + 8 x 0.012 = 0.896 at x = 0 and
            // back to 0.8 from 0.012 outwards.
            c = mixc(c, scale(copper, 0.8f + 8.0f * std::max(0.0f, 0.012f - std::fabs(x))),
                     cover(bullet, 0.004f));
        }
        return c;
    });
}

// Clock face: the stall ball and the HUD stall icon. The ground around the
// dial keeps alpha 3/255: it passes the alpha test on the ball, yet is almost
// invisible when the HUD blends the icon.
Image timerFace() {
    const int n = 256;
    Image img = paint(n, n, [&](float u, float v) {
        float x = u - 0.5f, y = v - 0.5f;
        float r = std::sqrt(x * x + y * y);
        float a = std::atan2(x, y); // 0 at twelve, clockwise
        Col bg = rgb(0.10f, 0.14f, 0.30f, 3.0f / 255.0f);
        const float aa = 1.5f / float(n);
        // bezel
        Col bezel = rgb(0.85f, 0.68f, 0.28f);
        bezel = scale(bezel, 0.7f + 0.5f * (0.5f + 0.5f * std::cos(a - 0.8f)));
        Col c = bg;
        // The rim covers radii 0.42 to 0.49 and overlaps the dial, which ends at 0.43, so no
        // background shows between them. Layers go on from back to front: dial, rim, ticks, hands,
        // hub.
        float dBezel = std::fabs(r - 0.455f) - 0.035f;
        Col dial = rgb(0.97f, 0.95f, 0.88f);
        dial = scale(dial, 1.0f - 0.25f * smoothstep(0.2f, 0.43f, r));
        c = mixc(c, dial, cover(r - 0.43f, aa));
        c = mixc(c, bezel, cover(dBezel, aa));
        // ticks
        float sector = a / (2.0f * pi) * 60.0f;
        float nearest = std::round(sector);
        // Angle times radius is a length along the arc, which gives a tick the same width at both
        // ends instead of a wedge shape.
        float angDist = std::fabs(sector - nearest) * (2.0f * pi / 60.0f) * r;
        bool hour = (int(nearest) % 5) == 0;
        float len = hour ? 0.07f : 0.03f, wid = hour ? 0.012f : 0.004f;
        // The larger of several distances is the overlap of their shapes: within wid of the mark's
        // line and between 0.41 - len and 0.41 from the centre.
        float dTick = std::max(angDist - wid, std::max(r - 0.41f, 0.41f - len - r));
        c = mixc(c, rgb(0.08f, 0.08f, 0.1f), cover(dTick, aa));
        // hands at ten past ten, second hand at seven
        auto hand = [&](float ang, float length, float width) {
            float hx = std::sin(ang) * length, hy = std::cos(ang) * length;
            // The hand starts 15 percent of its length behind the centre, and subtracting the
            // width gives the line its thickness and round ends.
            return segmentDistance(x, y, -hx * 0.15f, -hy * 0.15f, hx, hy) - width;
        };
        c = mixc(c, rgb(0.05f, 0.05f, 0.07f),
                 cover(hand(2.0f * pi * (10.17f / 12.0f), 0.22f, 0.018f), aa));
        c = mixc(c, rgb(0.05f, 0.05f, 0.07f),
                 cover(hand(2.0f * pi * (10.0f / 60.0f), 0.34f, 0.012f), aa));
        c = mixc(c, rgb(0.85f, 0.08f, 0.05f),
                 cover(hand(2.0f * pi * (35.0f / 60.0f), 0.37f, 0.005f), aa));
        // Drawn after the hands so that it hides where they cross.
        c = mixc(c, rgb(0.85f, 0.68f, 0.28f), cover(r - 0.025f, aa));
        return c;
    });
    return transposed(img);
}

// ---- bursts -------------------------------------------------------------------------------

Image burst(Col edge, Col mid, Col core, uint32_t seed) {
    const int n = 256;
    // a few bright sparks thrown out
    struct Dot {
        float x, y, r;
    };
    std::vector<Dot> dots;
    // The same seed gives the same sparks on each run. Draws are taken in the order angle, radius,
    // size; adding or moving one changes the sparks that follow.
    Rng rng(seed);
    for (int i = 0; i < 40; ++i) {
        double ang = rng.range(0.0, 2.0 * 3.14159265358979);
        double rad = rng.range(0.15, 0.42);
        dots.push_back({float(std::cos(ang) * rad), float(std::sin(ang) * rad),
                        float(rng.range(0.006, 0.016))});
    }
    return paint(n, n, [&](float u, float v) {
        float x = u - 0.5f, y = v - 0.5f;
        float r = std::sqrt(x * x + y * y);
        // Angle as a fraction of a turn, with its jump from 1 to 0 on the left side. The noise
        // below has periods 40 and 13, equal to its scale factors, so the rays close without a
        // break there.
        float ang = std::atan2(y, x) / (2.0f * pi) + 0.5f;
        float rays = valueNoise(ang * 40.0f, 0.5f, 40, seed + 1);
        // The cube leaves few strong rays: noise of 0.5 adds only 0.2, noise of 1 adds 1.6. The
        // second, coarser noise varies how far whole groups reach.
        rays = std::pow(rays, 3.0f) * 1.6f + 0.4f * valueNoise(ang * 13.0f, 3.5f, 13, seed + 2);
        float reach = 0.22f + 0.22f * rays;
        float body = smoothstep(reach, 0.0f, r);
        // Adds a hot centre, the rays and a wide haze. Right at the middle this is 1.1 + 0.8 + 0.5
        // = 2.4, far above 1, which is why alpha is clamped at the end.
        float i = 1.1f * std::exp(-(r / 0.06f) * (r / 0.06f)) + 0.8f * body * body +
                  0.5f * std::exp(-r / 0.1f);
        for (const Dot& d : dots) {
            float dx = x - d.x, dy = y - d.y;
            i += 0.9f * std::exp(-(dx * dx + dy * dy) / (d.r * d.r));
        }
        // Fades everything to 0 before the border at 0.5, or long rays would be cut off and show
        // the square outline.
        i *= smoothstep(0.49f, 0.42f, r);
        // The two ramps meet at 0.6, where both give mid, so there is no visible step between
        // them.
        Col c = i > 0.6f ? mixc(mid, core, smoothstep(0.6f, 1.2f, i))
                         : mixc(edge, mid, smoothstep(0.1f, 0.6f, i));
        c.a = clamp01(i);
        return c;
    });
}

// ---- HUD pictures --------------------------------------------------------------------------

Image crosshair() {
    const int n = 256;
    return paint(n, n, [&](float u, float v) {
        float x = u - 0.5f, y = v - 0.5f;
        float r = std::sqrt(x * x + y * y);
        // All marks are joined into one distance: a ring of radius 0.30, ticks on both sides of it
        // and a centre dot. One distance means one unbroken outline around the whole.
        float d = std::fabs(r - 0.30f) - 0.012f;
        // Folding the point into one quadrant lets each box serve two opposite ticks. The picture
        // is unchanged when x and y swap, so it needs no transposing.
        float ax = std::fabs(x), ay = std::fabs(y);
        float tick = std::min(boxDistance(ax, ay, 0.20f, 0.0f, 0.08f, 0.009f),
                              boxDistance(ax, ay, 0.0f, 0.20f, 0.009f, 0.08f));
        float tickOut = std::min(boxDistance(ax, ay, 0.40f, 0.0f, 0.05f, 0.009f),
                                 boxDistance(ax, ay, 0.0f, 0.40f, 0.009f, 0.05f));
        d = std::min(d, std::min(tick, tickOut));
        d = std::min(d, r - 0.022f);
        const float aa = 1.5f / float(n);
        // The dark outline is the same shape grown by 0.012, about 3 pixels, at alpha 0.85. White
        // goes over it, and the alpha is then raised to full where the white lies.
        Col c = rgb(0.0f, 0.0f, 0.0f, 0.85f * cover(d - 0.012f, aa));
        c = mixc(c, rgb(1.0f, 1.0f, 1.0f), cover(d, aa));
        c.a = std::max(c.a, cover(d, aa));
        return c;
    });
}

// Canvas for a HUD picture: width x height screen pixels, drawn upright.
Image hudPicture(float width, float height, const std::function<Col(float X, float Y)>& f) {
    const int n = 256;
    // f works in screen pixels, so its distances and edge widths are screen pixels too, though the
    // texture is square. At 140 x 40 a texel is 0.55 wide but only 0.16 high.
    Image img = paint(n, n, [&](float u, float v) { return f(u * width, v * height); });
    return transposed(img);
}

Image healthIcon() {
    return hudPicture(70.0f, 50.0f, [](float X, float Y) {
        // Two crossed boxes grown by 1.5, which also rounds the outer corners; an arm reaches 20.5
        // from the centre and is 16 wide.
        auto crossDist = [](float x, float y) {
            return std::min(boxDistance(x, y, 35.0f, 25.0f, 19.0f, 6.5f),
                            boxDistance(x, y, 35.0f, 25.0f, 6.5f, 19.0f)) -
                   1.5f;
        };
        float d = crossDist(X, Y);
        // Sampling to the left and above moves the shadow 1.5 pixels to the right and down.
        float shadow = crossDist(X - 1.5f, Y + 1.5f);
        Col c = rgb(0.0f, 0.0f, 0.0f, 0.5f * cover(shadow - 1.5f, 2.0f));
        Col white = rgb(1.0f, 1.0f, 1.0f);
        // White shape 2.5 pixels larger than the red one drawn over it, so it remains as a rim.
        // The alpha is lifted by hand to cover the half-transparent shadow.
        c = mixc(c, white, cover(d - 2.5f, 0.6f));
        c.a = std::max(c.a, cover(d - 2.5f, 0.6f));
        Col red =
            mixc(rgb(0.65f, 0.02f, 0.02f), rgb(1.0f, 0.2f, 0.15f), clamp01((Y - 6.0f) / 38.0f));
        red = mixc(red, rgb(1.0f, 0.6f, 0.55f),
                   smoothstep(-3.0f, -4.5f, d) * smoothstep(28.0f, 40.0f, Y) * 0.0f);
        c = mixc(c, red, cover(d, 0.6f));
        return c;
    });
}

// Shared look of the weapon silhouettes: metal or wood parts with a light rim.
struct Part {
    // Signed distance in screen pixels from the pixel being drawn to this part, negative inside; a
    // list of parts is therefore valid for one pixel only.
    float dist;
    Col colour;
};

Col weaponPixel(const std::vector<Part>& parts, float Y) {
    // The smallest distance wins, so where parts overlap the one the pixel lies deepest in gives
    // the colour, and on a tie the earlier one. As d describes the union, the rim runs around the
    // whole weapon and not between its parts. With no parts d stays huge and nothing is covered.
    float d = 1e9f;
    Col fill = rgb(0, 0, 0, 0);
    for (const Part& p : parts)
        if (p.dist < d) {
            d = p.dist;
            fill = p.colour;
        }
    // light from above
    fill = scale(fill, 0.8f + 0.35f * clamp01((Y - 10.0f) / 25.0f));
    Col c = rgb(0.0f, 0.0f, 0.0f, 0.45f * cover(d - 1.8f, 1.0f));
    Col rim = rgb(0.92f, 0.92f, 0.88f);
    c = mixc(c, rim, cover(d - 0.7f, 0.5f));
    // Full from d = 0.45 inwards, while the fill starts only at 0.25, so by then the pixel is
    // already opaque.
    c.a = std::max(c.a, cover(d - 0.7f, 0.5f));
    c = mixc(c, fill, cover(d, 0.5f));
    return c;
}

Image winchester() {
    return hudPicture(140.0f, 40.0f, [](float X, float Y) {
        Col wood = rgb(0.55f, 0.31f, 0.14f);
        // Ten times finer across than along, which gives wood grain running the length of the gun.
        // The period of 1000 is never reached inside 140 x 40.
        wood = scale(wood, 0.85f + 0.3f * valueNoiseXY(X * 0.15f, Y * 1.5f, 1000, 1000, 131));
        Col metal = rgb(0.26f, 0.28f, 0.32f);
        // Corner points as x, y pairs in screen pixels.
        std::vector<float> stock = {3, 8, 3, 24, 9, 25.5f, 40, 27, 42, 18, 36, 16.5f, 10, 7};
        std::vector<Part> parts = {
            {polygonDistance(stock, X, Y), wood},
            {boxDistance(X, Y, 51, 22.5f, 11, 5.5f) - 0.8f, metal},        // receiver
            {boxDistance(X, Y, 99, 25.8f, 37, 1.7f), metal},               // barrel
            {boxDistance(X, Y, 90, 21.7f, 28, 1.6f), scale(metal, 0.85f)}, // magazine tube
            {boxDistance(X, Y, 84, 21.5f, 13, 3.2f) - 0.8f, wood},         // pump
            {std::fabs(std::sqrt((X - 47) * (X - 47) + (Y - 15.5f) * (Y - 15.5f)) - 3.5f) - 0.9f,
             metal},
            {std::sqrt((X - 134.5f) * (X - 134.5f) + (Y - 28.3f) * (Y - 28.3f)) - 0.9f, metal},
        };
        // grooves on the pump
        Col c = weaponPixel(parts, Y);
        // Dark lines every 3 pixels, drawn after the shared shading so that they darken the
        // finished colour. The -0.5 keeps them inside the pump and off its rim.
        if (boxDistance(X, Y, 84, 21.5f, 13, 3.2f) < -0.5f &&
            std::fabs(fract(X / 3.0f) - 0.5f) < 0.12f)
            c = scale(c, 0.6f);
        return c;
    });
}

Image machinegun() {
    return hudPicture(140.0f, 40.0f, [](float X, float Y) {
        Col metal = rgb(0.22f, 0.23f, 0.25f);
        Col dark = rgb(0.14f, 0.15f, 0.16f);
        Col olive = rgb(0.33f, 0.36f, 0.22f);
        std::vector<float> stock = {3, 11, 3, 27, 9, 28, 34, 26, 34, 19, 10, 11};
        std::vector<float> mag = {52, 18.5f, 61, 18.5f, 64, 3, 55, 2};
        std::vector<float> grip = {39, 18.5f, 47, 18.5f, 44, 5, 37, 6};
        std::vector<Part> parts = {
            {polygonDistance(stock, X, Y), olive},
            {boxDistance(X, Y, 57, 23.5f, 23, 5.5f) - 0.6f, metal}, // receiver
            {boxDistance(X, Y, 58, 30.5f, 14, 1.5f), dark},         // top rail
            {boxDistance(X, Y, 99, 23.5f, 19, 3.5f) - 0.6f, metal}, // shroud
            {boxDistance(X, Y, 127, 23.5f, 9, 1.5f), dark},         // barrel
            {boxDistance(X, Y, 134, 23.5f, 3, 2.6f), dark},         // muzzle brake
            {polygonDistance(mag, X, Y), dark},
            {polygonDistance(grip, X, Y), olive},
            {segmentDistance(X, Y, 110, 20, 104, 5) - 0.8f, dark}, // bipod
            {segmentDistance(X, Y, 112, 20, 119, 5) - 0.8f, dark},
        };
        Col c = weaponPixel(parts, Y);
        // cooling holes in the shroud
        if (boxDistance(X, Y, 99, 23.5f, 17, 2.0f) < 0.0f) {
            // hx counts in holes, 5 pixels apart, so its square is multiplied by 25 to compare
            // with hy in pixels. This gives round holes with a radius of about 1.5.
            float hx = fract(X / 5.0f) - 0.5f, hy = Y - 23.5f;
            if (hx * hx * 25.0f + hy * hy < 2.2f) c = scale(c, 0.35f);
        }
        return c;
    });
}

// ---- boards on the outer walls (both are shown about 4 : 1) ------------------------------

Image graffiti() {
    const int n = 512;
    const std::string word = "KORVANE";
    const float size = 0.5f, stroke = 0.075f;
    // Board coordinates run 4 wide and 1 high to match the shape on the wall. The word is centred
    // sideways from its measured width.
    const float x0 = (4.0f - textWidth(word, size)) * 0.5f, y0 = 0.26f;
    // paint runs: start at the letters' lowest fill point, run down a random length
    struct Drip {
        float x, top, len, w;
    };
    std::vector<Drip> drips;
    Rng rng(141);
    for (int i = 0; i < 28; ++i) {
        float x = float(rng.range(double(x0), double(x0 + textWidth(word, size))));
        // The scan starts at 0.26 - 0.075 = 0.185, so -1 cannot be a real height and marks a
        // column without paint, such as the space between two letters. Those are skipped, so there
        // may be fewer than 28 runs.
        float top = -1.0f;
        for (float y = y0 - stroke; y < y0 + size; y += 0.004f)
            if (textDistance(word, x0, y0, size, x, y) < stroke * 0.8f) {
                top = y;
                break;
            }
        if (top < 0.0f) continue;
        // Length and width are drawn only for columns that hit a letter, so changing the word or
        // its size also changes the later runs.
        drips.push_back({x, top, float(rng.range(0.04, 0.2)), float(rng.range(0.006, 0.012))});
    }
    Image img = paint(n, n, [&](float u, float v) {
        float X = u * 4.0f, Y = v;
        // bricks: 16 across, 8 rows, running bond
        float row = Y * 8.0f;
        int r = int(std::floor(row));
        float bx = X * 4.0f + ((r & 1) ? 0.5f : 0.0f);
        int bc = int(std::floor(bx));
        float fu = fract(bx), fv = fract(row);
        // A brick is 0.25 wide and 0.125 high on the board. Doubling the sideways distance gives
        // joints of equal width in both directions.
        float e = std::min(std::min(fu, 1.0f - fu) * 2.0f, std::min(fv, 1.0f - fv));
        float tint = (hashUnit(bc, r, 142) - 0.5f) * 0.18f;
        Col brick = rgb(0.55f + tint, 0.24f + tint * 0.5f, 0.17f + tint * 0.4f);
        brick = scale(brick, 0.8f + 0.4f * fbm(u, v, 16, 4, 143));
        Col c = mixc(rgb(0.45f, 0.43f, 0.4f), brick, smoothstep(0.04f, 0.08f, e));
        c = mixc(c, rgb(0.15f, 0.14f, 0.12f), 0.4f * smoothstep(0.55f, 0.8f, fbm(u, v, 8, 5, 144)));
        // the piece
        float d = textDistance(word, x0, y0, size, X, Y);
        for (const Drip& dr : drips)
            if (Y < dr.top && Y > dr.top - dr.len) {
                // The run narrows from its full width at the top to 0.6 of it at the bottom, where
                // the other branch ends it in a round drop 1.3 times as wide.
                float taper = dr.w * (0.6f + 0.4f * (Y - (dr.top - dr.len)) / dr.len);
                d = std::min(d, std::fabs(X - dr.x) - taper + stroke);
            } else if (Y <= dr.top - dr.len) {
                float dx = X - dr.x, dy = (Y - (dr.top - dr.len)) * 1.0f;
                d = std::min(d, std::sqrt(dx * dx + dy * dy) - dr.w * 1.3f + stroke);
            }
        float shadow = textDistance(word, x0 + 0.035f, y0 - 0.03f, size, X, Y);
        const float aa = 4.0f / float(n);
        c = mixc(c, rgb(0.9f, 0.4f, 0.9f),
                 0.25f * smoothstep(stroke + 0.06f, stroke, d)); // overspray
        // Back to front: overspray, offset shadow, dark outline, fill, highlight. Each covers part
        // of the one before, so the order matters.
        c = mixc(c, rgb(0.05f, 0.05f, 0.08f), cover(shadow - stroke - 0.02f, aa));
        c = mixc(c, rgb(0.02f, 0.02f, 0.02f), cover(d - stroke - 0.018f, aa));
        Col fill =
            mixc(rgb(0.95f, 0.15f, 0.6f), rgb(1.0f, 0.78f, 0.1f), smoothstep(y0, y0 + size, Y));
        c = mixc(c, fill, cover(d - stroke, aa));
        c = mixc(c, rgb(1.0f, 1.0f, 0.95f),
                 0.8f * cover(d - 0.012f, aa) * smoothstep(y0 + size * 0.2f, y0 + size * 0.8f, Y));
        // a cyan star tag and a few splats
        float sx = X - 3.78f, sy = Y - 0.86f;
        float sa = std::atan2(sy, sx), sr = std::sqrt(sx * sx + sy * sy);
        // The radius swings between 0.015 and 0.075 five times per turn, which makes the five
        // points.
        float star = sr - (0.045f + 0.03f * std::cos(5.0f * sa));
        c = mixc(c, rgb(0.1f, 0.85f, 0.95f), cover(star, aa));
        float tag = textDistance("KV", 0.12f, 0.07f, 0.12f, X, Y) - 0.012f;
        c = mixc(c, rgb(0.2f, 0.9f, 0.3f), cover(tag, aa));
        return c;
    });
    // The west board runs s towards the viewer's left; store it mirrored so it reads.
    return mirroredX(img);
}

Image poster() {
    const int n = 512;
    return paint(n, n, [&](float u, float v) {
        float X = u * 4.0f, Y = v;
        const float aa = 4.0f / float(n);
        Col c = mixc(rgb(0.04f, 0.06f, 0.16f), rgb(0.10f, 0.12f, 0.28f), Y);
        if (std::fabs(fract((X + Y) * 10.0f) - 0.5f) < 0.05f) c = scale(c, 1.25f);
        // hazard border
        float border = std::min(std::min(X, 4.0f - X), std::min(Y, 1.0f - Y));
        if (border < 0.05f) {
            float stripe = fract((X + Y) * 6.0f);
            c = stripe < 0.5f ? rgb(0.95f, 0.78f, 0.1f) : rgb(0.05f, 0.05f, 0.05f);
        }
        // the ball
        float bx = X - 0.55f, by = Y - 0.5f, br = std::sqrt(bx * bx + by * by);
        if (br < 0.33f) {
            // Height of the sphere's surface towards the viewer, 1 at the centre and 0 at the
            // outline. The max keeps rounding from putting a negative number under the root.
            float nz = std::sqrt(std::max(0.0f, 1.0f - (br / 0.33f) * (br / 0.33f)));
            float shade =
                0.3f + 0.7f * clamp01((-bx * 0.5f + by * 0.6f) / 0.33f * 0.7f + nz * 0.6f);
            Col m = scale(rgb(0.2f, 0.2f, 0.23f), shade);
            // the equator seen from a little above, and a meridian turned towards us
            float nx = bx / 0.33f, ny = by / 0.33f;
            // The front half of a tilted circle appears as the lower half of an ellipse, 0.25 of
            // the radius deep. The next line does the same sideways for the meridian.
            float eq = std::fabs(ny - (-0.25f * std::sqrt(std::max(0.0f, 1.0f - nx * nx))));
            float mer = std::fabs(nx - 0.45f * std::sqrt(std::max(0.0f, 1.0f - ny * ny)));
            float g =
                std::max(ringGlow(eq * 0.33f, 0.012f, 0.03f), ringGlow(mer * 0.33f, 0.01f, 0.03f));
            m = mixc(
                m, mixc(rgb(0.95f, 0.05f, 0.02f), rgb(1.0f, 0.6f, 0.4f), smoothstep(0.7f, 1.2f, g)),
                clamp01(g));
            float hx = nx + 0.35f, hy = ny - 0.4f;
            m = mixc(m, rgb(0.9f, 0.9f, 1.0f), 0.6f * std::exp(-(hx * hx + hy * hy) / 0.03f));
            c = mixc(c, m, cover(br - 0.33f, aa));
        } else {
            // Red glow around the ball: 0.35 at its outline, falling to about a third of that
            // every 0.05.
            c = mixc(c, rgb(0.9f, 0.1f, 0.05f), 0.35f * std::exp(-(br - 0.33f) / 0.05f));
        }
        const std::string line1 = "DODGE THE BALLS", line2 = "KORVANE ARENA";
        float s1 = 0.2f, s2 = 0.13f;
        float left = 1.05f;
        float d1 = textDistance(line1, left, 0.52f, s1, X, Y) - 0.028f;
        // The same line moved right and down by 0.02. It is painted first, so the yellow letters
        // cover all but their shadow.
        float d1s = textDistance(line1, left + 0.02f, 0.50f, s1, X, Y) - 0.028f;
        c = mixc(c, rgb(0.0f, 0.0f, 0.0f), cover(d1s, aa));
        c = mixc(c, rgb(1.0f, 0.85f, 0.1f), cover(d1, aa));
        float d2 = textDistance(line2, left + 0.02f, 0.2f, s2, X, Y) - 0.016f;
        c = mixc(c, rgb(0.92f, 0.94f, 1.0f), cover(d2, aa));
        return c;
    });
}

bool save(const std::string& dir, const char* name, const Image& img) {
    std::string path = dir + "/" + name;
    std::string n(name);
    // The ending picks the format and is compared exactly, in lower case. Textures that need their
    // alpha must be named .tga, since the 24-bit format has no room for it.
    bool tga = n.size() > 4 && n.compare(n.size() - 4, 4, ".tga") == 0;
    return writeFile(path, tga ? encodeTGA32(img) : encodeBMP24(img));
}

} // namespace

bool writeTextures(const std::string& dir) {
    // Holds a function instead of a finished image, so each picture is built only when its turn
    // comes and released once it is saved.
    struct Entry {
        const char* name;
        std::function<Image()> make;
    };
    const Entry entries[] = {
        {"ground4.tga", groundGrating},
        {"walls.bmp", wallsBmp},
        {"wallswnd.tga", wallsWindows},
        {"sky.bmp", sky},
        {"bb.bmp", hostileBall},
        {"crosshair.tga", crosshair},
        {"spark.tga",
         [] {
             return burst(rgb(0.9f, 0.1f, 0.02f), rgb(1.0f, 0.55f, 0.1f), rgb(1.0f, 1.0f, 0.85f),
                          151);
         }},
        {"walls.tga", wallsTga},
        {"03700469.bmp", outerWalls},
        {"helth.tga", healthIcon},
        {"winchester.tga", winchester},
        {"machinegun.tga", machinegun},
        {"ammo.bmp", ammoBall},
        {"ammospark.tga",
         [] {
             return burst(rgb(0.1f, 0.7f, 0.1f), rgb(0.9f, 0.85f, 0.2f), rgb(1.0f, 1.0f, 0.9f),
                          152);
         }},
        {"health.bmp", healthBall},
        {"sparkmedic.tga",
         [] {
             return burst(rgb(0.95f, 0.1f, 0.15f), rgb(1.0f, 0.6f, 0.65f), rgb(1.0f, 1.0f, 1.0f),
                          153);
         }},
        {"timer.tga", timerFace},
        {"ground2.tga", groundConcrete},
        {"ground3.tga", groundHex},
        {"ground.tga", groundTiles},
        {"SPUH.bmp", poster},
        {"grafity.bmp", graffiti},
    };
    bool ok = true;
    for (const Entry& e : entries)
        ok = save(dir, e.name, e.make()) && ok;
    return ok;
}

} // namespace gen
