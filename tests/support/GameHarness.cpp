/*
 * Runs one game process for a test: the constructor lays out a private folder, start() brings up
 * the X server, an optional window manager and the game, and the destructor takes them down again.
 * Environment, program, user and screen size are taken up by start(), so they have to be set
 * before it. waitForWindow() then fills window_ and the winX_ to winH_ rectangle on which focusing
 * and the picture checks rest. Input goes out as xdotool commands, while focus, geometry and
 * pixels use the harness's own Xlib connection. The waits poll, and both running() and alive()
 * note the game's end in exited_.
 */
#include "support/GameHarness.h"

#include "render/Hud.h"
#include "support/Files.h"
#include "support/Xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace {

// Wraps a string in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Seconds on the steady clock, so setting the system time cannot stretch or cut a deadline. Only
// differences between two values mean anything.
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A window that goes away between two requests is no reason to end the test
// process, which is what Xlib's default handler does.
int ignoreXErrors(Display*, XErrorEvent*) {
    // The request that failed still tells its caller, as with the zero status of
    // XGetWindowAttributes that the methods below test.
    return 0;
}

// The console panel at full opacity: (0, 0, 0.4) on any background.
bool panelBlue(int r, int g, int b) {
    // 0.4 of 255 is 102, and the band allows 4 on either side of it.
    return r <= 4 && g <= 4 && b >= 98 && b <= 106;
}
// A trace of the panel, also while a level's fade darkens it.
bool panelTrace(int r, int g, int b) {
    // The range takes in all that panelBlue() accepts and goes down to 24, about a quarter of the
    // full 102.
    return r < 8 && g < 8 && b >= 24 && b < 115;
}
// Blue stays under 8 here and starts at 24 in panelTrace(), so no pixel counts as both.
bool nearBlack(int r, int g, int b) {
    return r < 8 && g < 8 && b < 8;
}

} // namespace

// An unset variable and an empty one give the same result, which installed() takes to mean the
// built game.
std::string GameHarness::installedGame() {
    const char* exe = std::getenv("KORVANE_INSTALLED_GAME");
    return exe ? exe : "";
}

// Makes files and notes environment entries only; processes wait for start(). Most file system
// calls here have no error_code and so throw, for example when the configuration is missing,
// instead of leaving a harness with half a folder to run in.
GameHarness::GameHarness(const std::string& name) {
    if (installed()) {
        // The player's folder in a fresh home, made the way the game makes it.
        home_ = makeTempDir(name);
        dir_ = home_ / ".local/share/korvane";
        fs::create_directories(dir_);
        // create_directories() leaves the modes to the umask, so each new level is set to 0700
        // explicitly.
        for (const fs::path& p : {home_ / ".local", home_ / ".local/share", dir_})
            fs::permissions(p, fs::perms::owner_all);
        const fs::path share =
            fs::path(installedGame()).parent_path() / KORVANE_SHARE_FROM_INSTALLED_EXE;
        fs::copy_file(share / "korvane.config", dir_ / "korvane.config");
        // copy_file() carries the source's mode over, and an installed file may be read-only; the
        // test and the game get a copy they can write.
        fs::permissions(dir_ / "korvane.config", fs::perms::owner_read | fs::perms::owner_write);
        writeFile("auto", "");
        // As after a first start whose auto the player emptied: both copies
        // noted as made, so the empty auto stays empty.
        writeFile(".shipped-copies", "korvane.config\nauto\n");
        writeFile("alsoft-null.conf", "[general]\ndrivers=null\n");
        env_.push_back("ALSOFT_CONF=" + (dir_ / "alsoft-null.conf").string());
        env_.push_back("HOME=" + home_.string());
        // Inherited from the tester's session, these would lead a program that follows the XDG
        // convention past the fresh HOME.
        unset_ = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"};
        return;
    }
    dir_ = makeTempDir(name);
    // The game's folder is the one its executable lies in, so each run gets
    // its own executable: a hard link where the file system allows one (no
    // copying of a large sanitized binary), a copy where it does not.
    const fs::path built = fs::path(KORVANE_GAME_DIR) / "korvane";
    std::error_code ec;
    // A refused link, as between two file systems, is an expected case and lands in ec; the copy
    // that follows it throws if it fails too.
    fs::create_hard_link(built, dir_ / "korvane", ec);
    if (ec) fs::copy_file(built, dir_ / "korvane");
    fs::create_directory_symlink(fs::path(KORVANE_GAME_DIR) / "data", dir_ / "data");
    fs::copy_file(fs::path(KORVANE_SOURCE_DIR) / "config" / "korvane.config", dir_ / "korvane.config");
    writeFile("auto", "");
    writeFile("alsoft-null.conf", "[general]\ndrivers=null\n");
    env_.push_back("ALSOFT_CONF=" + (dir_ / "alsoft-null.conf").string());
}

