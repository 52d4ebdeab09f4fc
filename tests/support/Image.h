#pragma once
#include <cstdint>
#include <string>
#include <vector>

// An RGB picture read back from GL or from a screenshot. Row 0 is the top row.
struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // width * height * 3, top row first

    bool empty() const { return width == 0 || height == 0; }
    Rgb at(int x, int y) const;
    // Mean colour of a rectangle (clipped to the picture).
    Rgb mean(int x, int y, int w, int h) const;
    // Count of pixels in the rectangle for which pred(r, g, b) holds.
    template <class Pred> int count(int x0, int y0, int w, int h, Pred pred) const {
        int n = 0;
        for (int y = y0; y < y0 + h && y < height; ++y)
            for (int x = x0; x < x0 + w && x < width; ++x) {
                if (x < 0 || y < 0) continue;
                const uint8_t* p = &rgb[((size_t)y * width + x) * 3];
                if (pred(p[0], p[1], p[2])) ++n;
            }
        return n;
    }
    // The w x h rectangle at the top left (a window at 0, 0 on a screenshot of
    // the whole screen); empty when the picture is smaller.
    Image topLeft(int w, int h) const;
    bool savePPM(const std::string& path) const;
    // PPM when the name ends in .ppm, else through ImageMagick (PNG for .png).
    bool save(const std::string& path) const;
    static Image loadPPM(const std::string& path);
    // Any format ImageMagick reads (PNG from `import`).
    static Image load(const std::string& path);
};
