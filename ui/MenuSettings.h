// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The settings the menu pages write: the options page's keys, and the steps
// and conversions of the Controls, Sound and Display pages' rows.
#include <algorithm>
#include <cmath>

#include "core/VideoModes.h"

// One setting of the options page: the key written on leaving the page, its
// item, the running setting it starts from, and how a value and the item's
// choice stand for each other.
struct OptionSetting {
    const char* key;
    int item;
    int* setting;
    int (*choiceOf)(int value);
    int (*valueOf)(int choice);
};
constexpr int optionSettingCount = 8;
// In the order the keys are written.
extern const OptionSetting optionSettings[optionSettingCount];

// Shared by the menus' own files.
namespace menuSettings {

// The steps of the fine settings: first value, step, how many.
struct Steps {
    int first, step, count;
    int valueOf(int choice) const { return first + step * choice; }
    int choiceOf(int value) const {
        // In doubles: a settings file may hold any int.
        const int c = (int)std::lround(((double)value - first) / step);
        return std::clamp(c, 0, count - 1);
    }
};
constexpr Steps sensitivitySteps{10, 5, 99}; // per cent of 1000 pixels a radian
constexpr Steps lookSpeedSteps{30, 30, 24};  // degrees a second
constexpr Steps volumeSteps{0, 5, 21};

// Mouse sensitivity as players know it: 100 is the game's normal 1000
// pixels a radian, 200 twice as fast.
int sensitivityPercent(int pixels);
int sensitivityFromPercent(int percent);

// Writes one setting into the settings file at once. A file that could not
// be read is never written (the run keeps the value; the exit says so once).
// A key the file lacks goes after the last line beginning with `after`.
void keepSetting(const char* key, int value, const char* after = nullptr);

// The Display page's rows: the text size step of a percentage, the field of
// view's steps, and what a changed choice does.
int textSizeChoice(int percent);
constexpr int fieldOfViewStep = 5;
constexpr int fieldOfViewChoices = (maxFieldOfView - minFieldOfView) / fieldOfViewStep + 1;
int fieldOfViewChoice(float degrees);
void textSizeChanged(int item);
void fieldOfViewChanged(int item);

} // namespace menuSettings