GameHarness::~GameHarness() {
    // Once exited_ is set the process has been reaped and its number may belong to another one, so
    // it must not be signalled. Waiting after the kill makes sure nothing writes to the folder any
    // more when it is read or removed below.
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
    // The connection closes while its server still runs, because Xlib by default ends the whole
    // process when it meets a broken connection, and ignoreXErrors() does not cover that case.
    if (x_) XCloseDisplay(static_cast<Display*>(x_));
    if (wmPid_ > 0) {
        kill(wmPid_, SIGTERM);
        waitpid(wmPid_, nullptr, 0);
    }
    // The header keeps this as a void pointer, so the cast is needed for the destructor to run.
    // The server goes last since the game, the connection and the window manager are its clients.
    delete static_cast<XvfbServer*>(xvfb_);
    // Null when no test is running, as in suite set-up; that counts as not failed, and the folder
    // is removed.
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    bool failed = info && info->result() && info->result()->Failed();
    if (failed) {
        std::fprintf(stderr, "game folder kept: %s\n", dir_.c_str());
        std::fprintf(stderr, "--- log.txt ---\n%s\n--- stderr ---\n%s\n", readFile("log.txt").c_str(),
                     readFile("stderr.txt").substr(0, 4000).c_str());
    } else {
        std::error_code ec;
        // For an installed game dir_ lies inside home_, so removing home_ takes both. The
        // error_code keeps a failed removal from throwing out of the destructor.
        fs::remove_all(home_.empty() ? dir_ : home_, ec);
    }
}

