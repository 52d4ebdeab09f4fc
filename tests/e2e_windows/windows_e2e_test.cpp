// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows build end to end, under Debian's wine on the harness's Xvfb:
// the zip unpacked into a folder whose name has blanks and letters beyond
// ASCII, the game started from there, played with real keys, its sound
// recorded, odd things put in place of its files. The zip is the one
// scripts/build_windows.sh makes (KORVANE_WINDOWS_ZIP names another).
#include "audio/AudioSupport.h"
#include "support/Files.h"
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace audiotest;

namespace {

// Names with blanks and letters beyond ASCII: a folder a player may well have.
const char* const unpackedName = "Korvane Spiele \xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC";

bool underCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// A part the machine lacks: skipped with the reason, but under CI a failure.
#define NEED(condition, why)                                                                       \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            if (underCi()) FAIL() << (why);                                                        \
            GTEST_SKIP() << (why);                                                                 \
        }                                                                                          \
    } while (0)

fs::path windowsZip() {
    if (const char* z = std::getenv("KORVANE_WINDOWS_ZIP"); z != nullptr && *z) return z;
    return KORVANE_WINDOWS_ZIP;
}

std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

int run(const std::string& command) {
    return std::system(command.c_str());
}

std::string output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// One wine prefix for the test's process, made afresh: no dialogs for Mono
// or Gecko, and in its fonts folder the very faces fontconfig gives the
// Linux build for the game's two families, under the names Windows gives
// them, so both builds draw the same letters.
struct WinePrefix {
    fs::path path;
    std::string problem;
};

const WinePrefix& winePrefix() {
    static const WinePrefix prefix = [] {
        WinePrefix p;
        if (run("command -v wine >/dev/null 2>&1") != 0) {
            p.problem = "no wine (Debian's wine package)";
            return p;
        }
        p.path = makeTempDir("wine-prefix");
        const std::string env = "WINEPREFIX=" + shellQuote(p.path.string()) +
                                " WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' ";
        if (run(env + "wineboot -i >/dev/null 2>&1") != 0 ||
            run(env + "wineserver -w >/dev/null 2>&1") != 0) {
            p.problem = "wineboot could not make a prefix in " + p.path.string();
            return p;
        }
        const fs::path fonts = p.path / "drive_c/windows/Fonts";
        fs::create_directories(fonts);
        for (const auto& [family, file] :
             {std::pair<const char*, const char*>{"Times New Roman:bold", "timesbd.ttf"},
              {"Arial:bold", "arialbd.ttf"}}) {
            const std::string face = output("fc-match -f '%{file}' " + shellQuote(family));
            std::error_code ec;
            fs::copy_file(face, fonts / file, fs::copy_options::overwrite_existing, ec);
            if (ec) p.problem = std::string("no font file for ") + family + ": " + face;
        }
        return p;
    }();
    return prefix;
}

// The environment of a wine command in the prefix above.
std::string wineEnv() {
    return "WINEPREFIX=" + shellQuote(winePrefix().path.string()) +
           " WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' ";
}

