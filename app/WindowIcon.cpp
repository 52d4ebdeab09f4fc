#include "app/WindowIcon.h"

#include "core/Folders.h"

#include <cstdio>
#include <png.h>

const int windowIconSizes[7] = {16, 24, 32, 48, 64, 128, 256};

bool readIconPicture(const char* path, int size, platform::IconPicture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    if ((int)image.width != size || (int)image.height != size) {
        png_image_free(&image);
        return false;
    }
    // BGRA bytes are 0xAARRGGBB words on a little-endian machine; built
    // from the bytes so it holds on any.
    image.format = PNG_FORMAT_BGRA;
    std::vector<unsigned char> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    picture.size = size;
    picture.argb.resize((size_t)size * size);
    for (size_t i = 0; i < picture.argb.size(); ++i) {
        const unsigned char* p = &bytes[i * 4];
        picture.argb[i] = (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
    }
    return true;
}

void showWindowIcon() {
    std::vector<platform::IconPicture> pictures;
    for (int size : windowIconSizes) {
        char name[64], path[4096];
        std::snprintf(name, sizeof name, "data/icons/%d.png", size);
        platform::IconPicture picture;
        if (readIconPicture(dataPath(name, path, sizeof path), size, picture))
            pictures.push_back(std::move(picture));
    }
    platform::setWindowIcon(pictures);
}
