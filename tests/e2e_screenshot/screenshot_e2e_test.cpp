// SPDX-License-Identifier: GPL-2.0-or-later
// Screenshots of the real game in its game folder: F12 and the console's
// screenshot command write the window's picture into screenshots/.
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int winW = 1024;
constexpr int winH = 768;

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The menu background on the right, where no text is drawn: grey at the top
// and bottom edges, white across the middle.
bool looksLikeMenu(const Image& im) {
    if (im.width < winW || im.height < winH) return false;
    const int x = winW - 8;
    auto grey = [](Rgb c) {
        return c.r > 80 && c.r < 115 && c.g > 80 && c.g < 115 && c.b > 80 && c.b < 115;
    };
    const Rgb top = im.mean(x, 2, 4, 4), mid = im.mean(x, winH / 2 - 2, 4, 4),
              bottom = im.mean(x, winH - 6, 4, 4);
    return grey(top) && grey(bottom) && mid.r > 230 && mid.g > 230 && mid.b > 230;
}

int titlePixels(const Image& im) {
    // "Korvane 1.0" in blue at the top left.
    return im.count(20, 30, 300, 70,
                    [](int r, int g, int b) { return b > 170 && r < 70 && g < 70; });
}

// The menu, shown and no longer changing: two pictures in a row agree.
bool waitForSteadyMenu(const GameHarness& g, Image& shown, double seconds = 60) {
    Image last;
    for (double end = now() + seconds; now() < end; GameHarness::sleep(0.25)) {
        Image im = g.screenshot().topLeft(winW, winH);
        if (!looksLikeMenu(im)) continue;
        if (!last.empty() && im.rgb == last.rgb) {
            shown = im;
            return true;
        }
        last = im;
    }
    return false;
}

std::vector<std::string> shotNames(const GameHarness& g) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(g.dir() / "screenshots", ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Waits until `count` pictures are there and each reads as a whole PNG.
bool waitForShots(const GameHarness& g, size_t count, std::vector<Image>& images,
                  std::vector<std::string>& names, double seconds = 60) {
    for (double end = now() + seconds; now() < end; GameHarness::sleep(0.2)) {
        names = shotNames(g);
        if (names.size() < count) continue;
        images.clear();
        for (const std::string& n : names)
            images.push_back(Image::load((g.dir() / "screenshots" / n).string()));
        if (std::none_of(images.begin(), images.end(), [](const Image& i) { return i.empty(); }))
            return true;
    }
    return false;
}

// Pixels whose colour differs by more than a little in some channel.
int differingPixels(const Image& a, const Image& b) {
    int n = 0;
    for (size_t i = 0; i + 2 < a.rgb.size() && i + 2 < b.rgb.size(); i += 3)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])) > 24) {
                ++n;
                break;
            }
    return n;
}

} // namespace