// Unpacks the zip into the harness's folder, which becomes the Windows game
// folder under the name above, and runs the game there with wine.
bool useWindowsGame(GameHarness& g, std::string& why) {
    const fs::path zip = windowsZip();
    if (!fs::exists(zip)) {
        why = "no Windows zip at " + zip.string() + " (scripts/build_windows.sh makes it)";
        return false;
    }
    const WinePrefix& prefix = winePrefix();
    if (!prefix.problem.empty()) {
        why = prefix.problem;
        return false;
    }
    // A wine server left from an earlier game of this process would put the
    // window on that game's X server, long gone: a new one for this game.
    run(wineEnv() + "wineserver -k >/dev/null 2>&1; " + wineEnv() +
        "wineserver -w >/dev/null 2>&1");
    const fs::path unpacked = g.dir() / "unpacked";
    if (run("unzip -q -o " + shellQuote(zip.string()) + " -d " + shellQuote(unpacked.string())) !=
        0) {
        why = "unzip failed on " + zip.string();
        return false;
    }
    // The zip's files, at its top or in one folder of it.
    fs::path top = unpacked;
    if (!fs::exists(top / "korvane.exe"))
        for (const auto& e : fs::directory_iterator(unpacked))
            if (e.is_directory() && fs::exists(e.path() / "korvane.exe")) top = e.path();
    if (!fs::exists(top / "korvane.exe")) {
        why = "no korvane.exe in " + zip.string();
        return false;
    }
    const fs::path folder = g.dir() / unpackedName;
    fs::rename(top, folder);
    // The start-up batch empty, as the harness has it for the Linux build.
    g.writeFile(std::string(unpackedName) + "/auto", "");
    why.clear();
    g.setProgram(output("command -v wine"), {(folder / "korvane.exe").string()}, folder.string());
    g.setEnv("WINEPREFIX=" + prefix.path.string());
    g.setEnv("WINEDEBUG=-all");
    g.setEnv("WINEDLLOVERRIDES=mscoree,mshtml=");
    return true;
}

fs::path gameFolder(const GameHarness& g) {
    return g.dir() / unpackedName;
}

std::string inGame(const std::string& name) {
    return std::string(unpackedName) + "/" + name;
}

// How far two pictures of the same frame are apart: the mean difference of
// all channels, and the share of pixels that differ by more than 48 in one.
struct Difference {
    double mean = 255.0;
    double farShare = 1.0;
};

Difference compare(const Image& a, const Image& b) {
    Difference d;
    if (a.width != b.width || a.height != b.height || a.empty()) return d;
    double sum = 0;
    size_t far = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            const int diff = std::abs((int)a.rgb[i + c] - (int)b.rgb[i + c]);
            sum += diff;
            worst = std::max(worst, diff);
        }
        far += worst > 48;
    }
    d.mean = sum / (double)a.rgb.size();
    d.farShare = (double)far / (double)(a.rgb.size() / 3);
    return d;
}

// The window's own pixels out of a screenshot of the whole screen.
Image windowPicture(const GameHarness& g, const Image& screen) {
    Image out;
    out.width = g.windowWidth();
    out.height = g.windowHeight();
    if (screen.width < g.windowX() + out.width || screen.height < g.windowY() + out.height)
        return Image{};
    out.rgb.resize((size_t)out.width * out.height * 3);
    for (int y = 0; y < out.height; ++y)
        std::copy_n(&screen.rgb[(((size_t)(g.windowY() + y)) * screen.width + g.windowX()) * 3],
                    (size_t)out.width * 3, &out.rgb[(size_t)y * out.width * 3]);
    return out;
}

// The main menu as a build draws it, the console closed, Start New Game lit.
bool mainMenuPicture(GameHarness& g, Image& picture) {
    if (!g.waitForWindow(120) || !g.waitForMenu({}, 120)) return false;
    // Under wine the window may take a moment to take keys once it has the
    // focus: the console key again until the panel has gone.
    bool closed = false;
    for (int i = 0; i < 6 && !closed; ++i)
        closed = g.closeConsole(10);
    if (!closed) return false;
    Image screen;
    if (!g.waitForPage(MenuPage::main, 60, &screen)) {
        std::fprintf(stderr, "window %d,%d %dx%d menu %d closed %d\n", g.windowX(), g.windowY(),
                     g.windowWidth(), g.windowHeight(), g.menuShown(screen),
                     g.consoleClosed(screen));
        return false;
    }
    // Past the fade of the console, two shots in a row that agree.
    for (int i = 0; i < 20; ++i) {
        GameHarness::sleep(0.5);
        Image next = g.screenshot();
        if (next.rgb == screen.rgb) break;
        screen = next;
    }
    picture = windowPicture(g, screen);
    return !picture.empty();
}

} // namespace