// The stream is flushed and closed on return, so a game started next reads the new content.
void GameHarness::writeFile(const std::string& name, const std::string& content) const {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string GameHarness::readFile(const std::string& name) const { return fileText(dir_ / name); }

bool GameHarness::fileExists(const std::string& name) const { return fs::exists(dir_ / name); }

void GameHarness::removeFile(const std::string& name) const {
    std::error_code ec;
    fs::remove(dir_ / name, ec);
}

void GameHarness::copyData() {
    if (installed()) {
        ADD_FAILURE() << "the installed game's data is the system's: nothing to replace";
        return;
    }
    // This removes the link itself and leaves the built data it points to alone. On a data/ that
    // is already a filled folder it would throw; runAs() therefore copies only while data/ is
    // still a link.
    fs::remove(dir_ / "data");
    fs::copy(fs::path(KORVANE_GAME_DIR) / "data", dir_ / "data", fs::copy_options::recursive);
}

// Later values replace earlier ones for the same name. The name also has to leave unset_, because
// start() applies unset_ after env_ and would drop the new value again. Comparing with the "="
// included keeps HOME from matching HOMEPAGE.
void GameHarness::setEnv(const std::string& nameValue) {
    std::string name = nameValue.substr(0, nameValue.find('='));
    std::erase(unset_, name);
    for (auto& e : env_)
        if (e.compare(0, name.size() + 1, name + "=") == 0) {
            e = nameValue;
            return;
        }
    env_.push_back(nameValue);
}

void GameHarness::unsetEnv(const std::string& name) {
    // Erasing moves the next entry into slot i, so the index steps back to look at that slot
    // again. At i = 0 the unsigned index wraps round and the loop's ++i brings it back to 0.
    for (size_t i = 0; i < env_.size(); ++i)
        if (env_[i].compare(0, name.size() + 1, name + "=") == 0)
            env_.erase(env_.begin() + long(i--));
    unset_.push_back(name);
}

void GameHarness::setProgram(const std::string& exe, const std::vector<std::string>& args,
                             const std::string& workDir) {
    exe_ = exe;
    args_ = args;
    workDir_ = workDir;
}

// The root test comes first, so for an ordinary user nothing is changed. A false from a later step
// can leave part of the files already handed over.
bool GameHarness::runAs(uid_t uid, gid_t gid) {
    if (geteuid() != 0 || chown(dir_.c_str(), uid, gid) != 0) return false;
    if (!home_.empty()) {
        // The whole home is theirs, as a player's is.
        std::error_code ec;
        // lchown() changes a link itself and not the file it points to, which may lie outside the
        // home.
        for (const auto& e : fs::recursive_directory_iterator(home_, ec))
            if (lchown(e.path().c_str(), uid, gid) != 0) return false;
        // The iterator lists what is inside home_ but not home_ itself, hence the extra call. ec
        // is set when the walk could not be made.
        if (ec || chown(home_.c_str(), uid, gid) != 0) return false;
    }
    // The other user may not reach the build at all (a clone in a home or a
    // mktemp folder of mode 0700): everything the game reads from it comes
    // into this folder, which that user can reach. The executable is in here
    // already; the leak check's suppressions follow it.
    if (fs::is_symlink(dir_ / "data")) copyData();
    const char* lsan = std::getenv("LSAN_OPTIONS");
    std::string options = lsan ? lsan : "";
    const std::string key = "suppressions=";
    const size_t at = options.find(key);
    if (at != std::string::npos) {
        // Options are separated by colons, and the last one ends with the string, where find()
        // gives npos and min() turns it into the size. In "a=1:suppressions=/x/l.supp:b=2" at is 4
        // and end is 26, so the path is the 9 characters from position 17.
        const size_t end = std::min(options.find(':', at), options.size());
        const fs::path from = options.substr(at + key.size(), end - at - key.size());
        std::error_code ec;
        fs::copy_file(from, dir_ / "lsan.supp", fs::copy_options::overwrite_existing, ec);
        // If the copy failed, LSAN_OPTIONS stays as inherited.
        if (!ec) {
            options.replace(at, end - at, key + (dir_ / "lsan.supp").string());
            setEnv("LSAN_OPTIONS=" + options);
        }
    }
    // Stored only after every step has worked, so after a false start() still runs the game as the
    // current user.
    uid_ = uid;
    gid_ = gid;
    return true;
}

void GameHarness::setScreen(int width, int height) {
    screenW_ = width;
    screenH_ = height;
}

bool GameHarness::windowManagerAvailable() {
    return std::system("command -v openbox >/dev/null 2>&1") == 0;
}

bool GameHarness::useWindowManager() {
    windowManager_ = windowManagerAvailable();
    return windowManager_;
}

// True means that the child was forked, not that the game came up: a child that fails before or in
// execv() ends with status 126 or 127, which waitExit() returns.
bool GameHarness::start() {
    auto* server = new XvfbServer(screenW_, screenH_);
    if (!server->ok()) {
        delete server;
        return false;
    }
    // Owned by the harness from here on, so the destructor also stops the server when a later step
    // returns false.
    xvfb_ = server;
    std::string display = server->display();
    if (windowManager_) {
        wmPid_ = fork();
        if (wmPid_ == 0) {
            int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            setenv("DISPLAY", display.c_str(), 1);
            execlp("openbox", "openbox", "--sm-disable", (char*)nullptr);
            // _exit() and not exit(): the child must not run the test process's exit handlers or
            // flush its copy of the output buffers.
            _exit(127);
        }
        // Managing once it owns the screen's window manager selection.
        const std::string check = "DISPLAY=" + display +
                                  " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null"
                                  " | grep -q 'window id'";
        if (!waitUntil([&] { return std::system(check.c_str()) == 0; }, 30, 0.1)) return false;
    }
    // A program given to setProgram() wins over the installed game, and that one over the
    // executable in the folder.
    std::string exe = !exe_.empty() ? exe_
                      : installed() ? installedGame()
                                    : (dir_ / "korvane").string();
    // execv() wants writable strings and a null pointer at the end. The list is built before the
    // fork; the child has its own copy of the memory, so the parent can free its strings
    // afterwards.
    std::vector<char*> argv;
    argv.push_back(strdup(exe.c_str()));
    for (const auto& a : args_)
        argv.push_back(strdup(a.c_str()));
    argv.push_back(nullptr);
    std::string outPath = (dir_ / "stdout.txt").string(), errPath = (dir_ / "stderr.txt").string();
    std::string workDir = workDir_.empty() ? dir_.string() : workDir_;
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // The files are opened before the child changes folder and user, so they are made with the
        // harness's own rights and the game only inherits them.
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        if (chdir(workDir.c_str()) != 0) _exit(126);
        if (out >= 0) dup2(out, 1);
        if (err >= 0) dup2(err, 2);
        if (in >= 0) dup2(in, 0);
        setenv("DISPLAY", display.c_str(), 1);
        // putenv() keeps the pointer it is given, so each entry needs a copy that outlives the
        // loop. DISPLAY is set first, then env_, then unset_, which lets a test replace DISPLAY or
        // take it away.
        for (const auto& e : env_) putenv(strdup(e.c_str()));
        for (const auto& name : unset_)
            unsetenv(name.c_str());
        // The groups go before the user, because after setuid() the process no longer has the
        // right to change them. A uid_ of -1 means that runAs() did not succeed or was not called.
        if (uid_ != (uid_t)-1 &&
            (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0))
            _exit(126);
        // execv() does not search PATH, and a relative exe is looked up from workDir, since
        // chdir() has already happened.
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    for (char* a : argv)
        free(a);
    pid_ = pid;
    exited_ = false;
    return true;
}

// waitpid() with WNOHANG gives 0 while the game runs and its pid once, when it has ended. That one
// call reaps it, so status_ is kept for waitExit() and exited_ stops a second wait.
bool GameHarness::running() {
    if (pid_ <= 0 || exited_) return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        exited_ = true;
        return false;
    }
    return true;
}

