// SPDX-License-Identifier: GPL-2.0-or-later
// Writing one screenshot: the frame loop waits for this once per shot.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "app/Screenshot.h"

namespace {

// A menu-like picture: the vertical grey gradient with some text-like noise.
std::vector<unsigned char> menuPicture(int w, int h) {
    std::vector<unsigned char> rgb((size_t)w * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int d = y - h / 2;
            int v = 255 - (d < 0 ? -d : d) * 160 / (h / 2);
            unsigned char* p = &rgb[((size_t)y * w + x) * 3];
            bool ink = ((x / 3) * 7 + (y / 5) * 13) % 29 == 0 && y > h / 3 && y < 2 * h / 3;
            p[0] = ink ? 90 : (unsigned char)v;
            p[1] = ink ? 0 : (unsigned char)v;
            p[2] = ink ? 0 : (unsigned char)v;
        }
    return rgb;
}

void BM_WritePng(benchmark::State& state) {
    const int w = (int)state.range(0), h = (int)state.range(1);
    std::vector<unsigned char> rgb = menuPicture(w, h);
    for (auto _ : state) {
        std::FILE* f = std::tmpfile();
        if (!f || !writePng(f, w, h, rgb.data())) state.SkipWithError("write failed");
        if (f) std::fclose(f);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)rgb.size());
}

} // namespace

BENCHMARK(BM_WritePng)->Args({1024, 768})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
