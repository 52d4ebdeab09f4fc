// SPDX-License-Identifier: GPL-2.0-or-later
// TGA decoding from arbitrary bytes: never crashes, never reads past the
// input, and an accepted image always has the size its header promised.
#include "render/TextureSet.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TgaImage record;
    if (decodeTGA(data, size, record)) {
        size_t need =
            size_t(record.width) * size_t(record.height) * size_t(record.bitsPerPixel / 8);
        if (record.pixels == nullptr || record.width <= 0 || record.height <= 0 ||
            (record.bitsPerPixel != 24 && record.bitsPerPixel != 32) || need > size - 18)
            std::abort();
        // touch every byte so the sanitizer sees the whole buffer
        unsigned sum = 0;
        for (size_t i = 0; i < need; ++i)
            sum += record.pixels[i];
        if (size > 18 && sum == 0xFFFFFFFFu) std::abort();
        std::free(record.pixels);
    } else if (record.pixels != nullptr) {
        std::abort();
    }
    return 0;
}
