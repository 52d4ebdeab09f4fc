#pragma once
#include "support/Image.h"

#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// The pages of the menus, told apart by their pixels (see onPage).
enum class MenuPage {
    main,
    difficulty,
    options,
    restartQuestion, // after a change that needs a restart
    scores,
    nameEntry,
    paused,
    exitQuestion, // "Exit to main menu will lost current game, OK?"
    menuHelp,
    gameHelp,
    controls,
    sound,
    display,
    credits,
    congratulations, // the last level cleared
};
const char* pageName(MenuPage page);

// Runs the real `korvane` in a temporary game folder on its own Xvfb. The
// game takes the folder its executable lies in as its game folder, so the
// folder gets the built executable (a hard link, or a copy), a link to the
// built data/ folder, the shipped korvane.config (windowed 1024x768) and an
// empty auto unless the test writes its own. The game runs with this folder
// as its working directory too, unless setProgram names another. Input goes through xdotool to the
// focused game window; screenshots are read straight from the X server.
//
// Waiting: a sanitized game on a software renderer may run only a few frames
// a second on a busy machine, so a step never sleeps for a guessed time. It
// waits for what it needs to see, with a generous deadline:
//
//   ASSERT_TRUE(g.start());
//   ASSERT_TRUE(g.waitForWindow());         // mapped, focused, size known
//   ASSERT_TRUE(g.waitForMenu());           // any menu page on screen
//   ASSERT_TRUE(g.closeConsole());          // the console starts open
//   g.key("Return");
//   ASSERT_TRUE(g.waitForPage(MenuPage::difficulty)); // where the key leads
//   ASSERT_TRUE(g.waitForScreen([&](const Image& im) { return ...; }));
//   ASSERT_TRUE(g.waitForLog(" marker\n")); // after "time -l -t marker"
//
// Every wait returns false when its deadline passes (or the game ends first),
// so wrap it in ASSERT_TRUE. The screen waits can hand back the screenshot
// that satisfied them (or the last one taken, on a timeout) through `last`.
// A fixed sleep belongs only where the test measures time itself (a recording,
// a held trigger); say so where it stands. Where the game should hold a
// picture for a while, let its start-up batch do it ("delay 2", then
// "time -l -t marker") and wait for the marker in the log.
//
// With KORVANE_INSTALLED_GAME set (to /usr/games/korvane, say) the harness runs
// that installed game instead, as a player would: its data where it was
// installed, and the folder is the player's folder in a fresh HOME
// ($HOME/.local/share/korvane/), with the installed korvane.config and an
// empty auto in it. A test can ask installed() and leave out what only the
// build tree has.
class GameHarness {
public:
    using ScreenTest = std::function<bool(const Image&)>;

    explicit GameHarness(const std::string& name);
    ~GameHarness(); // kills a game still running, stops Xvfb, keeps the folder on failure

    // The installed game of KORVANE_INSTALLED_GAME, or "" for the built one.
    static std::string installedGame();
    static bool installed() { return !installedGame().empty(); }

    const std::filesystem::path& dir() const { return dir_; }
    void writeFile(const std::string& name, const std::string& content) const;
    std::string readFile(const std::string& name) const; // "" when missing
    bool fileExists(const std::string& name) const;
    void removeFile(const std::string& name) const;
    // Replaces data/ by a copy of the built one, so a test may remove or break
    // files (a failure for an installed game, whose data is the system's).
    void copyData();

    // Extra environment for the game (NAME=value). ALSOFT_CONF defaults to a
    // config that uses OpenAL Soft's null backend; override it to record.
    void setEnv(const std::string& nameValue);
    // Removes a variable from the game's environment (DISPLAY included).
    void unsetEnv(const std::string& name);
    // Runs another executable (an installed copy) instead of the one in the
    // harness folder ("" keeps that one), with arguments, in workDir instead
    // of the harness folder when given.
    // stdout.txt and stderr.txt stay in the harness folder.
    void setProgram(const std::string& exe, const std::vector<std::string>& args = {},
                    const std::string& workDir = "");

    // Runs the game under another user (set before start): the folder becomes
    // theirs so the game can write its log and scores there, data/ becomes a
    // copy (the build may lie where that user cannot reach), and the child
    // gives up root before it starts the game. False when that cannot be done
    // (not root, or the folder cannot be handed over).
    bool runAs(uid_t uid, gid_t gid);

    // The private X server's screen (before start; 1280 x 1024 unless set).
    void setScreen(int width, int height);
    // A window manager (openbox) on the private X server, started with it:
    // the game's window then gets a frame, can be maximised, and so on.
    // False when there is no openbox to run.
    bool useWindowManager();
    static bool windowManagerAvailable();

    bool start();
    bool running();
    pid_t pid() const { return pid_; }
    // Waits for the process to end; returns its exit status, or -1 on timeout
    // (the process is then killed), or 128+signal when it died of a signal.
    int waitExit(double seconds = 30);
    void terminate() const; // SIGTERM
    void closeWindow() const; // the window manager's close request
    // Asks the window manager to make the game window full screen, as its
    // own key or menu would (_NET_WM_STATE_FULLSCREEN).
    bool requestFullScreen() const;

