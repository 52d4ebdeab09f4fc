// Desktops of several sizes and aspects against the settings file's modes:
// the Resolution list offered, the window a mode gets, and where its picture
// lands, windowed and full screen.
#include "app/Canvas.h"
#include "core/VideoModes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The shipped file's modes, in its order.
const std::vector<VideoMode> shippedModes = {{640, 480},  {800, 600},  {960, 720},  {1024, 768},
                                             {1152, 864}, {1280, 960}, {1280, 1024}};

struct Desktop {
    const char* name;
    VideoMode size;
    std::vector<VideoMode> modes; // as the display lists them, largest first
    FrameBorders frame;           // the window manager's
    int panel = 0;                // rows a panel takes at the bottom
};

const Desktop desktops[] = {
    {"svga", {800, 600}, {{800, 600}, {640, 480}}, {20, 1, 5, 1}},
    {"laptop", {1366, 768}, {{1366, 768}, {1280, 720}, {1024, 768}, {800, 600}}, {20, 1, 5, 1}},
    {"full_hd",
     {1920, 1080},
     {{1920, 1080}, {1680, 1050}, {1280, 1024}, {1280, 720}},
     {20, 1, 5, 1},
     30},
    {"uhd", {3840, 2160}, {{3840, 2160}, {2560, 1440}, {1920, 1080}}, {40, 2, 10, 2}},
    {"sxga_no_wm", {1280, 1024}, {{1280, 1024}}, {}},
};

struct ModeCase {
    const char* desktop;
    VideoMode mode;
    // The window's client area.
    VideoMode window;
    // The picture's rectangle in full screen (GL coordinates, from the bottom).
    PictureRect fullScreen;
};

const ModeCase cases[] = {
    // 1024 x 768 cannot be whole under a title bar on 768 rows: the largest
    // 4:3 window that is.
    {"laptop", {1024, 768}, {990, 743}, {171, 0, 1024, 768}},
    {"laptop", {800, 600}, {800, 600}, {171, 0, 1024, 768}},
    {"laptop", {1280, 1024}, {928, 743}, {203, 0, 960, 768}},
    {"laptop", {1366, 768}, {1321, 743}, {0, 0, 1366, 768}},
    {"svga", {800, 600}, {766, 575}, {0, 0, 800, 600}},
    {"svga", {1024, 768}, {766, 575}, {0, 0, 800, 600}},
    // A panel takes 30 rows: 1080 - 30 - 25 are left for the window.
    {"full_hd", {1920, 1080}, {1822, 1025}, {0, 0, 1920, 1080}},
    {"full_hd", {1280, 1024}, {1280, 1024}, {285, 0, 1350, 1080}},
    {"full_hd", {1024, 768}, {1024, 768}, {240, 0, 1440, 1080}},
    {"uhd", {1920, 1080}, {1920, 1080}, {0, 0, 3840, 2160}},
    {"uhd", {3840, 2160}, {3751, 2110}, {0, 0, 3840, 2160}},
    // Without a window manager there is no frame: a mode the screen's size fits.
    {"sxga_no_wm", {1280, 1024}, {1280, 1024}, {0, 0, 1280, 1024}},
    {"sxga_no_wm", {1600, 900}, {1280, 720}, {0, 152, 1280, 720}},
};

const Desktop& desktopNamed(const char* name) {
    for (const Desktop& d : desktops)
        if (std::string(d.name) == name) return d;
    return desktops[0];
}

std::string text(const VideoMode& m) {
    return std::to_string(m.width) + "x" + std::to_string(m.height);
}

} // namespace

TEST(ModeTable, TheListIsTheFilesModesThenTheDesktopsOwnAndItsOthers) {
    for (const Desktop& d : desktops) {
        SCOPED_TRACE(d.name);
        VideoMode out[maxVideoModes];
        const int n = offeredModes(shippedModes.data(), (int)shippedModes.size(), d.size,
                                   d.modes.data(), (int)d.modes.size(), out, maxVideoModes);
        ASSERT_GE(n, (int)shippedModes.size());
        for (size_t i = 0; i < shippedModes.size(); ++i)
            EXPECT_EQ(text(out[i]), text(shippedModes[i])) << "the file's own, in its order";
        std::vector<std::string> added;
        for (int i = (int)shippedModes.size(); i < n; ++i)
            added.push_back(text(out[i]));
        std::vector<std::string> expected;
        auto inFile = [&](const VideoMode& m) {
            for (const VideoMode& f : shippedModes)
                if (f == m) return true;
            return false;
        };
        if (!inFile(d.size)) expected.push_back(text(d.size));
        for (const VideoMode& m : d.modes)
            if (!inFile(m) && text(m) != text(d.size)) expected.push_back(text(m));
        EXPECT_EQ(added, expected);
    }
    // Repeats in the file stay (their numbers are what the file names);
    // nothing is listed beyond the room given; empty sizes are not offered.
    const VideoMode file[] = {{800, 600}, {800, 600}};
    const VideoMode display[] = {{0, 0}, {1920, 1080}, {1920, 1080}, {1280, 720}};
    VideoMode out[3];
    EXPECT_EQ(offeredModes(file, 2, VideoMode{1920, 1080}, display, 4, out, 3), 3);
    EXPECT_EQ(text(out[1]), "800x600");
    EXPECT_EQ(text(out[2]), "1920x1080");
}

