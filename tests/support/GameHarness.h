#pragma once
#include "support/Image.h"

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

// Runs the real `korvane` in a temporary working directory on its own Xvfb.
// The directory gets a link to the built data/ folder, the shipped
// korvane.config (windowed 1024x768) and an empty auto unless the test writes
// its own. Input goes through xdotool, screenshots through ImageMagick.
class GameHarness {
public:
    explicit GameHarness(const std::string& name);
    ~GameHarness(); // kills a game still running, stops Xvfb, keeps the folder on failure

    const std::filesystem::path& dir() const { return dir_; }
    void writeFile(const std::string& name, const std::string& content) const;
    std::string readFile(const std::string& name) const; // "" when missing
    bool fileExists(const std::string& name) const;
    void removeFile(const std::string& name) const;
    // Replaces data/ by a copy of the built one, so a test may remove or break files.
    void copyData();

    // Extra environment for the game (NAME=value). ALSOFT_CONF defaults to a
    // config that uses OpenAL Soft's null backend; override it to record.
    void setEnv(const std::string& nameValue);
    // Removes a variable from the game's environment (DISPLAY included).
    void unsetEnv(const std::string& name);
    // Runs another executable (an installed copy) instead of the built one,
    // with arguments, in workDir instead of the harness folder when given.
    // stdout.txt and stderr.txt stay in the harness folder.
    void setProgram(const std::string& exe, const std::vector<std::string>& args = {},
                    const std::string& workDir = "");

    // Runs the game under another user (set before start): the folder becomes
    // theirs so the game can write its log and scores there, and the child
    // gives up root before it starts the game. False when that cannot be done
    // (not root, or the folder cannot be handed over).
    bool runAs(uid_t uid, gid_t gid);

    bool start();
    bool running();
    pid_t pid() const { return pid_; }
    // Waits for the game window to be mapped; gives it focus and the pointer.
    bool waitForWindow(double seconds = 30);
    // Size of the game window as the X server has it (after waitForWindow).
    bool windowSize(int& width, int& height) const;
    // Waits until log.txt contains the text.
    bool waitForLog(const std::string& text, double seconds = 30) const;
    // Waits for the process to end; returns its exit status, or -1 on timeout
    // (the process is then killed), or 128+signal when it died of a signal.
    int waitExit(double seconds = 30);
    void terminate() const; // SIGTERM
    void closeWindow() const; // the window manager's close request

    // xdotool: key names as xdotool spells them ("grave", "Return", "Escape", "Up").
    void key(const std::string& keys, int delayMs = 60) const;
    void keyDown(const std::string& key) const;
    void keyUp(const std::string& key) const;
    void type(const std::string& text, int delayMs = 40) const;
    void mouseDown() const;
    void mouseUp() const;
    void mouseMoveRelative(int dx, int dy) const;
    // Runs a console command line by typing it: opens nothing, just types + Return.
    void typeLine(const std::string& line) const;

    Image screenshot(const std::string& saveAs = "") const;
    std::string display() const;
    std::string log() const { return readFile("log.txt"); }
    static void sleep(double seconds);

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool exited_ = false;
    std::vector<std::string> env_;
    std::vector<std::string> unset_;
    std::string exe_;
    std::vector<std::string> args_;
    std::string workDir_;
    uid_t uid_ = (uid_t)-1; // runAs
    gid_t gid_ = (gid_t)-1;
    void* xvfb_ = nullptr;
    int run(const std::string& cmd) const;
};

// Content of the shipped configuration with the given keys replaced or added
// (key=value lines); used by tests to vary the start-up settings.
std::string configWith(const std::vector<std::pair<std::string, std::string>>& overrides);