    // ---- waiting -----------------------------------------------------------
    // The game window is mapped and has the input focus; its place and size
    // are known from then on.
    bool waitForWindow(double seconds = 60);
    // Gives the game window the input focus and waits until the X server
    // reports it there. The key and mouse calls below do this first whenever
    // the focus has gone elsewhere.
    bool focus(double seconds = 10) const;
    // Until `test` holds for a screenshot.
    bool waitForScreen(const ScreenTest& test, double seconds = 30, Image* last = nullptr) const;
    // Until the console panel is fully open, or gone.
    bool waitForConsole(bool open, double seconds = 30, Image* last = nullptr) const;
    // Presses the console key and waits for the panel to open or to go. The
    // first open fades in for a second, and a close meanwhile waits for it.
    bool openConsole(double seconds = 30) const;
    bool closeConsole(double seconds = 30) const;
    // Until the menu background shows and, when given, `page` holds.
    bool waitForMenu(const ScreenTest& page = {}, double seconds = 30, Image* last = nullptr) const;
    // Until the given menu page shows, with the console closed.
    bool waitForPage(MenuPage page, double seconds = 30, Image* last = nullptr) const;
    // Until the game scene shows (no menu, the window lit).
    bool waitForGame(double seconds = 30, Image* last = nullptr) const;
    // Holds a key down until `test` holds, then lets it go: Escape and F1 act
    // while held, and a short press can come and go between two slow frames.
    bool holdUntil(const std::string& key, const ScreenTest& test, double seconds = 30,
                   Image* last = nullptr) const;
    // Until log.txt (or another file of the game folder) contains the text.
    bool waitForLog(const std::string& text, double seconds = 30) const;
    bool waitForFile(const std::string& name, const std::string& text, double seconds = 30) const;
    // Until `condition` holds, asking every `every` seconds.
    static bool waitUntil(const std::function<bool()>& condition, double seconds,
                          double every = 0.1);

    // ---- what the screen shows (screen coordinates; the window sits at
    // windowX(), windowY() and is windowWidth() x windowHeight()) ----------------
    bool consoleOpen(const Image& screen) const;   // the panel at full opacity
    bool consoleClosed(const Image& screen) const; // no panel at all
    bool menuShown(const Image& screen) const;     // the menu background
    bool gameShown(const Image& screen) const;     // no menu, the lower half lit
    // The menu page by the length of its blue title and the top of its first
    // item row, as the shipped 1024 x 768 window draws them.
    bool onPage(const Image& screen, MenuPage page) const;
    // The game window's size as the X server has it now (it may have changed
    // since waitForWindow).
    bool windowSize(int& width, int& height) const;
    // Reads the game window's place and size again (a window manager may
    // have moved or resized it since waitForWindow).
    bool refreshWindow();
    // Until the window's place and size have held for `still` seconds; then
    // they are the ones windowX() ... windowHeight() give.
    bool waitForWindowToRest(double still = 1.0, double seconds = 30);
    int windowX() const { return winX_; }
    int windowY() const { return winY_; }
    int windowWidth() const { return winW_; }
    int windowHeight() const { return winH_; }

    // ---- input: xdotool key names ("grave", "Return", "Escape", "Up") -----
    void key(const std::string& keys, int delayMs = 60) const;
    void keyDown(const std::string& key) const;
    void keyUp(const std::string& key) const;
    void type(const std::string& text, int delayMs = 40) const;
    void mouseDown() const;
    void mouseUp() const;
    // A click of button n: 1 left, 2 middle, 3 right, 4 wheel up, 5 wheel down
    // (X11's numbering).
    void click(int button) const;
    // Takes the input focus from the game window (to nobody) and waits until
    // the X server says it is gone. The next key or click gives it back.
    bool unfocus(double seconds = 10) const;
    void mouseMoveRelative(int dx, int dy) const;
    // Types a console command line and Return; the console must be open.
    void typeLine(const std::string& line) const;

    // The whole screen; saved as PNG (or PPM, by the name's ending) when a
    // path is given.
    Image screenshot(const std::string& saveAs = "") const;
    std::string display() const;
    std::string log() const { return readFile("log.txt"); }
    static void sleep(double seconds);

private:
    std::filesystem::path dir_;
    std::filesystem::path home_; // the fresh HOME of an installed game, else empty
    pid_t pid_ = -1;
    mutable int status_ = 0;
    mutable bool exited_ = false;
    std::vector<std::string> env_;
    std::vector<std::string> unset_;
    std::string exe_;
    std::vector<std::string> args_;
    std::string workDir_;
    uid_t uid_ = (uid_t)-1; // runAs
    gid_t gid_ = (gid_t)-1;
    void* xvfb_ = nullptr;
    int screenW_ = 1280, screenH_ = 1024;
    bool windowManager_ = false;
    pid_t wmPid_ = -1;
    mutable void* x_ = nullptr; // the harness's own connection to the game's X server
    unsigned long window_ = 0;
    int winX_ = 0, winY_ = 0, winW_ = 0, winH_ = 0;
    int run(const std::string& cmd) const;
    void* xDisplay() const;
    bool alive() const;
    bool hasFocus() const;
    void keepFocus() const;
    int consoleEdge() const;
};

// Content of the shipped configuration with the given keys replaced or added
// (key=value lines); used by tests to vary the start-up settings.
std::string configWith(const std::vector<std::pair<std::string, std::string>>& overrides);
