// SPDX-License-Identifier: GPL-2.0-or-later
// The application icon: a ball in the sights inside the arena's dome, drawn
// from one resolution-free picture at every size the desktop asks for, with
// 4 x 4 samples per pixel for smooth edges.
#include "Common.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <png.h>
#include <system_error>

namespace gen {
namespace {

struct Ball {
    float x, y, r;
    Col base;
};

// A lit sphere seen from the front: light from the upper left, a hard highlight.
Col shadeBall(const Ball& b, float x, float y) {
    float dx = (x - b.x) / b.r, dy = (y - b.y) / b.r;
    float z = std::sqrt(std::max(0.0f, 1.0f - dx * dx - dy * dy));
    const float lx = -0.45f, ly = 0.55f, lz = 0.70f;
    float diffuse = std::max(0.0f, dx * lx + dy * ly + z * lz);
    // Reflection of the light about the normal against the view direction.
    float rz = 2.0f * (dx * lx + dy * ly + z * lz) * z - lz;
    float spec = std::pow(std::max(0.0f, rz), 24.0f);
    Col c = scale(b.base, 0.22f + 0.85f * diffuse);
    c = addc(c, rgb(spec, spec, spec));
    c.r = clamp01(c.r);
    c.g = clamp01(c.g);
    c.b = clamp01(c.b);
    return c;
}

// One sample of the picture, u and v in [0, 1], v up; alpha 0 outside.
Col iconSample(float u, float v) {
    const float cx = 0.5f, cy = 0.5f, R = 0.47f;
    float dx = u - cx, dy = v - cy;
    float d = std::sqrt(dx * dx + dy * dy);
    if (d > R) return rgb(0, 0, 0, 0);

    // The dome from inside: night blue above, the arena floor below a curved horizon.
    float horizon = 0.34f + 0.05f * (1.0f - (dx / R) * (dx / R));
    Col c;
    if (v > horizon) {
        float t = clamp01((v - horizon) / (cy + R - horizon));
        c = mixc(rgb(0.16f, 0.27f, 0.52f), rgb(0.04f, 0.06f, 0.16f), t);
        // A few stars of the sky texture, fixed in place.
        const float stars[][2] = {{0.30f, 0.83f}, {0.62f, 0.88f}, {0.77f, 0.74f}, {0.21f, 0.62f}};
        for (const auto& s : stars) {
            float sd = std::hypot(u - s[0], v - s[1]);
            c = mixc(c, rgb(0.9f, 0.92f, 1.0f), clamp01(1.0f - sd / 0.014f));
        }
    } else {
        // Floor tiles that shrink towards the horizon.
        float depth = (horizon - v) / horizon;
        float across = dx / (0.15f + depth);
        float along = 1.0f / (0.12f + depth);
        bool dark = (int(std::floor(across * 3.0f)) + int(std::floor(along * 1.5f))) % 2 == 0;
        c = dark ? rgb(0.20f, 0.17f, 0.14f) : rgb(0.32f, 0.27f, 0.21f);
        c = scale(c, 0.55f + 0.45f * depth);
    }

    const Ball balls[] = {
        {0.25f, 0.62f, 0.075f, rgb(0.20f, 0.85f, 0.30f)}, // health
        {0.74f, 0.30f, 0.060f, rgb(0.95f, 0.80f, 0.15f)}, // ammunition
        {0.56f, 0.56f, 0.200f, rgb(0.95f, 0.30f, 0.10f)}, // the target
    };
    for (const Ball& b : balls) {
        float bd = std::hypot(u - b.x, v - b.y);
        // Soft shadow on whatever lies behind, then the ball.
        float sd = std::hypot(u - b.x - 0.02f, v - b.y + 0.025f);
        c = scale(c, 1.0f - 0.45f * clamp01(1.0f - (sd - b.r) / 0.03f) * (bd > b.r ? 1.0f : 0.0f));
        if (bd <= b.r) c = shadeBall(b, u, v);
    }

    // Sights on the target: a ring and four ticks, white with a dark edge.
    const float sx = 0.56f, sy = 0.56f;
    float ring = std::fabs(std::hypot(u - sx, v - sy) - 0.13f);
    float ticks = 1e9f;
    ticks = std::min(ticks, segmentDistance(u, v, sx - 0.25f, sy, sx - 0.07f, sy));
    ticks = std::min(ticks, segmentDistance(u, v, sx + 0.07f, sy, sx + 0.25f, sy));
    ticks = std::min(ticks, segmentDistance(u, v, sx, sy - 0.25f, sx, sy - 0.07f));
    ticks = std::min(ticks, segmentDistance(u, v, sx, sy + 0.07f, sx, sy + 0.25f));
    float sight = std::min(ring, ticks);
    if (sight < 0.032f) c = mixc(c, rgb(0.02f, 0.02f, 0.03f), 0.7f);
    if (sight < 0.016f) c = rgb(0.97f, 0.97f, 0.92f);

    // The dome's rim: brushed steel, lighter at the top.
    if (d > R - 0.045f) {
        float t = (v - (cy - R)) / (2.0f * R);
        c = mixc(rgb(0.30f, 0.32f, 0.36f), rgb(0.78f, 0.80f, 0.84f), t);
        if (d > R - 0.012f || d < R - 0.038f) c = scale(c, 0.6f);
    }
    c.a = 1.0f;
    return c;
}

Image drawIcon(int size) {
    Image img(size, size);
    const int n = 4; // samples per axis
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Premultiplied sums, so transparent samples do not darken the edge.
            float r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    float u = (float(x) + (float(i) + 0.5f) / float(n)) / float(size);
                    float v = (float(y) + (float(j) + 0.5f) / float(n)) / float(size);
                    Col s = iconSample(u, v);
                    r += s.r * s.a;
                    g += s.g * s.a;
                    b += s.b * s.a;
                    a += s.a;
                }
            Col& out = img.at(x, y);
            out = a > 0.0f ? rgb(r / a, g / a, b / a, a / float(n * n)) : rgb(0, 0, 0, 0);
        }
    return img;
}

