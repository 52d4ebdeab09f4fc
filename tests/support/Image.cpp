/*
 * Reads, crops, averages and writes screenshots held as rows of three-byte RGB pixels without
 * padding. PPM is the only format parsed and written here; others pass through ImageMagick's
 * `convert` and a temporary PPM. Loading reports failure by an image without size, saving by
 * false.
 */
#include "support/Image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

Rgb Image::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    // The row comes first: in an image 4 wide, (1, 2) starts at byte (2 * 4 + 1) * 3 = 27. The
    // cast widens the product before it can overflow an int.
    const uint8_t* p = &rgb[((size_t)y * width + x) * 3];
    return {p[0], p[1], p[2]};
}

// Gives an empty image, not a smaller crop, when the source cannot cover w x h.
Image Image::topLeft(int w, int h) const {
    Image out;
    if (w <= 0 || h <= 0 || width < w || height < h) return out;
    out.width = w;
    out.height = h;
    out.rgb.resize((size_t)w * h * 3);
    for (int y = 0; y < h; ++y)
        std::copy_n(&rgb[(size_t)y * width * 3], (size_t)w * 3, &out.rgb[(size_t)y * w * 3]);
    return out;
}

Rgb Image::mean(int x0, int y0, int w, int h) const {
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            // Pixels outside are left out of n too, so a rectangle over the edge isn't darkened.
            if (x < 0 || y < 0 || x >= width || y >= height) continue;
            const uint8_t* p = &rgb[((size_t)y * width + x) * 3];
            r += p[0];
            g += p[1];
            b += p[2];
            ++n;
        }
    if (n == 0) return {};
    return {(int)(r / n), (int)(g / n), (int)(b / n)};
}

bool Image::savePPM(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    out.write((const char*)rgb.data(), (std::streamsize)rgb.size());
    return (bool)out;
}

bool Image::save(const std::string& path) const {
    // The match is case-sensitive; "a.png" goes through "a.png.ppm", removed afterwards.
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".ppm") == 0) return savePPM(path);
    const std::string ppm = path + ".ppm";
    if (!savePPM(ppm)) return false;
    const std::string cmd = "convert '" + ppm + "' '" + path + "' 2>/dev/null";
    const bool ok = std::system(cmd.c_str()) == 0;
    std::remove(ppm.c_str());
    return ok;
}

static void skipBlanks(std::istream& in) {
    while (in) {
        int c = in.peek();
        if (c == '#') {
            std::string dummy;
            std::getline(in, dummy);
        } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            in.get();
        } else {
            break;
        }
    }
}

Image Image::loadPPM(const std::string& path) {
    Image img;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic;
    if (magic != "P6") return img;
    int w = 0, h = 0, maxv = 0;
    skipBlanks(in);
    in >> w;
    skipBlanks(in);
    in >> h;
    skipBlanks(in);
    in >> maxv;
    // Exactly one blank ends the header. skipBlanks here could swallow pixel bytes that equal a
    // blank or '#'.
    in.get();
    if (w <= 0 || h <= 0 || maxv != 255) return img;
    img.rgb.resize((size_t)w * h * 3);
    in.read((char*)img.rgb.data(), (std::streamsize)img.rgb.size());
    // rgb is already resized, so a truncated file needs a fresh image.
    if (!in) return Image{};
    img.width = w;
    img.height = h;
    return img;
}

Image Image::load(const std::string& path) {
    char tmpl[] = "/tmp/korvane-img-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) return {};
    close(fd);
    std::string ppm = std::string(tmpl) + ".ppm";
    std::string cmd = "convert '" + path + "' -depth 8 ppm:'" + ppm + "' 2>/dev/null";
    Image img;
    if (std::system(cmd.c_str()) == 0) img = loadPPM(ppm);
    // mkstemp created the bare name as well, so two files go.
    std::remove(ppm.c_str());
    std::remove(tmpl);
    return img;
}