TEST(ModeTable, EachModeGetsAWholeWindowAndAFittedFullScreenPicture) {
    for (const ModeCase& c : cases) {
        const Desktop& d = desktopNamed(c.desktop);
        SCOPED_TRACE(std::string(c.desktop) + " " + text(c.mode));
        const ScreenRect usable{0, 0, d.size.width, d.size.height - d.panel};
        // A new window lands at the top left, its frame around it.
        const WindowPlacement p = placeWindow(c.mode, usable, d.frame, d.frame.left, d.frame.top);
        EXPECT_EQ(text(p.size), text(c.window));
        EXPECT_FALSE(p.moved) << "already in the corner";
        EXPECT_GE(p.x - d.frame.left, usable.x);
        EXPECT_GE(p.y - d.frame.top, usable.y);
        EXPECT_LE(p.x + p.size.width + d.frame.right, usable.x + usable.width)
            << "cut off at the right";
        EXPECT_LE(p.y + p.size.height + d.frame.bottom, usable.y + usable.height)
            << "cut off below";
        // Its shape is the mode's, to the pixel rounding.
        EXPECT_NEAR((double)p.size.width / p.size.height, (double)c.mode.width / c.mode.height,
                    1.0 / p.size.height + 1.0 / p.size.width * 2);

        // A window draws at its own size; full screen draws the mode and
        // scales it to the desktop, one pixel for one at the desktop's size.
        const VideoMode inWindow = pictureFor(c.mode, p.size, false);
        EXPECT_EQ(text(inWindow), text(p.size));
        const VideoMode full = pictureFor(c.mode, d.size, true);
        EXPECT_EQ(text(full), text(c.mode));
        const PictureRect r = fitPicture(full.width, full.height, d.size.width, d.size.height);
        EXPECT_EQ(r.x, c.fullScreen.x);
        EXPECT_EQ(r.y, c.fullScreen.y);
        EXPECT_EQ(r.width, c.fullScreen.width);
        EXPECT_EQ(r.height, c.fullScreen.height);
    }
}

TEST(ModeTable, AWindowAlreadyWholeStaysWhereTheWindowManagerPutIt) {
    const ScreenRect usable{0, 0, 1920, 1080};
    const FrameBorders frame{20, 1, 5, 1};
    WindowPlacement p = placeWindow(VideoMode{800, 600}, usable, frame, 300, 200);
    EXPECT_FALSE(p.moved);
    EXPECT_EQ(p.x, 300);
    EXPECT_EQ(p.y, 200);
    // Hanging over the right edge: into the corner, at its own size.
    p = placeWindow(VideoMode{800, 600}, usable, frame, 1500, 200);
    EXPECT_TRUE(p.moved);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 20);
    EXPECT_EQ(text(p.size), "800x600");
    // Nothing to fit into: the mode as asked.
    p = placeWindow(VideoMode{800, 600}, ScreenRect{}, frame, 0, 0);
    EXPECT_EQ(text(p.size), "800x600");
}

TEST(ModeTable, AWindowLargerThanTheModeDrawsTheModesPixelsInItsShape) {
    struct Case {
        VideoMode mode, window, picture;
    } cases[] = {
        {{1024, 768}, {1000, 500}, {1000, 500}},  // fewer pixels: its own size
        {{1024, 768}, {1024, 768}, {1024, 768}},
        {{1024, 768}, {1920, 1050}, {1199, 656}}, // maximised on a 1080-line desktop
        {{1024, 768}, {2048, 1536}, {1024, 768}},
        {{640, 480}, {1366, 768}, {739, 416}},
        {{1920, 1080}, {1875, 1055}, {1875, 1055}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.mode) + " in " + text(c.window));
        const VideoMode p = pictureFor(c.mode, c.window, false);
        EXPECT_EQ(text(p), text(c.picture));
        EXPECT_LE((double)p.width * p.height, (double)c.mode.width * c.mode.height * 1.01);
        // The window's shape, so scaling it up leaves no bars.
        const PictureRect r = fitPicture(p.width, p.height, c.window.width, c.window.height);
        EXPECT_LE(c.window.width - r.width, 2);
        EXPECT_LE(c.window.height - r.height, 2);
    }
}

TEST(ModeTable, TextSizeDefaultsGrowFrom1080LinesOn) {
    const int heights[] = {480, 600, 768, 1024, 1079, 1080, 1200, 1440, 2159, 2160, 4320};
    const int expected[] = {100, 100, 100, 100, 100, 125, 125, 125, 125, 125, 125};
    for (size_t i = 0; i < std::size(heights); ++i)
        EXPECT_EQ(defaultTextSize(heights[i]), expected[i]) << heights[i];
    EXPECT_EQ(clampTextSize(20), 100);
    EXPECT_EQ(clampTextSize(150), 150);
    EXPECT_EQ(clampTextSize(900), 200);
}
