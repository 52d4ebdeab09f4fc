// SPDX-License-Identifier: GPL-2.0-or-later
// Where the game's picture lands in a window of another size: scaled to fit,
// aspect kept, centred between black bars.
#include "app/Canvas.h"

#include <gtest/gtest.h>

namespace {

struct FitCase {
    const char* name;
    int w, h; // the game's picture
    int targetW, targetH;
    PictureRect want; // x, y, width, height
};

class PictureFit : public testing::TestWithParam<FitCase> {};

TEST_P(PictureFit, ScalesToFitKeepsTheAspectAndCentres) {
    const FitCase& c = GetParam();
    const PictureRect r = fitPicture(c.w, c.h, c.targetW, c.targetH);
    EXPECT_EQ(r.x, c.want.x);
    EXPECT_EQ(r.y, c.want.y);
    EXPECT_EQ(r.width, c.want.width);
    EXPECT_EQ(r.height, c.want.height);
    // Never outside the target, bars the same on both sides (one pixel at most apart).
    EXPECT_LE(r.x + r.width, c.targetW);
    EXPECT_LE(r.y + r.height, c.targetH);
    EXPECT_LE(c.targetW - r.width - 2 * r.x, 1);
    EXPECT_LE(c.targetH - r.height - 2 * r.y, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PictureFit,
    testing::Values(FitCase{"same_size", 1024, 768, 1024, 768, {0, 0, 1024, 768}},
                    FitCase{"exact_double", 640, 480, 1280, 960, {0, 0, 1280, 960}},
                    // 4:3 on a 5:4 desktop: bars above and below.
                    FitCase{"vga_on_sxga", 640, 480, 1280, 1024, {0, 32, 1280, 960}},
                    FitCase{"wide_on_sxga", 1280, 720, 1280, 1024, {0, 152, 1280, 720}},
                    // 4:3 on 16:9: bars left and right.
                    FitCase{"svga_on_full_hd", 800, 600, 1920, 1080, {240, 0, 1440, 1080}},
                    FitCase{"square_on_sxga", 640, 640, 1280, 1024, {128, 0, 1024, 1024}},
                    // Scaled down as well as up; odd leftovers rounded.
                    FitCase{"larger_than_target", 1600, 1200, 800, 500, {66, 0, 667, 500}},
                    FitCase{"odd_bar", 3, 2, 10, 10, {0, 1, 10, 7}},
                    // Nothing sensible to fit: the whole target, or nothing.
                    FitCase{"empty_picture", 0, 480, 640, 480, {0, 0, 640, 480}},
                    FitCase{"empty_target", 640, 480, 0, 0, {0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
