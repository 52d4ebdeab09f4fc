#include "support/GameHarness.h"

#include "support/Xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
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

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

GameHarness::GameHarness(const std::string& name) {
    std::string tmpl = (fs::temp_directory_path() / ("korvane-" + name + "-XXXXXX")).string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = buf.data();
    fs::create_directory_symlink(fs::path(KORVANE_GAME_DIR) / "data", dir_ / "data");
    fs::copy_file(fs::path(KORVANE_SOURCE_DIR) / "config" / "korvane.config", dir_ / "korvane.config");
    writeFile("auto", "");
    writeFile("alsoft-null.conf", "[general]\ndrivers=null\n");
    env_.push_back("ALSOFT_CONF=" + (dir_ / "alsoft-null.conf").string());
}

GameHarness::~GameHarness() {
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
    delete static_cast<XvfbServer*>(xvfb_);
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    bool failed = info && info->result() && info->result()->Failed();
    if (failed) {
        std::fprintf(stderr, "game folder kept: %s\n", dir_.c_str());
        std::fprintf(stderr, "--- log.txt ---\n%s\n--- stderr ---\n%s\n", readFile("log.txt").c_str(),
                     readFile("stderr.txt").substr(0, 4000).c_str());
    } else {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

void GameHarness::writeFile(const std::string& name, const std::string& content) const {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string GameHarness::readFile(const std::string& name) const { return slurp(dir_ / name); }

bool GameHarness::fileExists(const std::string& name) const { return fs::exists(dir_ / name); }

void GameHarness::removeFile(const std::string& name) const {
    std::error_code ec;
    fs::remove(dir_ / name, ec);
}

void GameHarness::copyData() {
    fs::remove(dir_ / "data");
    fs::copy(fs::path(KORVANE_GAME_DIR) / "data", dir_ / "data", fs::copy_options::recursive);
}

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

bool GameHarness::runAs(uid_t uid, gid_t gid) {
    if (geteuid() != 0 || chown(dir_.c_str(), uid, gid) != 0) return false;
    uid_ = uid;
    gid_ = gid;
    return true;
}

bool GameHarness::start() {
    auto* server = new XvfbServer();
    if (!server->ok()) {
        delete server;
        return false;
    }
    xvfb_ = server;
    std::string display = server->display();
    std::string exe = exe_.empty() ? (fs::path(KORVANE_GAME_DIR) / "korvane").string() : exe_;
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
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        if (chdir(workDir.c_str()) != 0) _exit(126);
        if (out >= 0) dup2(out, 1);
        if (err >= 0) dup2(err, 2);
        if (in >= 0) dup2(in, 0);
        setenv("DISPLAY", display.c_str(), 1);
        for (const auto& e : env_) putenv(strdup(e.c_str()));
        for (const auto& name : unset_)
            unsetenv(name.c_str());
        if (uid_ != (uid_t)-1 &&
            (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0))
            _exit(126);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    for (char* a : argv)
        free(a);
    pid_ = pid;
    exited_ = false;
    return true;
}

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

int GameHarness::run(const std::string& cmd) const {
    std::string full = "DISPLAY=" + display() + " " + cmd + " >/dev/null 2>&1";
    return std::system(full.c_str());
}

bool GameHarness::waitForWindow(double seconds) {
    double end = now() + seconds;
    std::string idFile = (dir_ / ".window-id").string();
    while (now() < end) {
        if (!running()) return false;
        std::string cmd = "DISPLAY=" + display() + " xdotool search --onlyvisible --name 'Korvane 1.01' >" +
                          idFile + " 2>/dev/null";
        if (std::system(cmd.c_str()) == 0) {
            std::string id = slurp(idFile);
            id = id.substr(0, id.find('\n'));
            if (!id.empty()) {
                run("xdotool windowfocus --sync " + id);
                sleep(0.3);
                return true;
            }
        }
        sleep(0.1);
    }
    return false;
}

bool GameHarness::windowSize(int& width, int& height) const {
    width = height = 0;
    std::string id = readFile(".window-id");
    id = id.substr(0, id.find('\n'));
    if (id.empty()) return false;
    const std::string cmd = "DISPLAY=" + display() + " xdotool getwindowgeometry --shell " + id + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    char line[128];
    while (std::fgets(line, sizeof line, p)) {
        std::sscanf(line, "WIDTH=%d", &width);
        std::sscanf(line, "HEIGHT=%d", &height);
    }
    pclose(p);
    return width > 0 && height > 0;
}

bool GameHarness::waitForLog(const std::string& text, double seconds) const {
    double end = now() + seconds;
    while (now() < end) {
        if (readFile("log.txt").find(text) != std::string::npos) return true;
        sleep(0.1);
    }
    return readFile("log.txt").find(text) != std::string::npos;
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
    std::string id = slurp(dir_ / ".window-id");
    id = id.substr(0, id.find('\n'));
    if (id.empty()) return;
    Display* dpy = XOpenDisplay(display().c_str());
    if (!dpy) return;
    Window w = (Window)std::strtoul(id.c_str(), nullptr, 10);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XFlush(dpy);
    XCloseDisplay(dpy);
}

void GameHarness::key(const std::string& keys, int delayMs) const {
    run("xdotool key --delay " + std::to_string(delayMs) + " " + keys);
}

void GameHarness::keyDown(const std::string& k) const { run("xdotool keydown " + k); }

void GameHarness::keyUp(const std::string& k) const { run("xdotool keyup " + k); }

void GameHarness::type(const std::string& text, int delayMs) const {
    run("xdotool type --delay " + std::to_string(delayMs) + " -- " + shellQuote(text));
}

void GameHarness::typeLine(const std::string& line) const {
    type(line);
    key("Return");
}

void GameHarness::mouseDown() const { run("xdotool mousedown 1"); }

void GameHarness::mouseUp() const { run("xdotool mouseup 1"); }

void GameHarness::mouseMoveRelative(int dx, int dy) const {
    run("xdotool mousemove_relative -- " + std::to_string(dx) + " " + std::to_string(dy));
}

Image GameHarness::screenshot(const std::string& saveAs) const {
    std::string png = saveAs.empty() ? (dir_ / "shot.png").string() : saveAs;
    run("import -window root " + shellQuote(png));
    return Image::load(png);
}

void GameHarness::sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::string configWith(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::string base = slurp(fs::path(KORVANE_SOURCE_DIR) / "config" / "korvane.config");
    std::istringstream in(base);
    std::string line, out;
    std::vector<bool> used(overrides.size(), false);
    while (std::getline(in, line)) {
        bool replaced = false;
        for (size_t i = 0; i < overrides.size(); ++i) {
            const std::string& key = overrides[i].first;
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