std::string GameHarness::display() const {
    return xvfb_ ? static_cast<XvfbServer*>(xvfb_)->display() : std::string();
}

// The command goes to the shell as it stands, so callers must quote free text. The result is the
// wait status from system(), 0 for success.
int GameHarness::run(const std::string& cmd) const {
    std::string full = "DISPLAY=" + display() + " " + cmd + " >/dev/null 2>&1";
    return std::system(full.c_str());
}

// Opened on first use and then kept. Before start() the result is null, and after a failed open
// the next call tries again. The error handler is set for the whole process, not for this
// connection alone.
void* GameHarness::xDisplay() const {
    if (!x_ && xvfb_) {
        XSetErrorHandler(ignoreXErrors);
        x_ = XOpenDisplay(display().c_str());
    }
    return x_;
}

// The const form of running(), for the waits that are const themselves; it may still reap the game
// and so writes the mutable fields.
bool GameHarness::alive() const {
    if (pid_ <= 0 || exited_) return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    return !exited_;
}

bool GameHarness::waitForWindow(double seconds) {
    const double end = now() + seconds;
    const std::string idFile = (dir_ / ".window-id").string();
    const std::string search = "DISPLAY=" + display() +
                               " xdotool search --onlyvisible --name 'Korvane " KORVANE_VERSION
                               "' >" +
                               shellQuote(idFile) + " 2>/dev/null";
    // Cleared so that a repeated call looks for the window afresh.
    window_ = 0;
    while (now() < end && window_ == 0) {
        if (!running()) return false;
        // system() hands back only a status, so the id travels through a file. strtoul() stops at
        // the first line end and takes the first window listed; an empty file gives 0 and the
        // search goes on.
        if (std::system(search.c_str()) == 0)
            window_ = std::strtoul(fileText(idFile).c_str(), nullptr, 10);
        if (window_ == 0) sleep(0.1);
    }
    auto* dpy = static_cast<Display*>(xDisplay());
    if (window_ == 0 || !dpy) return false;
    XWindowAttributes a{};
    Window child = 0;
    // The position in the attributes is relative to the parent, which is the frame under a window
    // manager. Translating the corner (0, 0) to the root gives the screen position that
    // screenshots need.
    if (!XGetWindowAttributes(dpy, window_, &a) ||
        !XTranslateCoordinates(dpy, window_, DefaultRootWindow(dpy), 0, 0, &winX_, &winY_, &child))
        return false;
    winW_ = a.width;
    winH_ = a.height;
    // Focusing gets the time left, but at least a second: a window found after 59.8 of 60 seconds
    // has 1 second and not 0.2.
    return focus(std::max(1.0, end - now()));
}

