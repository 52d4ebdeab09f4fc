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
#include <sys/wait.h>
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

// A finished picture: written under the game's temporary name, then named.
std::string finishShot(const char* text, int second, char* name, size_t size) {
    char temp[64];
    std::FILE* f = openScreenshotTemp(temp, sizeof temp);
    if (f == nullptr) return "no temporary";
    std::fputs(text, f);
    std::fclose(f);
    if (!nameScreenshot(temp, 2024, 1, 2, 3, 4, second, name, size)) return "not named";
    if (fs::exists(temp)) return "the temporary is still there";
    return "";
}

TEST_F(ScreenshotTest, NamesCountUpWithinOneSecondAndNeverReplaceAFile) {
    char name[128];
    const char* const expected[] = {"screenshots/korvane-20240102-030405.png",
                                    "screenshots/korvane-20240102-030405-2.png",
                                    "screenshots/korvane-20240102-030405-3.png"};
    for (const char* want : expected) {
        EXPECT_EQ(finishShot(want, 5, name, sizeof name), "");
        EXPECT_STREQ(name, want);
    }
    for (const char* want : expected)
        EXPECT_EQ(fileText(dir_ / want), want) << "each picture keeps its own bytes";
    // Another second starts without a number again.
    EXPECT_EQ(finishShot("later", 6, name, sizeof name), "");
    EXPECT_STREQ(name, "screenshots/korvane-20240102-030406.png");
    EXPECT_EQ(shots().size(), 4u) << "nothing but the pictures";
}

// What a game killed while writing left behind is removed by the next; a
// running game's picture in the making is not touched.
TEST_F(ScreenshotTest, TemporariesOfGamesThatAreGoneAreRemoved) {
    fs::create_directory(dir_ / "screenshots");
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child); // its number is free now
    const std::string gone = "screenshots/.korvane-" + std::to_string(child) + ".png.tmp";
    const std::string running = "screenshots/.korvane-" + std::to_string(getppid()) + ".png.tmp";
    const std::string other = "screenshots/.korvane-notes.txt";
    for (const std::string& n : {gone, running, other})
        std::ofstream(dir_ / n) << "half a picture";
    tidyScreenshotFolder();
    EXPECT_FALSE(fs::exists(dir_ / gone));
    EXPECT_TRUE(fs::exists(dir_ / running));
    EXPECT_TRUE(fs::exists(dir_ / other));
}

TEST_F(ScreenshotTest, FailureIsRepliedAndLeavesNoFile) {
    GLTestContext& gl = sharedGLContext();
    if (!gl.ok()) GTEST_SKIP() << "no GL context";
    resizeView(gl.width(), gl.height());
    // A plain file where the folder should be.
    std::ofstream(dir_ / "screenshots") << "not a folder";
    char temp[64];
    EXPECT_EQ(openScreenshotTemp(temp, sizeof temp), nullptr);
    requestScreenshot();
    takeRequestedScreenshot();
    EXPECT_STREQ(console.lastLine(), "Couldn't create a file in screenshots/: Not a directory");
    EXPECT_TRUE(fs::is_regular_file(dir_ / "screenshots"));
    fs::remove(dir_ / "screenshots");

    // A picture of no size cannot be taken, and says so.
    glViewport(0, 0, 0, 0);
    requestScreenshot();
    takeRequestedScreenshot();
    EXPECT_STREQ(console.lastLine(), "Couldn't take a screenshot: the window is 0x0 pixels");
    EXPECT_FALSE(fs::exists(dir_ / "screenshots"));
    resizeView(gl.width(), gl.height());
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