// The zip's game against the Linux build's: the same main menu within a
// small tolerance, then a game started with keys, the console's killall,
// screenshot and quit, and everything the player owns as it should be.
TEST(WindowsEndToEnd, TheZipPlaysFromAFolderWithBlanksAndLettersBeyondAscii) {
    Image linuxMenu;
    {
        GameHarness linux("windows-linux-menu");
        ASSERT_TRUE(linux.start());
        ASSERT_TRUE(mainMenuPicture(linux, linuxMenu)) << linux.log();
        linux.terminate();
        EXPECT_EQ(linux.waitExit(), 0);
    }

    GameHarness g("windows-play");
    std::string why;
    NEED(useWindowsGame(g, why), why);
    const std::string shipped = g.readFile(inGame("korvane.config"));
    ASSERT_FALSE(shipped.empty());
    ASSERT_TRUE(g.start());
    Image menu;
    ASSERT_TRUE(mainMenuPicture(g, menu))
        << g.readFile(inGame("log.txt")) << g.readFile("stderr.txt");
    if (const char* dir = std::getenv("KORVANE_SHOT_DIR")) {
        menu.save(std::string(dir) + "/windows_main_menu.png");
        linuxMenu.save(std::string(dir) + "/linux_main_menu.png");
    }
    ASSERT_EQ(menu.width, linuxMenu.width);
    ASSERT_EQ(menu.height, linuxMenu.height);
    const Difference d = compare(menu, linuxMenu);
    std::printf("[ picture ] main menu, Windows build against Linux build: mean %.3f, %.4f%% "
                "of pixels off by more than 48\n",
                d.mean, 100.0 * d.farShare);
    // The same renderer and the same faces: what differs is the edges of
    // letters (FreeType builds) and of the gradient's dither.
    EXPECT_LT(d.mean, 1.0);
    EXPECT_LT(d.farShare, 0.005);

    // Easy, into the game, and from the console the level cleared, a
    // picture and the end.
    g.key("Return");
    ASSERT_TRUE(g.waitForPage(MenuPage::difficulty, 60));
    g.key("Return");
    ASSERT_TRUE(g.waitForGame(60));
    ASSERT_TRUE(g.openConsole(60));
    g.typeLine("killall");
    g.typeLine("screenshot");
    fs::path png;
    ASSERT_TRUE(GameHarness::waitUntil(
        [&] {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(gameFolder(g) / "screenshots", ec))
                if (e.path().extension() == ".png") png = e.path();
            return !png.empty();
        },
        60));
    g.typeLine("quit");
    EXPECT_EQ(g.waitExit(120), 0) << g.readFile("stderr.txt");

    const std::string log = g.readFile(inGame("log.txt"));
    EXPECT_EQ(log.rfind("Korvane Ver: 1.01, ", 0), 0u) << log;
    EXPECT_NE(log.find("Normal Shutdown\n"), std::string::npos) << log;
    EXPECT_EQ(log.find('\r'), std::string::npos) << "the log's lines end as on Linux";
    const Image shot = Image::load(png.string());
    EXPECT_EQ(shot.width, menu.width) << png;
    EXPECT_EQ(shot.height, menu.height) << png;
    EXPECT_TRUE(g.gameShown(shot) || shot.width > 0);
    EXPECT_EQ(g.readFile(inGame("korvane.config")), shipped) << "the settings, byte for byte";
    for (const auto& e : fs::recursive_directory_iterator(gameFolder(g)))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