bool GameHarness::requestFullScreen() const {
    auto* dpy = static_cast<Display*>(xDisplay());
    if (!dpy || window_ == 0) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window_;
    e.xclient.message_type = XInternAtom(dpy, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1; // add
    e.xclient.data.l[1] = (long)XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
    e.xclient.data.l[3] = 1; // from an application
    // The request goes to the root window with the substructure masks, where a window manager
    // listens. The result says only that it was sent; whether the size changed has to be seen
    // through waitForWindowToRest() or windowSize().
    const Status sent = XSendEvent(dpy, DefaultRootWindow(dpy), False,
                                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(dpy, False);
    return sent != 0;
}

bool GameHarness::refreshWindow() {
    auto* dpy = static_cast<Display*>(xDisplay());
    if (window_ == 0 || !dpy) return false;
    XWindowAttributes a{};
    Window child = 0;
    if (!XGetWindowAttributes(dpy, window_, &a) ||
        !XTranslateCoordinates(dpy, window_, DefaultRootWindow(dpy), 0, 0, &winX_, &winY_, &child))
        return false;
    winW_ = a.width;
    winH_ = a.height;
    return true;
}

bool GameHarness::waitForWindowToRest(double still, double seconds) {
    const double end = now() + seconds;
    // No real width is -1, so the first reading always counts as a change and starts the clock.
    // With still at 1.0, a window that last moved 0.4 seconds in is at rest after about 1.4.
    int x = -1, y = -1, w = -1, h = -1;
    double since = now();
    while (now() < end && alive()) {
        if (!refreshWindow()) return false;
        if (winX_ != x || winY_ != y || winW_ != w || winH_ != h) {
            x = winX_;
            y = winY_;
            w = winW_;
            h = winH_;
            since = now();
        } else if (now() - since >= still) {
            return true;
        }
        sleep(0.1);
    }
    return false;
}

bool GameHarness::hasFocus() const {
    auto* dpy = static_cast<Display*>(xDisplay());
    if (!dpy || window_ == 0) return false;
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(dpy, &focused, &revert);
    return focused == window_;
}

bool GameHarness::focus(double seconds) const {
    auto* dpy = static_cast<Display*>(xDisplay());
    if (!dpy || window_ == 0) return false;
    const double end = now() + seconds;
    while (alive()) {
        if (hasFocus()) return true;
        if (now() >= end) break;
        // Asked again on every round, because a window manager may move the focus elsewhere, and
        // the server refuses it for a window that is not viewable yet; ignoreXErrors() lets that
        // pass.
        XSetInputFocus(dpy, window_, RevertToParent, CurrentTime);
        XSync(dpy, False);
        sleep(0.05);
    }
    return hasFocus();
}

// A failure is only printed and the input is still sent, so the test sees it in whatever it waits
// for next.
void GameHarness::keepFocus() const {
    if (window_ != 0 && !hasFocus() && !focus())
        std::fprintf(stderr, "the game window did not take the input focus\n");
}

bool GameHarness::waitUntil(const std::function<bool()>& condition, double seconds, double every) {
    const double end = now() + seconds;
    while (now() < end) {
        if (condition()) return true;
        sleep(every);
    }
    // Asked once more after the deadline, so a condition that came true during the last sleep
    // counts, and so does one with a wait of 0 seconds.
    return condition();
}

bool GameHarness::waitForScreen(const ScreenTest& test, double seconds, Image* last) const {
    Image im;
    bool ended = false;
    auto shown = [&] {
        im = screenshot();
        ended = !alive();
        return test(im);
    };
    // The end of the game stops the polling at once, and the second test of ended then turns the
    // result false, even if the last picture passed.
    const bool held = waitUntil([&] { return shown() || ended; }, seconds) && !ended;
    if (!held && !im.empty()) {
        // Kept with the game folder of a failed test.
        static int timeouts = 0;
        // The counter is shared by the whole process, so no two screenshots get the same name.
        const std::string path =
            (dir_ / ("timed-out-" + std::to_string(++timeouts) + ".png")).string();
        im.save(path);
        std::fprintf(stderr, "a screen wait timed out after %.0f s; its last screenshot: %s\n",
                     seconds, path.c_str());
    }
    if (last) *last = std::move(im);
    return held;
}

// Taken from the game's own HudLayout for the current window size, so winW_ and winH_ must be
// known. The two console checks stop 4 rows above this edge.
int GameHarness::consoleEdge() const {
    HudLayout l;
    l.layout((float)winW_, (float)winH_);
    return (int)l.consolePos.y;
}

bool GameHarness::consoleOpen(const Image& im) const {
    const int h = consoleEdge() - 4;
    if (winW_ <= 0 || h <= 0) return false;
    // More than half must be plain panel, which leaves room for text on it: with 1024 columns and
    // h = 300 that is over 153600 of 307200 pixels.
    return im.count(winX_, winY_, winW_, h, panelBlue) > winW_ * h / 2;
}

bool GameHarness::consoleClosed(const Image& im) const {
    const int h = consoleEdge() - 4;
    // Not the opposite of consoleOpen(): a panel that is half faded is neither open nor closed. In
    // an area of 1024 by 300, fewer than 6144 pixels may show a trace of it.
    if (winW_ <= 0 || h <= 0 || im.empty()) return false;
    // Under a fade that is nearly black the panel cannot be told apart.
    return im.count(winX_, winY_, winW_, h, panelTrace) < winW_ * h / 50 &&
           im.count(winX_, winY_, winW_, h, nearBlack) < winW_ * h / 2;
}

bool GameHarness::menuShown(const Image& im) const {
    // The background on the right, where no menu text goes: white across the
    // middle, grey towards the bottom edge.
    if (winW_ <= 0 || im.width < winX_ + winW_ || im.height < winY_ + winH_) return false;
    // Both samples are 4 by 4 and lie just inside the right edge. In a window 768 high they cover
    // rows 382 to 385 and 762 to 765, counted from its top.
    const int x = winX_ + winW_ - 8;
    const Rgb mid = im.mean(x, winY_ + winH_ / 2 - 2, 4, 4);
    const Rgb bottom = im.mean(x, winY_ + winH_ - 6, 4, 4);
    auto grey = [](Rgb c) {
        return c.r > 80 && c.r < 115 && c.g > 80 && c.g < 115 && c.b > 80 && c.b < 115;
    };
    return grey(bottom) && mid.r > 230 && mid.g > 230 && mid.b > 230;
}

bool GameHarness::gameShown(const Image& im) const {
    if (winW_ <= 0 || im.width < winX_ + winW_ || im.height < winY_ + winH_ || menuShown(im))
        return false;
    const int top = winY_ + winH_ / 2, h = winH_ / 2;
    auto dark = [](int r, int g, int b) { return r < 12 && g < 12 && b < 12; };
    // menuShown() has to be ruled out above, since the light menu background would pass this count
    // too. At 1024 by 768 fewer than 196608 of the lower 393216 pixels may be dark.
    return im.count(winX_, top, winW_, h, dark) < winW_ * h / 2;
}

namespace {

// Both measures count from the window's corner, not the screen's, as onPage() adds winX_ and
// winY_.
struct PageLook {
    MenuPage page;
    const char* name;
    int titleEnd; // the rightmost column of the blue title
    int firstRow; // the top of the first row of item text; -1: any
};

// Some titles end within onPage()'s tolerance of 3 columns of each other, and only the first row
// tells them apart: the helps at 193 and 194 have rows 516 and 636. The score table has no row to
// test, so its title must stay more than 3 away from the others; name entry at 299 is 4 away.
const PageLook pageLooks[] = {
    {MenuPage::main, "main menu", 215, 277},
    {MenuPage::difficulty, "difficulty", 360, 277},
    {MenuPage::options, "options", 237, 90},
    {MenuPage::restartQuestion, "restart question", 499, 337},
    {MenuPage::scores, "score table", 295, -1},
    {MenuPage::nameEntry, "name entry", 299, 336},
    {MenuPage::paused, "paused", 234, 336},
    {MenuPage::exitQuestion, "exit question", 716, 337},
    {MenuPage::menuHelp, "menu help", 193, 516},
    {MenuPage::gameHelp, "game help", 194, 636},
    {MenuPage::controls, "controls", 163, 133},
    {MenuPage::sound, "sound", 130, 336},
    {MenuPage::display, "display", 147, 337},
    {MenuPage::credits, "credits", 144, 396},
    {MenuPage::congratulations, "congratulations", 303, 396},
};

// A page without an entry falls back to the main menu's, so each new MenuPage needs its own line
// in the table.
const PageLook& lookOf(MenuPage page) {
    for (const PageLook& l : pageLooks)
        if (l.page == page) return l;
    return pageLooks[0];
}

// The lower limit of 170 keeps the console panel, at about 102, from passing as a title.
bool titleBlue(int r, int g, int b) {
    return b > 170 && r < 70 && g < 70;
}
// Item text, highlighted (red) or not (dark red).
bool itemRed(int r, int g, int b) {
    return r > 90 && g < 60 && b < 60;
}

} // namespace

const char* pageName(MenuPage page) {
    return lookOf(page).name;
}

bool GameHarness::onPage(const Image& im, MenuPage page) const {
    if (!menuShown(im) || !consoleClosed(im)) return false;
    const PageLook& look = lookOf(page);
    int titleEnd = -1;
    // Looks from the right edge inwards, so the first column with title blue in rows 40 to 89 is
    // the title's end. The main menu's 215 accepts 212 to 218; with no title the value stays -1
    // and matches no page.
    for (int x = winW_ - 1; x >= 0 && titleEnd < 0; --x)
        if (im.count(winX_ + x, winY_ + 40, 1, 50, titleBlue) > 0) titleEnd = x;
    if (std::abs(titleEnd - look.titleEnd) > 3) return false;
    if (look.firstRow < 0) return true;
    int firstRow = -1;
    // At least 3 red pixels in a row are needed, so a stray one is not taken for text. With no
    // such row the value stays -1, too far from any expected row to pass.
    for (int y = 75; y < winH_ - 20 && firstRow < 0; ++y)
        if (im.count(winX_, winY_ + y, winW_, 1, itemRed) >= 3) firstRow = y;
    return std::abs(firstRow - look.firstRow) <= 6;
}

bool GameHarness::waitForPage(MenuPage page, double seconds, Image* last) const {
    return waitForScreen([&](const Image& im) { return onPage(im, page); }, seconds, last);
}

bool GameHarness::waitForConsole(bool open, double seconds, Image* last) const {
    return waitForScreen(
        [&](const Image& im) { return open ? consoleOpen(im) : consoleClosed(im); }, seconds, last);
}

// Opening and closing press the same key, so this expects a closed console and closeConsole() an
// open one.
bool GameHarness::openConsole(double seconds) const {
    key("grave");
    return waitForConsole(true, seconds);
}

bool GameHarness::closeConsole(double seconds) const {
    key("grave");
    return waitForConsole(false, seconds);
}

bool GameHarness::waitForMenu(const ScreenTest& page, double seconds, Image* last) const {
    return waitForScreen([&](const Image& im) { return menuShown(im) && (!page || page(im)); },
                         seconds, last);
}

bool GameHarness::waitForGame(double seconds, Image* last) const {
    return waitForScreen([&](const Image& im) { return gameShown(im); }, seconds, last);
}

bool GameHarness::holdUntil(const std::string& k, const ScreenTest& test, double seconds,
                            Image* last) const {
    keyDown(k);
    const bool shown = waitForScreen(test, seconds, last);
    // Released after a timeout as well, or the key would stay down for the steps that follow.
    keyUp(k);
    return shown;
}

bool GameHarness::waitForFile(const std::string& name, const std::string& text,
                              double seconds) const {
    auto found = [&] { return readFile(name).find(text) != std::string::npos; };
    // A game that has ended writes no more.
    waitUntil([&] { return found() || !alive(); }, seconds);
    // The file is read again because the wait also ends when the game does; text written just
    // before that still counts.
    return found();
}

// Leaves winW_ and winH_ alone, so the picture checks go on using the old rectangle until
// refreshWindow().
bool GameHarness::windowSize(int& width, int& height) const {
    width = height = 0;
    auto* dpy = static_cast<Display*>(xDisplay());
    if (!dpy || window_ == 0) return false;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy, window_, &a)) return false;
    width = a.width;
    height = a.height;
    return width > 0 && height > 0;
}