uint8_t byteOf(float v) {
    return uint8_t(std::lround(clamp01(v) * 255.0f));
}

bool writePNG(const std::string& path, const Image& img) {
    std::vector<uint8_t> rgba;
    rgba.reserve(img.px.size() * 4);
    // PNG rows run top to bottom; ours bottom to top.
    for (int y = img.h - 1; y >= 0; --y)
        for (int x = 0; x < img.w; ++x) {
            const Col& c = img.at(x, y);
            rgba.push_back(byteOf(c.r));
            rgba.push_back(byteOf(c.g));
            rgba.push_back(byteOf(c.b));
            rgba.push_back(byteOf(c.a));
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(img.w);
    image.height = png_uint_32(img.h);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "assetgen: cannot write %s: %s\n", path.c_str(), image.message);
        return false;
    }
    return true;
}

} // namespace

namespace {

bool makeFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        std::fprintf(stderr, "assetgen: cannot create %s: %s\n", folder.c_str(),
                     ec.message().c_str());
    return !ec;
}

} // namespace

bool writeIcons(const std::string& dir, const std::string& name) {
    bool ok = true;
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        std::string sub = std::to_string(size) + "x" + std::to_string(size) + "/apps";
        std::filesystem::path folder = std::filesystem::path(dir) / sub;
        if (!makeFolder(folder)) return false;
        ok = writePNG((folder / (name + ".png")).string(), drawIcon(size)) && ok;
    }
    return ok;
}

bool writeWindowIcons(const std::string& dataDir) {
    // The window carries the same pictures; 512 would only make the
    // property large for a size no desktop draws from it.
    const std::filesystem::path folder = std::filesystem::path(dataDir) / "icons";
    if (!makeFolder(folder)) return false;
    bool ok = true;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        ok = writePNG((folder / (std::to_string(size) + ".png")).string(), drawIcon(size)) && ok;
    return ok;
}

} // namespace gen