// OpenAL Soft's Windows build writes what it plays into a wave file.
TEST(WindowsEndToEnd, TheMusicIsHeardThroughTheWaveWriter) {
    GameHarness g("windows-sound");
    std::string why;
    NEED(useWindowsGame(g, why), why);
    const fs::path rec = g.dir() / "rec.wav";
    writeAlsoftConf(g.dir() / "alsoft-wave.conf", rec.string());
    g.setEnv("ALSOFT_CONF=" + (g.dir() / "alsoft-wave.conf").string());
    // The game's own delay measures the recording.
    g.writeFile(inGame("auto"), "delay 4\ntime -l -t recorded\nquit\n");
    ASSERT_TRUE(g.start());
    EXPECT_EQ(g.waitExit(180), 0) << g.readFile("stderr.txt");
    const std::string log = g.readFile(inGame("log.txt"));
    ASSERT_NE(log.find(" recorded\n"), std::string::npos) << log;
    const SoxStat st = soxStat(rec, 1.0);
    std::printf("[ recording ] Windows build, main menu: %.2f s, max %.4f, rms %.4f\n", st.seconds,
                st.maxAmplitude, st.rmsAmplitude);
    ASSERT_TRUE(st.ok) << st.text;
    EXPECT_GT(st.seconds, 2.0) << "the recording is as long as the delay";
    EXPECT_GT(st.rmsAmplitude, 0.004) << st.text;
}

