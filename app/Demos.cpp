#include "app/Demos.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "app/App.h"
#include "app/Window.h"
#include "audio/SoundSystem.h"
#include "console/Console.h"
#include "core/Config.h"
#include "core/FrameTimer.h"
#include "core/GameClock.h"
#include "core/Globals.h"
#include "core/Input.h"
#include "core/OutputFile.h"
#include "core/PlayInput.h"
#include "core/SafeSave.h"
#include "core/Utf8.h"
#include "core/platform/Platform.h"
#include "game/Demo.h"
#include "game/Game.h"
#include "game/Player.h"
#include "render/Camera.h"
#include "sim/Ball.h"
#include "ui/Menu.h"

namespace {

// The view before a playback, given back after it.
int cameraOnBall = 0;
int cameraBallIndex = 0;

// Seconds of the playback's waits that the player cut short.
double paceSkipped = 0.0;

// The command line's timedemo. The file of frame times is named from where
// the game was started: start-up may enter the player's folder.
const char* timedemoName = nullptr;
std::string timedemoCsvPath;
const char* timedemoCsv = nullptr;
int exitStatus = 0;

void sayDemoLine(const char* line) {
    // Also said between commands (a recording that ends with the game): what
    // the player is typing stays on the input line.
    char typed[Console::lineBytes];
    std::memcpy(typed, console.lines[0], sizeof typed);
    // A line longer than the console's breaks at its last blank that fits.
    const char* rest = line;
    char part[Console::lineBytes];
    while (utf8Length(rest) > (size_t)console.lineWidth) {
        const int whole = (int)utf8Prefix(rest, (size_t)console.lineWidth);
        int cut = whole;
        while (cut > 0 && rest[cut] != ' ')
            --cut;
        if (cut == 0) cut = whole;
        std::snprintf(part, sizeof part, "%.*s", cut, rest);
        console.print(part);
        rest += cut;
        while (*rest == ' ')
            ++rest;
    }
    console.print(rest);
    std::memcpy(console.lines[0], typed, sizeof typed);
    logLine("%s\n", line);
}

void quietSounds() {
    soundSystem.stopFootsteps();
    soundSystem.stopStallLoop();
}

void playbackBegins() {
    // Seen from the player's eyes, or the ball the camera rode when recording.
    cameraOnBall = camera.attachedToBall;
    cameraBallIndex = camera.ballIndex;
    paceSkipped = 0.0;
    const int hidden = ballList.hiddenSlot;
    if (hidden >= 0 && hidden < ballList.count && ballList.items)
        camera.attachToBall(ballList.items[hidden], hidden);
    else
        camera.attachToPlayer(player, 0);
    quietSounds();
    if (game.stallActive) soundSystem.playStallLoop();
    platform::setPointerCaptured(false);
    // Every frame as fast as it goes.
    if (demos.timed() && setupSwapControl()) platform::setSwapInterval(0);
}

bool writeFrameTimes(const char* path, std::string& why) {
    std::string text = "frame,ms\n";
    const std::vector<float>& times = demos.frameTimes();
    text.reserve(text.size() + times.size() * 16);
    char row[48];
    for (size_t i = 0; i < times.size(); ++i) {
        std::snprintf(row, sizeof row, "%zu,%.3f\n", i + 1, (double)times[i] * 1000.0);
        text += row;
    }
    return writeOutputFile(path, text.data(), text.size(), why);
}

void playbackEnds(bool completed) {
    if (cameraOnBall && ballList.items && cameraBallIndex >= 0 &&
        cameraBallIndex < BallList::capacity)
        camera.attachToBall(ballList.items[cameraBallIndex], cameraBallIndex);
    else
        camera.attachToPlayer(player, cameraBallIndex);
    quietSounds();
    if (game.stallActive) soundSystem.playStallLoop();
    if (demos.timed() && useVsync != 0 && setupSwapControl()) platform::setSwapInterval(1);

    if (timedemoName == nullptr) return;
    // The command line's run ends with it.
    exitStatus = completed ? 0 : 1;
    if (completed) {
        std::printf("%s\n", demos.lastReport().c_str());
        std::fflush(stdout);
        if (!demos.lastMatched()) std::fprintf(stderr, "%s\n", demos.lastSaid());
        std::string why;
        if (timedemoCsv != nullptr && !writeFrameTimes(timedemoCsv, why)) {
            std::fprintf(stderr, "korvane: cannot write %s: %s\n", timedemoCsv, why.c_str());
            exitStatus = 1;
        }
    } else {
        std::fprintf(stderr, "%s\n", demos.lastReport().c_str());
    }
    quitRequested = 1;
}

} // namespace

