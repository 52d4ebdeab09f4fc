// SPDX-License-Identifier: GPL-2.0-or-later
// The installed game: `cmake --install` into a DESTDIR, the layout and its
// validators, the staged game run from / with a fresh home, from a folder
// holding data/ of its own, with XDG variables that must be ignored, a moved
// tree, and how the Debian package splits the tree.
#include "render/TextureSet.h"
#include "audio/SoundSystem.h"
#include "support/Files.h"
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <pwd.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Has no slash in front, since `stage_ / share` would drop the stage for an absolute path, and has
// one at the end, since file names are also added to it with a plain `+`.
const std::string share = "usr/share/games/korvane/";
const std::string exeInTree = "usr/games/korvane";
const std::string appId = KORVANE_APP_ID;
const int iconSizes[] = {16, 24, 32, 48, 64, 128, 256, 512};
// Must stay a subset of `iconSizes`: the layout test compares each window icon with the theme icon
// of the same size. 512 is installed for the theme only.
const int windowIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// Relative to the root of the tree, with the size in the folder name: 48 gives
// usr/share/icons/hicolor/48x48/apps/ and then the application id with .png.
std::string iconPath(int size) {
    const std::string n = std::to_string(size);
    return "usr/share/icons/hicolor/" + n + "x" + n + "/apps/" + appId + ".png";
}

// Makes one shell word of a path, whatever characters it holds. Inside single quotes only the
// single quote itself is special, so it closes the word, adds an escaped quote and opens the word
// again: `it's` becomes `'it'\''s'`.
std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command; its stdout and stderr together go to `output`.
int sh(const std::string& cmd, std::string* output = nullptr) {
    char tmpl[] = "/tmp/korvane-sh-XXXXXX";
    // `mkstemp` makes the file under a name no other run has. The descriptor is closed at once
    // because the shell opens the file again by its name.
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    // The redirection is put after the whole text, so `cmd` should be a single command: in `a; b`
    // only the output of `b` would be caught.
    int rc = std::system((cmd + " >" + tmpl + " 2>&1").c_str());
    if (output) *output = fileText(tmpl);
    unlink(tmpl);
    // A shell that did not end by itself gives -1, which no exit status (0 to 255) can be mistaken
    // for. A command the shell cannot find gives its usual 127.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// `command -v` is the shell's own lookup, so nothing is run to find out. The name goes in unquoted
// and has to be a plain word.
bool have(const std::string& tool) {
    return sh("command -v " + tool) == 0;
}

// Seconds on the steady clock, which does not jump when the system time is set. Only the
// difference of two values means something.
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Asks at once, then every 0.1 s until the time is up. The last call after the loop counts a
// condition that came true during the final sleep, and with 0 seconds it is the one call made.
bool waitUntil(const std::function<bool()>& done, double seconds = 60) {
    for (double end = now() + seconds; now() < end; GameHarness::sleep(0.1))
        if (done()) return true;
    return done();
}

// The generated files under data/ of the share folder: the textures, the
// sounds and the window's icons.
std::set<std::string> dataFiles() {
    std::set<std::string> files;
    // The names are joined to the folder as they stand, so an entry added to `textureFiles` or
    // `soundFiles` is expected in the installation without a change here.
    for (const char* t : textureFiles)
        files.insert(share + t);
    for (const char* s : soundFiles)
        files.insert(share + s);
    for (int size : windowIconSizes)
        files.insert(share + "data/icons/" + std::to_string(size) + ".png");
    return files;
}

// Every file the installation holds, relative to the root of the tree.
std::set<std::string> expectedFiles() {
    // Files outside data/ are listed by hand: a new install rule for one needs its line here, or
    // the layout test fails on the extra file.
    std::set<std::string> files = {
        exeInTree,
        share + "korvane.config",
        share + "auto",
        "usr/share/applications/" + appId + ".desktop",
        "usr/share/man/man6/korvane.6",
        "usr/share/metainfo/" + appId + ".metainfo.xml",
    };
    for (int size : iconSizes)
        files.insert(iconPath(size));
    for (const std::string& f : dataFiles())
        files.insert(f);
    return files;
}

// Names as they lie in the tree (lexically: fs::relative would follow links).
std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory()) files.insert(e.path().lexically_relative(root).string());
    return files;
}

// Size and modification time of every file, to see that nothing was written.
std::map<std::string, std::pair<uintmax_t, long>> snapshot(const fs::path& root) {
    std::map<std::string, std::pair<uintmax_t, long>> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        stat(e.path().c_str(), &st);
        out[e.path().lexically_relative(root).string()] = {(uintmax_t)st.st_size,
                                                           (long)st.st_mtime};
    }
    return out;
}

