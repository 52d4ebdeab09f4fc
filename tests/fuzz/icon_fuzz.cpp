// SPDX-License-Identifier: GPL-2.0-or-later
// The window icon's PNG from arbitrary bytes: never crashes, and an accepted
// picture has exactly the size asked for.
#include "app/WindowIcon.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int want : {16, 24}) {
        platform::IconPicture picture;
        if (decodeIconPicture(data, size, want, picture)) {
            if (picture.size != want || picture.argb.size() != size_t(want) * want) std::abort();
            unsigned sum = 0;
            for (uint32_t p : picture.argb)
                sum += p;
            if (sum == 0x12345678u) std::abort(); // keeps the reads
        } else if (!picture.argb.empty()) {
            std::abort();
        }
    }
    return 0;
}
