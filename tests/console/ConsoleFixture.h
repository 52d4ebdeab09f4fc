// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A fresh console and the globals its commands touch, in a private working
// directory so batch files are the test's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/Config.h"
#include "core/FrameTimer.h"
#include "core/Globals.h"
#include "core/Input.h"
#include "console/Console.h"
#include "game/Game.h"
#include "game/Player.h"
#include "render/Camera.h"
#include "render/FontSet.h"
#include "render/Hud.h"
#include "ui/Menu.h"
#include "sim/Ball.h"
#include "support/Files.h"

// A key the router handed to the console: its code, the character it typed
// (0 none) and its scan code.
inline void typeKey(uint32_t vk, uint32_t ch = 0, uint32_t scan = 0x10) {
    InputEvent e;
    e.kind = InputEvent::key;
    e.vk = vk;
    e.ch = ch;
    e.scan = scan;
    console.take(e);
}

class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        console.reset();
        quitRequested = 0;
        restartRequested = 0;
        draw = 1;
        input = 1;
        cmdq = 1;
        info = 1;
        live = 0;
        invisible = 0;
        evershot = 0;
        usemouse = 1;
        nopause = 0;
        floorChoice = -1;
        schedulePeriod = 0.0f;
        benchRunning = false;
        benchFrames = 0;
        ballGravity = Vec3(0.0f, -1.68f, 0.0f);
        player = Player();
        game.state = MENU;
        game.fadeRate = 1.0f;
        game.page = 0;
        savedLog_ = logFile;
        logFile = nullptr;
    }

    void TearDown() override {
        if (logFile != nullptr && logFile != savedLog_) fclose(logFile);
        logFile = savedLog_;
        cmdq = 1;
        draw = 1;
        input = 1;
        quitRequested = 0;
        restartRequested = 0;
        schedulePeriod = 0.0f;
        console.reset();
    }

    void writeFile(const std::string& name, const std::string& content) {
        std::ofstream out(dir_ / name, std::ios::binary);
        out << content;
    }

    // Scroll-back lines from the newest (index 0 = lines[1]) while not empty.
    static std::vector<std::string> recent(int n) {
        std::vector<std::string> out;
        for (int i = 1; i <= n && i < Console::lineCount; ++i)
            out.push_back(console.lines[i]);
        return out;
    }

    // Lines printed since the scroll-back's newest line was `marker`, oldest first.
    static std::vector<std::string> since(const std::string& marker) {
        std::vector<std::string> out;
        for (int i = 1; i < Console::lineCount; ++i) {
            if (marker == console.lines[i]) break;
            out.insert(out.begin(), console.lines[i]);
        }
        return out;
    }

    // Queued commands in the order they will run.
    static std::vector<std::string> pending() {
        std::vector<std::string> out;
        for (int i = console.queueRead; i != console.queueWrite;) {
            i = i >= console.queueLast ? 0 : i + 1;
            out.push_back(console.queue[i]);
        }
        return out;
    }

    // A log file the commands write to; read back with logText.
    void openTestLog() { logFile = tmpfile(); }
    std::string logText() const {
        std::string s;
        if (logFile == nullptr) return s;
        fflush(logFile);
        rewind(logFile);
        int c;
        while ((c = fgetc(logFile)) != EOF)
            s.push_back((char)c);
        return s;
    }

    WorkDir work_{"console"};
    const std::filesystem::path& dir_ = work_.path();
    FILE* savedLog_ = nullptr;
};