// A tree staged with DESTDIR for the prefix /usr, removed at the end.
class StagedInstall : public testing::Test {
  protected:
    // Runs a fresh installation for each test, so a test may move or add to its tree without
    // touching another's. The build has to be finished before, as `--install` only copies what is
    // there. A failed assertion here keeps the test body from running.
    void SetUp() override {
        top_ = makeTempDir("install");
        stage_ = top_ / "stage";
        std::string out;
        // DESTDIR goes in front of the prefix for this one command: with /usr the executable lands
        // in stage/usr/games/korvane, while the installation still believes it lives in /usr.
        int rc = sh("DESTDIR=" + quote(stage_.string()) + " " + quote(KORVANE_CMAKE_COMMAND) +
                        " --install " + quote(KORVANE_BINARY_DIR) + " --prefix /usr",
                    &out);
        ASSERT_EQ(rc, 0) << out;
    }
    // After a failure the tree is kept and its path printed, to be looked at. Otherwise all of
    // `top_` goes, and with it the homes and moved trees the tests put there; the error code keeps
    // a failed removal from throwing.
    void TearDown() override {
        if (!HasFailure()) {
            std::error_code ec;
            fs::remove_all(top_, ec);
        } else {
            std::fprintf(stderr, "install kept: %s\n", top_.c_str());
        }
    }
    // `stage_` lies inside `top_`. Homes and other folders are made beside the stage, not in it,
    // so they never show up among the installed files.
    fs::path top_, stage_;
};

// The player folder of a run, found or not.
struct PlayerFolder {
    // Need not exist when the object is made: the tests name the folder first and then see whether
    // the game creates it.
    fs::path dir;
    bool has(const std::string& name) const { return fs::exists(dir / name); }
    std::string read(const std::string& name) const { return fileText(dir / name); }
};

} // namespace

TEST_F(StagedInstall, LayoutHoldsEveryFileAndNothingElse) {
    EXPECT_EQ(filesUnder(stage_), expectedFiles());
    EXPECT_EQ(access((stage_ / exeInTree).c_str(), X_OK), 0);
    for (const char* t : textureFiles)
        EXPECT_EQ(fs::file_size(stage_ / share / t), fs::file_size(fs::path(KORVANE_GAME_DIR) / t))
            << t;
    const fs::path config = fs::path(KORVANE_SOURCE_DIR) / "config";
    EXPECT_EQ(fileText(stage_ / share / "korvane.config"), fileText(config / "korvane.config"));
    EXPECT_EQ(fileText(stage_ / share / "auto"), fileText(config / "auto"));
    for (int size : iconSizes) {
        Image icon = Image::load((stage_ / iconPath(size)).string());
        EXPECT_EQ(icon.width, size);
        EXPECT_EQ(icon.height, size);
        // Drawn, not blank: the middle is the lit ball, the corners are clear.
        Rgb mid = icon.at(size * 56 / 100, size * 44 / 100);
        EXPECT_GT(mid.r, 150) << size;
    }
    // The window's icons are the same pictures, shipped once: relative links
    // to the application icon's, so a moved tree keeps them.
    for (int size : windowIconSizes) {
        const fs::path icon = stage_ / share / "data/icons" / (std::to_string(size) + ".png");
        EXPECT_EQ(fileText(icon), fileText(stage_ / iconPath(size))) << size;
        EXPECT_TRUE(fs::is_symlink(icon)) << icon;
        EXPECT_TRUE(fs::read_symlink(icon).is_relative()) << icon;
        EXPECT_TRUE(fs::equivalent(icon, stage_ / iconPath(size))) << icon;
    }
}