void beginDemoFrame() {
    bool taken = false;
    if (demos.playing()) {
        // The player's own input of the frame is taken and set aside (keys
        // bound to console lines and the screenshot still work); its pause,
        // Escape, stops the demo.
        takePlayInput();
        taken = true;
        if (playInput.pressed(ACTION_PAUSE)) {
            demos.stopPlayback();
            playInput.presses[ACTION_PAUSE] = 0;
        }
    }
    if (const DemoFrame* frame = demos.frameToPlay()) {
        lapFrame(frame->step);
        playInput = frame->input;
        return;
    }
    lapFrame();
    if (!taken) takePlayInput();
    demos.noteInput(frameTimer.delta(), playInput);
}

void demoConsoleStep() {
    if (const DemoFrame* frame = demos.frameToPlay()) {
        const uint8_t* at = frame->lines;
        char line[demoLineBytes + 1];
        for (int i = 0; i < frame->lineCount; ++i) {
            at = demoLine(at, line);
            console.runRecorded(line);
        }
        return;
    }
    demos.noteConsoleOpen(console.closed != 1);
}

void endDemoFrame() {
    demos.endFrame();
}

bool demoConsoleOpen(bool liveConsoleOpen) {
    if (const DemoFrame* frame = demos.frameToPlay()) return frame->consoleOpen;
    return liveConsoleOpen;
}

bool demoHoldsPages() {
    return demos.playing();
}

void demoMenuItem() {
    if (const DemoFrame* frame = demos.frameToPlay())
        menuSystem.selectedItem = frame->menuItem;
    else
        demos.noteMenuItem(menuSystem.selectedItem);
}

bool demoFrameDue() {
    double wait = demos.secondsUntilDue() - paceSkipped;
    if (wait < -0.25) {
        // Far behind: the pace starts again from here, as the demo's own does.
        paceSkipped = std::max(0.0, paceSkipped + wait + 0.25);
        wait = -0.25;
    }
    if (wait <= 0.0) return true;
    // A recorded step may be long (a recording that was suspended): the
    // player's input of the wait acts at once. Escape stops the demo; a key
    // for the console cuts the wait short, and the frames after it keep their
    // pace from there.
    takePlayInput();
    if (playInput.pressed(ACTION_PAUSE)) {
        playInput.presses[ACTION_PAUSE] = 0;
        demos.stopPlayback();
        return true;
    }
    if (console.keyWaiting()) {
        paceSkipped += wait;
        return true;
    }
    // Short naps: the window's events are still taken between them.
    const double nap = std::min(wait, 0.002);
    std::this_thread::sleep_for(std::chrono::duration<double>(nap));
    return false;
}

void connectDemos() {
    demos.hooks.say = sayDemoLine;
    demos.hooks.lineRecorded = Console::recordedLine;
    demos.hooks.playbackBegins = playbackBegins;
    demos.hooks.playbackEnds = playbackEnds;
}

void requestTimedemo(const char* name, const char* csvPath) {
    timedemoName = name;
    timedemoCsv = nullptr;
    if (csvPath == nullptr) return;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(csvPath, error);
    timedemoCsvPath = error ? std::string(csvPath) : absolute.string();
    timedemoCsv = timedemoCsvPath.c_str();
}

bool timedemoRequested() {
    return timedemoName != nullptr;
}

bool startTimedemo() {
    if (!demos.play(timedemoName, true)) {
        std::fprintf(stderr, "%s\n", demos.lastSaid());
        exitStatus = 1;
        return false;
    }
    demos.startPending();
    return true;
}

int demoExitStatus() {
    return exitStatus;
}