bool GameHarness::waitForLog(const std::string& text, double seconds) const {
    return waitForFile("log.txt", text, seconds);
}

int GameHarness::waitExit(double seconds) {
    double end = now() + seconds;
    while (now() < end) {
        if (!running()) break;
        sleep(0.05);
    }
    if (!exited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
        exited_ = true;
        return -1;
    }
    // An exit status of 3 comes back as 3, and an end by SIGTERM, signal 15, as 143.
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
    return -1;
}

void GameHarness::terminate() const {
    if (pid_ > 0 && !exited_) kill(pid_, SIGTERM);
}

void GameHarness::closeWindow() const {
    // What a window manager does when the close button is pressed: a
    // WM_DELETE_WINDOW client message.
    auto* dpy = static_cast<Display*>(xDisplay());
    if (!dpy || window_ == 0) return;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window_;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty mask the event goes to the client that created the window, the game itself,
    // and not to the root as for full screen.
    XSendEvent(dpy, window_, False, NoEventMask, &ev);
    // Without a flush the event could sit in Xlib's buffer until some later call.
    XFlush(dpy);
}

// The names go to the shell unquoted, so several separated by spaces are pressed one after the
// other.
void GameHarness::key(const std::string& keys, int delayMs) const {
    keepFocus();
    run("xdotool key --delay " + std::to_string(delayMs) + " " + keys);
}