TEST_F(StagedInstall, DesktopEntryMetainfoAndManualAreValid) {
    const fs::path desktop = stage_ / ("usr/share/applications/" + appId + ".desktop");
    std::string entry = fileText(desktop);
    // Where the text ends in a newline, the value must end there too: `Exec=korvane` with an
    // argument after it would not be found. `Keywords=` has none, so its value is left open.
    for (const std::string& line :
         {std::string("Type=Application\n"), std::string("Name=Korvane\n"),
          std::string("Exec=korvane\n"), "Icon=" + appId + "\n",
          std::string("Categories=Game;ActionGame;\n"), std::string("Keywords="),
          "StartupWMClass=" + appId + "\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    if (have("desktop-file-validate")) {
        std::string out;
        EXPECT_EQ(sh("desktop-file-validate " + quote(desktop.string()), &out), 0) << out;
        // The validator may print warnings and still return 0, and `sh` catches both streams, so
        // the output has to be empty as well.
        EXPECT_EQ(out, "");
    } else {
        std::printf("desktop-file-validate not found: entry checked by its keys only\n");
    }

    const fs::path metainfo = stage_ / ("usr/share/metainfo/" + appId + ".metainfo.xml");
    std::string meta = fileText(metainfo);
    for (const std::string& text :
         {"<id>" + appId + "</id>",
          "<launchable type=\"desktop-id\">" + appId + ".desktop</launchable>",
          std::string("<project_license>GPL-2.0-or-later</project_license>"),
          std::string("<developer_name>"), std::string("<content_rating type=\"oars-1.1\">"),
          std::string("<binary>korvane</binary>"), std::string("<url type=\"homepage\">")})
        EXPECT_NE(meta.find(text), std::string::npos) << text;
    // The newest release is this version, and every release says what it brought.
    const size_t release = meta.find("<release ");
    ASSERT_NE(release, std::string::npos);
    // Both searches start at the first release. They meet at the same place only if the first
    // version named there is this one; with an older release on top, the left search ends further
    // on, or nowhere, and the two differ.
    EXPECT_EQ(meta.find("version=\"" KORVANE_VERSION "\"", release),
              meta.find("version=", release));
    // The space after `<release` in the search text keeps the enclosing `<releases>` element from
    // being counted.
    size_t releases = 0, described = 0;
    for (size_t at = meta.find("<release "); at != std::string::npos;
         at = meta.find("<release ", at + 1)) {
        ++releases;
        const size_t next = meta.find("</release>", at);
        // The description has to come before the closing tag of the same release. With that tag at
        // 300 and the next description at 350, the text belongs to a later release and 0 is added.
        // No description at all gives `npos`, the largest value, which is not below `next` either.
        described += next != std::string::npos && meta.find("<description>", at) < next;
    }
    EXPECT_EQ(described, releases);
    if (have("appstreamcli")) {
        // The whole tree: the metainfo with the desktop entry and icons it names.
        std::string out;
        // `--no-net` keeps the result from depending on a connection. The status does not tell of
        // the milder findings, so the lines marked W: and I: are searched for in the output below.
        EXPECT_EQ(
            sh("appstreamcli validate-tree --pedantic --no-net " + quote(stage_.string()), &out), 0)
            << out;
        EXPECT_EQ(out.find("W:"), std::string::npos) << out;
        EXPECT_EQ(out.find("I:"), std::string::npos) << out;
    } else {
        std::printf("appstreamcli not found: metainfo not validated\n");
    }

    const fs::path man = stage_ / "usr/share/man/man6/korvane.6";
    std::string page = fileText(man);
    // `rfind` with position 0 can match only at the very start, so this checks how the page
    // begins.
    EXPECT_EQ(page.rfind(".TH KORVANE 6 ", 0), 0u);
    for (const char* section : {"NAME", "SYNOPSIS", "OPTIONS", "CONTROLS", "CONSOLE", "FILES"})
        EXPECT_NE(page.find(std::string(".SH ") + section + "\n"), std::string::npos) << section;
    // The options are looked for as the page's source writes them, each minus as `\-`, which makes
    // groff print a real minus sign and not a hyphen.
    for (const char* text : {"\\-\\-windowed", "\\-\\-fullscreen", "\\-\\-help", "\\-\\-version",
                             "F12", "~/.local/share/korvane/", "history", "Ctrl+U", "screenshot"})
        EXPECT_NE(page.find(text), std::string::npos) << text;
    if (have("groff")) {
        std::string out;
        // `-z` formats the page without printing it and `-ww` turns on all warnings, so whatever
        // still comes out is a complaint.
        EXPECT_EQ(sh("groff -man -ww -z " + quote(man.string()), &out), 0) << out;
        EXPECT_EQ(out, "") << "warnings from groff";
    }
}

TEST_F(StagedInstall, StagedGameRunsFromRootWithAFreshHome) {
    const fs::path home = top_ / "home";
    fs::create_directory(home);
    const PlayerFolder player{home / ".local/share/korvane"};
    const auto shareBefore = snapshot(stage_ / share);
    // Some other program may have left a /log.txt, so the test compares before and after instead
    // of asking that there be none.
    const bool rootLogBefore = fs::exists("/log.txt");
    {
        GameHarness g("installed");
        g.setProgram((stage_ / exeInTree).string(), {}, "/");
        g.setEnv("HOME=" + home.string());
        // A value from the environment of whoever runs the tests would send the player's files to
        // another folder than the one watched here.
        g.unsetEnv("XDG_DATA_HOME");
        ASSERT_TRUE(g.start());
        ASSERT_TRUE(g.waitForWindow(60)) << g.readFile("stderr.txt");
        // The window can be up before the log is read here, so the log is polled until it begins
        // with the name and version.
        ASSERT_TRUE(waitUntil(
            [&] { return player.read("log.txt").find("Korvane Ver: " KORVANE_VERSION) == 0; }));
        // Compared while the game still runs, thus before it saves its settings at exit: these are
        // the copies made at the start.
        EXPECT_EQ(player.read("korvane.config"), fileText(stage_ / share / "korvane.config"));
        EXPECT_EQ(player.read("auto"), fileText(stage_ / share / "auto"));
        g.terminate();
        EXPECT_EQ(g.waitExit(60), 0);
        EXPECT_NE(player.read("log.txt").find("Normal Shutdown\n"), std::string::npos)
            << player.read("log.txt");
        EXPECT_TRUE(player.has("top.dat"));
        // The game's complaints about files it could not copy or load begin with this word, as the
        // test of the lone executable shows.
        EXPECT_EQ(g.readFile("stderr.txt").find("cannot"), std::string::npos)
            << g.readFile("stderr.txt");
    }
    EXPECT_EQ(snapshot(stage_ / share), shareBefore) << "the share folder is only read";
    EXPECT_EQ(fs::exists("/log.txt"), rootLogBefore)
        << "nothing is written to the working directory";
    // Exactly 0700: the player may do everything in the new folder, group and others nothing.
    EXPECT_EQ(fs::status(player.dir).permissions() & fs::perms::all, fs::perms::owner_all);

    // A later start keeps what the player changed.
    std::string mine = player.read("korvane.config") + "# mine\n";
    // The added line lasts only if the second start does not copy the shipped file again and the
    // save at exit keeps lines that are no settings.
    std::ofstream(player.dir / "korvane.config", std::ios::trunc) << mine;
    // With this batch the game ends by itself, so the second run waits for the exit without
    // calling `terminate()`.
    std::ofstream(player.dir / "auto", std::ios::trunc) << "quit\n";
    GameHarness again("installed-again");
    again.setProgram((stage_ / exeInTree).string(), {}, "/");
    again.setEnv("HOME=" + home.string());
    again.unsetEnv("XDG_DATA_HOME");
    ASSERT_TRUE(again.start());
    EXPECT_EQ(again.waitExit(60), 0);
    EXPECT_EQ(player.read("korvane.config"), mine);
    EXPECT_EQ(player.read("auto"), "quit\n");
    EXPECT_NE(player.read("log.txt").find("Normal Shutdown\n"), std::string::npos);
}

// A home folder whose path has letters beyond ASCII and blanks: the player's
// folder is made there, its files are read and written, and a batch whose
// name has such letters runs.
TEST_F(StagedInstall, AHomeWithLettersBeyondAsciiAndBlanksWorks) {
    const fs::path home = top_ / "dom \xc5\x81ukasza \xce\xa9\xce\xbc";
    fs::create_directory(home);
    const PlayerFolder player{home / ".local/share/korvane"};
    {
        GameHarness g("installed-letters");
        g.setProgram((stage_ / exeInTree).string(), {}, "/");
        g.setEnv("HOME=" + home.string());
        g.unsetEnv("XDG_DATA_HOME");
        ASSERT_TRUE(g.start());
        ASSERT_TRUE(g.waitForWindow(60)) << g.readFile("stderr.txt");
        ASSERT_TRUE(waitUntil([&] { return player.has("korvane.config"); }));
        g.terminate();
        EXPECT_EQ(g.waitExit(60), 0);
    }
    std::ofstream(player.dir / "auto", std::ios::trunc) << "batch partia \xc4\x87ma \xc5\xbc\n";
    std::ofstream(player.dir / "partia \xc4\x87ma \xc5\xbc")
        << "time -l -t z pliku \xc4\x87ma\nquit\n";
    GameHarness again("installed-letters-again");
    again.setProgram((stage_ / exeInTree).string(), {}, "/");
    again.setEnv("HOME=" + home.string());
    again.unsetEnv("XDG_DATA_HOME");
    ASSERT_TRUE(again.start());
    EXPECT_EQ(again.waitExit(60), 0) << again.readFile("stderr.txt");
    const std::string log = player.read("log.txt");
    EXPECT_NE(log.find(" z pliku \xc4\x87ma\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Normal Shutdown\n"), std::string::npos) << log;
    EXPECT_TRUE(player.has("top.dat"));
}

TEST_F(StagedInstall, MovedTreeRunsWhereItLiesWithXdgDataHome) {
    const fs::path moved = top_ / "elsewhere";
    // From here on `stage_` names nothing; shipped files have to be read through `moved`. The
    // executable must find its share folder from where it lies now, not from the /usr it was
    // installed for.
    fs::rename(stage_, moved);
    const fs::path xdg = top_ / "xdg", home = top_ / "home";
    const PlayerFolder player{xdg / "korvane"};
    // The folder is there already, with only `auto` in it, so this shows that files are filled in
    // one by one and not just when the whole folder is new.
    fs::create_directories(player.dir);
    fs::create_directory(home);
    // The player's own auto stays; the missing configuration is filled in.
    std::ofstream(player.dir / "auto") << "quit\n";
    GameHarness g("installed-moved");
    g.setProgram((moved / exeInTree).string(), {}, "/");
    g.setEnv("HOME=" + home.string());
    g.setEnv("XDG_DATA_HOME=" + xdg.string());
    ASSERT_TRUE(g.start());
    EXPECT_EQ(g.waitExit(60), 0) << g.readFile("stderr.txt");
    EXPECT_EQ(player.read("auto"), "quit\n");
    EXPECT_EQ(player.read("korvane.config"), fileText(moved / share / "korvane.config"));
    EXPECT_NE(player.read("log.txt").find("Normal Shutdown\n"), std::string::npos)
        << player.read("log.txt");
    EXPECT_TRUE(player.has("top.dat"));
    EXPECT_FALSE(fs::exists(home / ".local")) << "XDG_DATA_HOME wins over HOME";
}

TEST_F(StagedInstall, ExecutableWithoutItsShareFolderEndsWithStatusOne) {
    // Only the executable, away from its tree: the textures cannot be found.
    const fs::path alone = top_ / "alone/games";
    fs::create_directories(alone);
    fs::copy_file(stage_ / exeInTree, alone / "korvane");
    const fs::path home = top_ / "home";
    fs::create_directory(home);
    GameHarness g("installed-alone");
    // Without the shipped configuration the defaults ask for full screen.
    g.setProgram((alone / "korvane").string(), {"--windowed"}, "/");
    g.setEnv("HOME=" + home.string());
    g.unsetEnv("XDG_DATA_HOME");
    ASSERT_TRUE(g.start());
    EXPECT_EQ(g.waitExit(60), 1);
    const std::string err = g.readFile("stderr.txt");
    // Written with the `..` left in, because the text is compared with the game's message
    // character by character: the path goes from alone/games up to alone/share, which does not
    // exist.
    const std::string missing = (alone / "../share/games/korvane/").string();
    // Both messages are wanted, so the copy that failed must not end the run before the textures
    // are tried.
    EXPECT_NE(err.find("cannot copy " + missing + "korvane.config"), std::string::npos) << err;
    EXPECT_NE(err.find("cannot load texture " + missing + "data/"), std::string::npos) << err;
}

TEST_F(StagedInstall, CopiedGameFolderKeepsEverythingBesideTheExecutable) {
    // A copy of the build's game folder is a game folder wherever it is started from.
    const fs::path game = top_ / "game", home = top_ / "home";
    fs::create_directories(game);
    fs::create_directory(home);
    fs::copy_file(fs::path(KORVANE_GAME_DIR) / "korvane", game / "korvane");
    // Here data/ lies right beside the executable, unlike in the installed tree, where it is under
    // the share folder. Without `recursive` the folders inside data/ would be left out.
    fs::copy(fs::path(KORVANE_GAME_DIR) / "data", game / "data", fs::copy_options::recursive);
    fs::copy_file(fs::path(KORVANE_SOURCE_DIR) / "config/korvane.config", game / "korvane.config");
    std::ofstream(game / "auto") << "quit\n";
    GameHarness g("game-folder-copy");
    g.setProgram((game / "korvane").string(), {}, "/");
    g.setEnv("HOME=" + home.string());
    g.unsetEnv("XDG_DATA_HOME");
    ASSERT_TRUE(g.start());
    EXPECT_EQ(g.waitExit(60), 0) << g.readFile("stderr.txt");
    EXPECT_NE(fileText(game / "log.txt").find("Normal Shutdown\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(game / "top.dat"));
    EXPECT_FALSE(fs::exists(home / ".local")) << "no player folder for a game folder";
}

// A home that holds a data/ folder of its own (~/data) is still only where the
// installed game was started from: the data comes from the share folder and
// nothing is written where it started.
TEST_F(StagedInstall, StartedFromAFolderHoldingDataItIsStillTheInstalledGame) {
    const fs::path home = top_ / "home";
    const PlayerFolder player{home / ".local/share/korvane"};
    fs::create_directories(home / "data");
    std::ofstream(home / "data" / "notes.txt") << "the player's own\n";
    fs::create_directories(player.dir);
    std::ofstream(player.dir / "auto") << "quit\n";
    // Only data/ is compared and not the whole home, because the player folder lies in the same
    // home and is meant to change.
    const auto homeBefore = snapshot(home / "data");
    GameHarness g("installed-home-data");
    g.setProgram((stage_ / exeInTree).string(), {}, home.string());
    g.setEnv("HOME=" + home.string());
    g.unsetEnv("XDG_DATA_HOME");
    ASSERT_TRUE(g.start());
    EXPECT_EQ(g.waitExit(60), 0) << g.readFile("stderr.txt");
    EXPECT_NE(player.read("log.txt").find("Normal Shutdown\n"), std::string::npos)
        << player.read("log.txt") << g.readFile("stderr.txt");
    EXPECT_EQ(player.read("korvane.config"), fileText(stage_ / share / "korvane.config"));
    EXPECT_EQ(snapshot(home / "data"), homeBefore);
    for (const char* name : {"log.txt", "top.dat", "korvane.config", "auto"})
        EXPECT_FALSE(fs::exists(home / name)) << name;
}

// The base directory rules ignore a variable that is empty or not an absolute
// path: the player's folder is then the one under HOME, and no file lands in
// the folder the game was started from, nor one named by the relative path.
TEST_F(StagedInstall, EmptyOrRelativeXdgFoldersAreIgnored) {
    struct Case {
        const char* name;
        std::vector<std::string> env;
    };
    const Case cases[] = {
        {"empty", {"XDG_DATA_HOME=", "XDG_CONFIG_HOME="}},
        {"relative",
         {"XDG_DATA_HOME=xdg/data", "XDG_CONFIG_HOME=xdg/config", "XDG_CACHE_HOME=xdg/cache"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own home and start folder, so files left by the first cannot make the
        // second pass.
        const fs::path home = top_ / c.name / "home", start = top_ / c.name / "start";
        const PlayerFolder player{home / ".local/share/korvane"};
        fs::create_directories(player.dir);
        fs::create_directories(start);
        std::ofstream(player.dir / "auto") << "quit\n";
        GameHarness g(std::string("installed-xdg-") + c.name);
        g.setProgram((stage_ / exeInTree).string(), {}, start.string());
        g.setEnv("HOME=" + home.string());
        for (const std::string& e : c.env)
            g.setEnv(e);
        ASSERT_TRUE(g.start());
        EXPECT_EQ(g.waitExit(60), 0) << g.readFile("stderr.txt");
        EXPECT_NE(player.read("log.txt").find("Normal Shutdown\n"), std::string::npos)
            << g.readFile("stderr.txt");
        EXPECT_TRUE(player.has("top.dat"));
        // A relative value such as xdg/data could be taken from the start folder, the player's
        // folder or the home; this check and the two below cover the three.
        EXPECT_TRUE(fs::is_empty(start)) << "nothing in the folder it started from";
        EXPECT_FALSE(fs::exists(player.dir / "xdg")) << "nor under a relative path";
        EXPECT_FALSE(fs::exists(home / "xdg"));
    }
}

// The player folder under XDG_DATA_HOME is taken only when every part of
// the way to it passes the player-file rules: not another user's link, not
// a link into another user's folder, not under a folder anyone may write
// into unless it is sticky. A refused one is not written at all (the game
// says why and keeps to the folder it was started in, as without a home);
// as root, and as an ordinary user (nobody, with daemon for the other user,
// when the tests run as root).
namespace {

// A part every Debian machine has (a second user such as daemon): a skip for
// want of it is a failure under CI.
bool underCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

} // namespace

enum class XdgWay { theirLink, myLinkToTheirs, openOnTheWay, stickyOnTheWay };

class PlayerFolderWay : public StagedInstall,
                        public testing::WithParamInterface<std::tuple<XdgWay, bool>> {};

TEST_P(PlayerFolderWay, IsUsedOnlyWhenEveryPartPasses) {
    const XdgWay way = std::get<0>(GetParam());
    const bool asRoot = std::get<1>(GetParam());
    const bool root = geteuid() == 0;
    const bool needsOther = way == XdgWay::theirLink || way == XdgWay::myLinkToTheirs;
    uid_t me = geteuid(), other = (uid_t)-1;
    gid_t myGroup = getegid(), otherGroup = (gid_t)-1;
    GameHarness g("installed-way");
    if (asRoot) {
        if (!root) GTEST_SKIP() << "the tests do not run as root";
        other = 65534;
        otherGroup = 65534;
    } else if (root) {
        const passwd* daemon = getpwnam("daemon");
        const char* lacking = daemon == nullptr        ? "no user daemon for another user"
                              : !g.runAs(65534, 65534) ? "cannot run the game as nobody"
                                                       : nullptr;
        if (lacking != nullptr) {
            if (underCi()) FAIL() << lacking;
            GTEST_SKIP() << lacking;
        }
        me = 65534;
        myGroup = 65534;
        other = daemon->pw_uid;
        otherGroup = daemon->pw_gid;
        // The staged tree must be in reach of that user.
        ASSERT_EQ(chmod(top_.c_str(), 0755), 0);
    }
    if (needsOther && other == (uid_t)-1)
        GTEST_SKIP() << "only root can make another user's links and folders";
    auto give = [&](const fs::path& p, uid_t uid, gid_t gid) {
        if (root) {
            ASSERT_EQ(lchown(p.c_str(), uid, gid), 0) << p;
        }
    };
    const fs::path xdg = top_ / "xdg", theirs = top_ / "theirs";
    fs::create_directory(xdg);
    give(xdg, me, myGroup);
    if (needsOther) {
        // Theirs, and open to anyone: only the rules keep an ordinary player out.
        fs::create_directory(theirs);
        std::ofstream(theirs / "precious") << "theirs\n";
        give(theirs / "precious", other, otherGroup);
        give(theirs, other, otherGroup);
        ASSERT_EQ(chmod(theirs.c_str(), 0777), 0);
    }
    switch (way) {
    case XdgWay::theirLink:
        fs::create_directory_symlink(theirs, xdg / "korvane");
        give(xdg / "korvane", other, otherGroup);
        break;
    case XdgWay::myLinkToTheirs:
        fs::create_directory_symlink(theirs, xdg / "korvane");
        give(xdg / "korvane", me, myGroup);
        break;
    case XdgWay::openOnTheWay:
        ASSERT_EQ(chmod(xdg.c_str(), 0777), 0);
        break;
    case XdgWay::stickyOnTheWay:
        ASSERT_EQ(chmod(xdg.c_str(), 01777), 0);
        break;
    }
    if (HasFatalFailure()) return;
    const bool used = way == XdgWay::stickyOnTheWay;
    // Either way the game ends by itself: the batch of the folder it keeps to.
    const PlayerFolder player{xdg / "korvane"};
    if (used) {
        fs::create_directory(player.dir);
        give(player.dir, me, myGroup);
        std::ofstream(player.dir / "auto") << "quit\n";
        give(player.dir / "auto", me, myGroup);
    }
    g.writeFile("auto", "quit\n");
    give(g.dir() / "auto", me, myGroup);
    const auto theirsBefore = needsOther ? snapshot(theirs) : decltype(snapshot(theirs)){};
    struct stat xdgBefore {};
    ASSERT_EQ(stat(xdg.c_str(), &xdgBefore), 0);

    g.setProgram((stage_ / exeInTree).string(), {}, g.dir().string());
    g.setEnv("HOME=" + (top_ / "nohome").string());
    g.setEnv("XDG_DATA_HOME=" + xdg.string());
    ASSERT_TRUE(g.start());
    EXPECT_EQ(g.waitExit(60), 0) << g.readFile("stderr.txt");
    const std::string err = g.readFile("stderr.txt");
    if (used) {
        EXPECT_NE(player.read("log.txt").find("Normal Shutdown\n"), std::string::npos) << err;
        EXPECT_EQ(err.find("not using"), std::string::npos) << err;
        EXPECT_FALSE(g.fileExists("log.txt"));
        return;
    }
    std::string why;
    if (way == XdgWay::theirLink) why = "it is a link of another user's";
    if (way == XdgWay::myLinkToTheirs) why = theirs.string() + " is a folder of another user's";
    if (way == XdgWay::openOnTheWay) why = xdg.string() + " is a folder other users can write into";
    EXPECT_NE(err.find("korvane: not using " + (xdg / "korvane").string() +
                       "/ for the player's files: " + why + "\n"),
              std::string::npos)
        << err;
    EXPECT_NE(g.log().find("Normal Shutdown\n"), std::string::npos)
        << "the game keeps to the folder it was started in\n"
        << err;
    if (needsOther) {
        EXPECT_EQ(snapshot(theirs), theirsBefore) << "nothing written into their folder";
        EXPECT_EQ(fileText(theirs / "precious"), "theirs\n");
        EXPECT_TRUE(fs::is_symlink(xdg / "korvane"));
    } else {
        EXPECT_TRUE(fs::is_empty(xdg)) << "nothing made in a folder anyone may write into";
        struct stat xdgAfter {};
        ASSERT_EQ(stat(xdg.c_str(), &xdgAfter), 0);
        EXPECT_EQ(xdgAfter.st_mtim.tv_nsec, xdgBefore.st_mtim.tv_nsec);
        EXPECT_EQ(xdgAfter.st_mtim.tv_sec, xdgBefore.st_mtim.tv_sec);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PlayerFolderWay,
    testing::Combine(testing::Values(XdgWay::theirLink, XdgWay::myLinkToTheirs,
                                     XdgWay::openOnTheWay, XdgWay::stickyOnTheWay),
                     testing::Bool()),
    [](const testing::TestParamInfo<PlayerFolderWay::ParamType>& info) {
        const XdgWay w = std::get<0>(info.param);
        const std::string name = w == XdgWay::theirLink        ? "another_users_link"
                                 : w == XdgWay::myLinkToTheirs ? "own_link_into_their_folder"
                                 : w == XdgWay::openOnTheWay   ? "writable_by_all_on_the_way"
                                                               : "sticky_on_the_way";
        return name + (std::get<1>(info.param) ? "_as_root" : "_as_an_ordinary_user");
    });

// The built game started from another folder, even one with data/ in it,
// keeps to the folder its executable lies in.
TEST(GameFolder, BuiltGameKeepsToItsOwnFolderWhereverItStarts) {
    const fs::path elsewhere = makeTempDir("elsewhere");
    fs::create_directory(elsewhere / "data");
    // A decoy: if the game read this batch in place of its own, no `quit` would come and the wait
    // for the exit would fail.
    std::ofstream(elsewhere / "auto") << "this is not the game's auto\n";
    GameHarness g("own-folder");
    g.writeFile("auto", "quit\n");
    g.setProgram("", {}, elsewhere.string());
    ASSERT_TRUE(g.start());
    EXPECT_EQ(g.waitExit(60), 0) << g.readFile("stderr.txt");
    EXPECT_NE(g.log().find("Normal Shutdown\n"), std::string::npos) << g.readFile("stderr.txt");
    EXPECT_TRUE(g.fileExists("top.dat"));
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(elsewhere))
        left.insert(e.path().filename().string());
    // The folder must hold the two things put there and nothing more, so a log or score table
    // written to the working directory shows up by name.
    EXPECT_EQ(left, (std::set<std::string>{"auto", "data"}));
    removeTree(elsewhere);
}

// cmake --install --strip leaves no symbols and no compiler notes in .comment,
// as a distribution's stripping does, and the game still answers.
TEST(StrippedInstall, DropsTheSymbolsAndTheCommentSection) {
    // Comes before the installation, so a skipped test leaves no folder behind.
    if (!have("readelf")) GTEST_SKIP() << "readelf not found (binutils)";
    const fs::path stage = makeTempDir("install-strip");
    std::string out;
    ASSERT_EQ(sh("DESTDIR=" + quote(stage.string()) + " " + quote(KORVANE_CMAKE_COMMAND) +
                     " --install " + quote(KORVANE_BINARY_DIR) + " --prefix /usr --strip",
                 &out),
              0)
        << out;
    const std::string exe = quote((stage / exeInTree).string());
    std::string sections;
    // `-S` lists the section headers and `-W` keeps each on one line. The names looked for below
    // are the compiler notes and the full symbol table.
    ASSERT_EQ(sh("readelf -S -W " + exe, &sections), 0) << sections;
    EXPECT_EQ(sections.find(".comment"), std::string::npos) << sections;
    EXPECT_EQ(sections.find(".symtab"), std::string::npos) << sections;
    std::string version;
    EXPECT_EQ(sh(exe + " --version", &version), 0);
    // The executable is run straight from the stage, without the harness. As `sh` joins stdout and
    // stderr, the exact comparison also rules out a warning printed beside the version.
    EXPECT_EQ(version, "Korvane " KORVANE_VERSION "\n");
    removeTree(stage);
}
