/*
 * Reads the window's icon pictures from disk, one per listed size, and hands those that decode to
 * the platform in a single call. Each file is read whole into memory, then decoded through
 * libpng's simplified API into 0xAARRGGBB words. A failure at either step only drops that size.
 */
#include "app/WindowIcon.h"

#include "core/Folders.h"
#include "core/platform/System.h"

#include <cstdio>
#include <png.h>

const int windowIconSizes[7] = {16, 24, 32, 48, 64, 128, 256};

bool decodeIconPicture(const unsigned char* data, size_t bytes, int size,
                       platform::IconPicture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, bytes)) return false;
    // Checked on the header alone, before the pixel buffer is sized from the image; leaving here
    // must free what the begin call allocated.
    if ((int)image.width != size || (int)image.height != size) {
        png_image_free(&image);
        return false;
    }
    // BGRA bytes are 0xAARRGGBB words on a little-endian machine; built
    // from the bytes so it holds on any.
    image.format = PNG_FORMAT_BGRA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    picture.size = size;
    picture.argb.resize((size_t)size * size);
    for (size_t i = 0; i < picture.argb.size(); ++i) {
        const unsigned char* p = &pixels[i * 4];
        // Bytes 10 20 30 FF (blue, green, red, alpha) become 0xFF302010.
        picture.argb[i] = (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
    }
    return true;
}

bool readIconPicture(const char* path, int size, platform::IconPicture& picture) {
    std::FILE* f = platform::openStream(path, "rb");
    if (!f) return false;
    // An icon of 256 pixels is some tens of kilobytes; anything far larger is no icon.
    std::vector<unsigned char> bytes(1 << 20);
    size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
    // End of file shows only when the read wanted more than there was, so a file of exactly
    // 1048576 bytes is refused too, as is a read error.
    const bool whole = std::feof(f) != 0;
    std::fclose(f);
    return whole && decodeIconPicture(bytes.data(), n, size, picture);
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