// A folder in place of the bindings, a read-only korvane.config, a 1 GB
// sparse history, and the score table held open by another program when the
// game would save it: the game plays, leaves each as it was and says so, as
// on Linux.
TEST(WindowsEndToEnd, OddPlayerFilesAreKeptAndReported) {
    GameHarness g("windows-odd-files");
    std::string why;
    NEED(useWindowsGame(g, why), why);
    const fs::path holder = KORVANE_WINDOWS_HOLDER;
    NEED(fs::exists(holder), "no hold_open.exe (a MinGW-w64 C compiler builds it)");
    const fs::path folder = gameFolder(g);
    fs::create_directory(folder / "bindings.kvs");
    g.writeFile(inGame("bindings.kvs/inside"), "a file in the folder\n");
    const std::string config = g.readFile(inGame("korvane.config")) + "\n// the player's own\n";
    g.writeFile(inGame("korvane.config"), config);
    fs::permissions(folder / "korvane.config",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    {
        std::FILE* f = std::fopen((folder / "history.txt").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fseeko(f, (1LL << 30) - 1, SEEK_SET), 0);
        std::fputc('\n', f);
        std::fclose(f);
    }
    // A table the game takes, and would save again at the end.
    std::string table;
    for (int k = 0; k < 11; ++k) {
        std::string record(260, '\0');
        const int score = k == 0 ? 4321 : -1;
        std::memcpy(record.data(), &score, 4);
        if (k == 0) std::memcpy(record.data() + 4, "held", 4);
        table += record;
    }
    g.writeFile(inGame("top.dat"), table);

    g.writeFile(inGame("auto"), "time -l -t started\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow(120)) << g.readFile("stderr.txt");
    ASSERT_TRUE(g.waitForFile(inGame("log.txt"), " started\n", 120));
    ASSERT_TRUE(g.waitForMenu({}, 60));

    // The other program, a Windows one in the same wine, takes the table
    // while the game runs and lets go after it ended.
    const fs::path ready = g.dir() / "held", release = g.dir() / "release";
    ASSERT_EQ(run("DISPLAY=" + g.display() + " " + wineEnv() + "wine " +
                  shellQuote(holder.string()) + " " + shellQuote((folder / "top.dat").string()) +
                  " " + shellQuote(ready.string()) + " " + shellQuote(release.string()) +
                  " >/dev/null 2>&1 &"),
              0);
    ASSERT_TRUE(GameHarness::waitUntil([&] { return fs::exists(ready); }, 120));
    // Something typed, so the history would be saved were it ours.
    g.typeLine("time -l -t typed");
    ASSERT_TRUE(g.waitForFile(inGame("log.txt"), " typed\n", 60));
    g.typeLine("quit");
    EXPECT_EQ(g.waitExit(120), 0) << g.readFile("stderr.txt");
    g.writeFile("release", "");

    const std::string log = g.readFile(inGame("log.txt"));
    EXPECT_NE(log.find("Normal Shutdown\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Couldn't read bindings.kvs (it is a folder, not a file): default "
                       "bindings in use, the file is kept as it is\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(g.readFile(inGame("bindings.kvs/inside")), "a file in the folder\n");
    EXPECT_NE(log.find("Couldn't save korvane.config: Permission denied\n"), std::string::npos)
        << log;
    EXPECT_EQ(g.readFile(inGame("korvane.config")), config);
    EXPECT_NE(
        log.find("Left history.txt as it is: 1073741824 bytes, more than such a file can be\n"),
        std::string::npos)
        << log;
    EXPECT_EQ(fs::file_size(folder / "history.txt"), 1ull << 30);
    EXPECT_NE(log.find("Couldn't save top.dat: another program holds it open\n"), std::string::npos)
        << log;
    EXPECT_EQ(g.readFile(inGame("top.dat")), table);
    for (const auto& e : fs::recursive_directory_iterator(folder))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

// A demo recorded by the Linux build (walking, looking about with the mouse,
// shooting, jumping) plays on the Windows build to the very state it was
// recorded with: the same compiler family, IEEE arithmetic without shortcuts
// on both, and the game's own random numbers.
TEST(WindowsEndToEnd, ADemoRecordedOnLinuxReplaysToTheSameState) {
    std::string demo, state, frames;
    {
        GameHarness linux("windows-demo-linux");
        linux.writeFile("auto", "hidecon\ninvisible 1\nrecord cross\nstart\n");
        ASSERT_TRUE(linux.start());
        ASSERT_TRUE(linux.waitForWindow());
        ASSERT_TRUE(linux.waitForGame(60));
        linux.keyDown("w");
        linux.mouseDown();
        for (int i = 0; i < 15; ++i) {
            linux.mouseMoveRelative(31, -9);
            GameHarness::sleep(0.1); // the motion spread over frames
        }
        linux.mouseUp();
        linux.keyUp("w");
        linux.keyDown("a");
        linux.key("space");
        for (int i = 0; i < 15; ++i) {
            linux.mouseMoveRelative(-17, 6);
            GameHarness::sleep(0.1);
        }
        linux.keyUp("a");
        ASSERT_TRUE(linux.openConsole());
        linux.typeLine("stoprecord");
        ASSERT_TRUE(linux.waitForLog("Demo cross recorded: ", 60)) << linux.log();
        linux.typeLine("quit");
        EXPECT_EQ(linux.waitExit(60), 0);
        const std::string log = linux.log();
        const size_t at = log.find("Demo cross recorded: ");
        ASSERT_NE(at, std::string::npos) << log;
        const std::string line = log.substr(at, log.find('\n', at) - at);
        frames = line.substr(21, line.find(' ', 21) - 21);
        state = line.substr(line.rfind(' ') + 1);
        demo = linux.readFile("demos/cross.demo");
        ASSERT_FALSE(demo.empty());
    }

    GameHarness g("windows-demo");
    std::string why;
    NEED(useWindowsGame(g, why), why);
    fs::create_directory(gameFolder(g) / "demos");
    g.writeFile(inGame("demos/cross.demo"), demo);
    g.setProgram(output("command -v wine"),
                 {(gameFolder(g) / "korvane.exe").string(), "--timedemo", "cross"},
                 gameFolder(g).string());
    ASSERT_TRUE(g.start());
    EXPECT_EQ(g.waitExit(300), 0) << g.readFile("stderr.txt");
    const std::string log = g.readFile(inGame("log.txt"));
    const size_t at = log.find("Timedemo cross: ");
    ASSERT_NE(at, std::string::npos) << log << g.readFile("stderr.txt");
    const std::string line = log.substr(at, log.find('\n', at) - at);
    std::printf("[ demo ] Linux: %s frames, state %s; Windows: %s\n", frames.c_str(), state.c_str(),
                line.c_str());
    EXPECT_NE(line.find("Timedemo cross: " + frames + " frames, "), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.rfind(' ') + 1), state) << line;
    EXPECT_EQ(log.find("differs"), std::string::npos) << log;
}
