// SPDX-License-Identifier: GPL-2.0-or-later
// Screenshots on a real GL context: what is read, how it is named, what the
// console says.
#include "app/Screenshot.h"
#include "app/Window.h"
#include "console/Console.h"
#include "support/Files.h"
#include "support/GLContext.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A private working directory: screenshots/ lands in it.
class ScreenshotTest : public testing::Test {
  protected:
    void SetUp() override {
        console.reset();
        cancelScreenshot();
    }
    std::vector<std::string> shots() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir_ / "screenshots", ec))
            names.push_back("screenshots/" + e.path().filename().string());
        return names;
    }
    WorkDir work_{"shot"};
    const fs::path& dir_ = work_.path();
};

// Rectangles in window coordinates (row 0 at the top), cleared with the scissor.
void fillRect(int x, int y, int w, int h, float r, float g, float b, int windowHeight) {
    glScissor(x, windowHeight - y - h, w, h);
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void drawPattern(int w, int h) {
    glEnable(GL_SCISSOR_TEST);
    fillRect(0, 0, w, h, 0.5f, 0.5f, 0.5f, h);
    fillRect(0, 0, w / 2, 40, 0.0f, 0.0f, 1.0f, h);        // top left: blue
    fillRect(w - 60, h - 30, 60, 30, 0.0f, 1.0f, 0.0f, h); // bottom right: green
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
}

} // namespace

TEST_F(ScreenshotTest, RequestedShotIsTheBackBufferAsPngWithAReply) {
    GLTestContext& gl = sharedGLContext();
    if (!gl.ok()) GTEST_SKIP() << "no GL context";
    resizeView(gl.width(), gl.height());
    drawPattern(gl.width(), gl.height());

    const std::string before = console.lastLine();
    takeRequestedScreenshot();
    EXPECT_FALSE(fs::exists(dir_ / "screenshots")) << "no request, no picture";
    EXPECT_EQ(console.lastLine(), before) << "and no reply";

    requestScreenshot();
    takeRequestedScreenshot();
    EXPECT_FALSE(screenshotRequested()) << "one request, one picture";
    std::vector<std::string> names = shots();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(std::string(console.lastLine()), "Wrote " + names[0]);

    Image png = Image::load((dir_ / names[0]).string());
    Image back = gl.readBack();
    ASSERT_EQ(png.width, gl.width());
    ASSERT_EQ(png.height, gl.height());
    EXPECT_EQ(png.rgb, back.rgb) << "the PNG holds exactly the frame";
    Rgb topLeft = png.at(5, 5), bottomRight = png.at(gl.width() - 5, gl.height() - 5),
        middle = png.at(gl.width() / 2, gl.height() / 2);
    EXPECT_EQ(topLeft.b, 255);
    EXPECT_EQ(topLeft.r, 0);
    EXPECT_EQ(bottomRight.g, 255);
    EXPECT_EQ(bottomRight.r, 0);
    EXPECT_NEAR(middle.r, 128, 1);
}

TEST_F(ScreenshotTest, NamesCountUpWithinOneSecondAndNeverReplaceAFile) {
    char name[128];
    const char* const expected[] = {"screenshots/korvane-20240102-030405.png",
                                    "screenshots/korvane-20240102-030405-2.png",
                                    "screenshots/korvane-20240102-030405-3.png"};
    for (const char* want : expected) {
        std::FILE* f = openScreenshotFile(2024, 1, 2, 3, 4, 5, name, sizeof name);
        ASSERT_NE(f, nullptr);
        std::fputs("kept", f);
        std::fclose(f);
        EXPECT_STREQ(name, want);
    }
    std::ifstream first(dir_ / expected[0]);
    std::string content;
    std::getline(first, content);
    EXPECT_EQ(content, "kept");
    // Another second starts without a number again.
    std::FILE* f = openScreenshotFile(2024, 12, 31, 23, 59, 6, name, sizeof name);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_STREQ(name, "screenshots/korvane-20241231-235906.png");
}

TEST_F(ScreenshotTest, FailureIsRepliedAndLeavesNoFile) {
    GLTestContext& gl = sharedGLContext();
    if (!gl.ok()) GTEST_SKIP() << "no GL context";
    resizeView(gl.width(), gl.height());
    // A plain file where the folder should be.
    std::ofstream(dir_ / "screenshots") << "not a folder";
    char name[128];
    EXPECT_EQ(openScreenshotFile(2024, 1, 2, 3, 4, 5, name, sizeof name), nullptr);
    requestScreenshot();
    takeRequestedScreenshot();
    EXPECT_STREQ(console.lastLine(), "Couldn't create a file in screenshots/");
    EXPECT_TRUE(fs::is_regular_file(dir_ / "screenshots"));
}

TEST(PngWriter, RowsComeOutTopFirst) {
    WorkDir work("png");
    fs::path file = work.path() / "small.png";
    // 3 x 2, bottom row first as GL reads it: bottom red green blue, top white black grey.
    const unsigned char rgb[] = {255, 0,   0,   0, 255, 0, 0,  0,  255,
                                 255, 255, 255, 0, 0,   0, 90, 90, 90};
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(writePng(f, 3, 2, rgb));
    std::fclose(f);
    EXPECT_FALSE(writePng(nullptr, 3, 2, rgb));
    Image img = Image::load(file.string());
    ASSERT_EQ(img.width, 3);
    ASSERT_EQ(img.height, 2);
    const unsigned char topFirst[] = {255, 255, 255, 0, 0,   0, 90, 90, 90,
                                      255, 0,   0,   0, 255, 0, 0,  0,  255};
    EXPECT_EQ(img.rgb, std::vector<uint8_t>(std::begin(topFirst), std::end(topFirst)));
}