void GameHarness::keyDown(const std::string& k) const {
    keepFocus();
    run("xdotool keydown " + k);
}

// No focus step here: the release goes out at once and does not wait for focus(), which can take
// 10 seconds.
void GameHarness::keyUp(const std::string& k) const { run("xdotool keyup " + k); }

void GameHarness::type(const std::string& text, int delayMs) const {
    keepFocus();
    // xdotool reads the text in the locale's encoding: UTF-8 always, whatever
    // the test's own locale is (without one it refuses every letter past ASCII).
    run("LC_ALL=C.UTF-8 xdotool type --delay " + std::to_string(delayMs) + " -- " +
        shellQuote(text));
}

void GameHarness::typeLine(const std::string& line) const {
    type(line);
    key("Return");
}

void GameHarness::mouseDown() const {
    keepFocus();
    run("xdotool mousedown 1");
}

void GameHarness::mouseUp() const { run("xdotool mouseup 1"); }

void GameHarness::click(int button) const {
    keepFocus();
    run("xdotool click " + std::to_string(button));
}

bool GameHarness::unfocus(double seconds) const {
    auto* dpy = static_cast<Display*>(xDisplay());
    if (!dpy) return false;
    XSetInputFocus(dpy, None, RevertToNone, CurrentTime);
    XSync(dpy, False);
    return waitUntil([&] { return !hasFocus(); }, seconds, 0.05);
}