TEST(ScreenshotEndToEnd, F12WritesTheWindowAsSeenFromOutside) {
    GameHarness g("shot-f12");
    g.writeFile("auto", "hidecon\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    Image outside;
    ASSERT_TRUE(waitForSteadyMenu(g, outside));
    EXPECT_FALSE(fs::exists(g.dir() / "screenshots")) << "no picture before the key";

    g.key("F12");
    std::vector<Image> shots;
    std::vector<std::string> names;
    ASSERT_TRUE(waitForShots(g, 1, shots, names));
    ASSERT_EQ(names.size(), 1u) << "one press, one picture";
    EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(korvane-\d{8}-\d{6}\.png)"))) << names[0];
    const Image& png = shots[0];
    ASSERT_EQ(png.width, winW);
    ASSERT_EQ(png.height, winH);

    // The same picture as the screen shows: gradient and title in their places.
    EXPECT_TRUE(looksLikeMenu(png));
    const int title = titlePixels(png);
    EXPECT_GT(title, 200);
    EXPECT_NEAR(title, titlePixels(outside), titlePixels(outside) / 20 + 5);
    EXPECT_LT(differingPixels(png, outside), winW * winH / 500);

    g.terminate();
    EXPECT_EQ(g.waitExit(), 0);
    EXPECT_NE(g.log().find("Normal Shutdown"), std::string::npos);
}

TEST(ScreenshotEndToEnd, CommandInTwoFramesInARowGivesTwoNames) {
    GameHarness g("shot-command");
    // A picture is taken at the end of the frame that asked for it; "nop" puts
    // the second request into the next frame, well within one second.
    g.writeFile("auto", "hidecon\nscreenshot\nnop\nscreenshot\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    std::vector<Image> shots;
    std::vector<std::string> names;
    ASSERT_TRUE(waitForShots(g, 2, shots, names));
    ASSERT_EQ(names.size(), 2u);
    const std::regex pattern(R"(korvane-(\d{8}-\d{6})(-2)?\.png)");
    std::smatch a, b;
    ASSERT_TRUE(std::regex_match(names[0], a, pattern)) << names[0];
    ASSERT_TRUE(std::regex_match(names[1], b, pattern)) << names[1];
    if (a[1] == b[1]) {
        // Within one second: one plain name, one numbered.
        EXPECT_NE(a[2].matched, b[2].matched) << names[0] << " " << names[1];
    }
    for (const Image& im : shots) {
        EXPECT_EQ(im.width, winW);
        EXPECT_EQ(im.height, winH);
    }
    g.terminate();
    EXPECT_EQ(g.waitExit(), 0);
}

// A game killed in the middle of a burst of pictures (one a frame) leaves
// only whole ones: a picture gets its name when it is complete. What was
// being written stays under the game's temporary name, which the next game
// that takes a picture removes.
TEST(ScreenshotEndToEnd, KilledDuringABurstLeavesOnlyWholePictures) {
    GameHarness home("shot-killed"); // the game folder every run plays in
    home.writeFile("burst", "screenshot\nbatch burst\n");
    home.writeFile("auto", "hidecon\nbatch burst\n");
    const fs::path folder = home.dir() / "screenshots";
    // The folder the executable lies in is the game folder: home's own copy.
    const std::string game = (home.dir() / "korvane").string();
    auto pictures = [&] {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.path().extension() == ".png") out.push_back(e.path());
        return out;
    };
    // The picture a game has in the making.
    auto writing = [&](pid_t pid) {
        return fs::exists(folder / (".korvane-" + std::to_string(pid) + ".png.tmp"));
    };
    constexpr int runs = 12;
    size_t taken = 0;
    int caught = 0; // runs that left a picture half written
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE(run);
        GameHarness g("shot-killed-run");
        g.setProgram(game, {}, home.dir().string());
        ASSERT_TRUE(g.start());
        // Mid-burst: a new picture has come. Then, every other run, the kill
        // waits for the next one to be in the writing; the others land a
        // little later each time, wherever in the frame that is.
        ASSERT_TRUE(GameHarness::waitUntil([&] { return pictures().size() > taken; }, 60))
            << home.log();
        if (run % 2 == 0)
            EXPECT_TRUE(GameHarness::waitUntil([&] { return writing(g.pid()); }, 30, 0.0005));
        else
            GameHarness::sleep(0.017 * (run % 7));
        ASSERT_EQ(kill(g.pid(), SIGKILL), 0);
        EXPECT_EQ(g.waitExit(30), 128 + SIGKILL);
        taken = pictures().size();
        caught += writing(g.pid());
    }
    ASSERT_GT(taken, (size_t)runs);
    // Most of the kills that waited for a picture in the making caught it.
    EXPECT_GT(caught, 0) << "no kill came while a picture was written";
    std::printf("%d of %d kills came while a picture was written; %zu whole pictures\n", caught,
                runs, taken);
    for (const fs::path& p : pictures()) {
        const Image im = Image::load(p.string());
        EXPECT_EQ(im.width, winW) << p;
        EXPECT_EQ(im.height, winH) << p;
    }

    // One more game, one more picture: the killed games' temporaries go.
    home.writeFile("auto", "hidecon\nscreenshot\n");
    ASSERT_TRUE(home.start());
    ASSERT_TRUE(GameHarness::waitUntil([&] { return pictures().size() > taken; }, 60));
    home.terminate();
    EXPECT_EQ(home.waitExit(), 0);
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_EQ(e.path().extension(), ".png") << e.path();
}