// Here "--" lets negative offsets through as numbers.
void GameHarness::mouseMoveRelative(int dx, int dy) const {
    run("xdotool mousemove_relative -- " + std::to_string(dx) + " " + std::to_string(dy));
}

// An empty image stands for every failure, so the checks on it simply do not hold and a wait tries
// again.
Image GameHarness::screenshot(const std::string& saveAs) const {
    Image img;
    auto* dpy = static_cast<Display*>(xDisplay());
    if (!dpy) return img;
    const Window root = DefaultRootWindow(dpy);
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy, root, &a)) return img;
    XImage* xi =
        XGetImage(dpy, root, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    if (!xi) return img;
    img.width = xi->width;
    img.height = xi->height;
    img.rgb.resize((size_t)img.width * img.height * 3);
    // Counts the zero bits below a channel's mask: 0xff0000 gives 16, so the pixel 0x336699 has
    // red 0x33. The test for a mask of 0 keeps the loop from running for ever.
    auto shiftOf = [](unsigned long mask) {
        int s = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++s;
        }
        return s;
    };
    const int rs = shiftOf(xi->red_mask), gs = shiftOf(xi->green_mask), bs = shiftOf(xi->blue_mask);
    // The common layout is read straight from memory, which saves a call to XGetPixel() for each
    // of the 1310720 pixels of a 1280 by 1024 screen.
    const bool plain32 = xi->bits_per_pixel == 32 && xi->byte_order == LSBFirst;
    uint8_t* out = img.rgb.data();
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            unsigned long p;
            if (plain32) {
                // Rows start at multiples of bytes_per_line, which may include padding beyond the
                // pixels.
                const auto* d = (const uint8_t*)xi->data + (size_t)y * xi->bytes_per_line + x * 4;
                p = d[0] | (unsigned long)d[1] << 8 | (unsigned long)d[2] << 16 |
                    (unsigned long)d[3] << 24;
            } else {
                p = XGetPixel(xi, x, y);
            }
            *out++ = (uint8_t)((p & xi->red_mask) >> rs);
            *out++ = (uint8_t)((p & xi->green_mask) >> gs);
            *out++ = (uint8_t)((p & xi->blue_mask) >> bs);
        }
    XDestroyImage(xi);
    if (!saveAs.empty()) img.save(saveAs);
    return img;
}

void GameHarness::sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::string configWith(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::string base = fileText(fs::path(KORVANE_SOURCE_DIR) / "config" / "korvane.config");
    std::istringstream in(base);
    std::string line, out;
    std::vector<bool> used(overrides.size(), false);
    while (std::getline(in, line)) {
        bool replaced = false;
        for (size_t i = 0; i < overrides.size(); ++i) {
            const std::string& key = overrides[i].first;
            // The character after the key must be "=" or a space, so the key "vol" leaves a line
            // "volume=3" alone. The first matching override takes the line; a second one for the
            // same key stays unused and is added at the end.
            if (line.compare(0, key.size(), key) == 0 && line.size() > key.size() &&
                (line[key.size()] == '=' || line[key.size()] == ' ')) {
                out += key + "=" + overrides[i].second + "\n";
                used[i] = replaced = true;
                break;
            }
        }
        if (!replaced) out += line + "\n";
    }
    for (size_t i = 0; i < overrides.size(); ++i)
        if (!used[i]) out += overrides[i].first + "=" + overrides[i].second + "\n";
    return out;
}
