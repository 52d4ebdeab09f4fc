// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/MenuSettings.h"

#include "core/Config.h"
#include "core/Globals.h"
#include "game/Game.h"
#include "ui/Menu.h"

namespace {

// Serves in both directions for settings whose stored number is already the index of the choice,
// so the table never needs a null pointer for "no conversion".
int sameNumber(int v) {
    return v;
}
int depthChoice(int bits) {
    // The long long keeps the subtraction from overflowing at the smallest int. A depth between
    // the two choices rounds up: 24 gives 23 / 16 = 1.
    return (int)(((long long)bits - 1) / 16); // 16 -> "16", 32 -> "32"
}
int depthBits(int choice) {
    // Undoes depthChoice for 16 and 32 only; 24 bits would come back as 32. optionValue avoids
    // that trip for an untouched row.
    return (choice + 1) * 16;
}
int fullScreenChoice(int flag) {
    return flag & 1;
}
int sensitivityChoice(int pixels) {
    // Whole-number division, so values between the steps share a choice: 1200 / 500 is 2, giving
    // choice 1, which sensitivityPixels turns into 1000.
    return 3 - pixels / 500; // 1500 "Low", 1000 "Normal", 500 "High"
}
int sensitivityPixels(int choice) {
    return (3 - choice) * 500;
}

} // namespace

const OptionSetting optionSettings[optionSettingCount] = {
    {"colorbitdepth", OPT_COLOUR_DEPTH, &colourBits, depthChoice, depthBits},
    {"defVideoMode", OPT_RESOLUTION, &videoMode, sameNumber, sameNumber},
    {"texFilterQuality", OPT_TEXTURE_QUALITY, &texFilterQuality, sameNumber, sameNumber},
    {"mouseSensitivity", OPT_MOUSE_SENSITIVITY, &mouseSensitivity, sensitivityChoice,
     sensitivityPixels},
    {"fullScreen", OPT_FULLSCREEN, &fullScreen, fullScreenChoice, sameNumber},
    {"soundStat", OPT_SOUND, &soundStat, sameNumber, sameNumber},
    {"showfps", OPT_DRAW_FPS, &showfps, sameNumber, sameNumber},
    {"useVsync", OPT_VSYNC, &useVsync, sameNumber, sameNumber},
};

namespace menuSettings {

int sensitivityPercent(int pixels) {
    // The two units are reciprocal: 1000 pixels give 100 and 500 give 200. Zero or less returns 0
    // instead of dividing by it.
    return pixels > 0 ? (int)std::lround(100000.0 / pixels) : 0;
}
int sensitivityFromPercent(int percent) {
    return (int)std::lround(100000.0 / std::max(percent, 1));
}

void keepSetting(const char* key, int value, const char* after) {
    configFile.setOrAddInt(key, value, after);
    if (!configFile.isUnreadable()) configFile.save();
}

int textSizeChoice(int percent) {
    // Searching from the top finds the largest step not above the percentage, which relies on the
    // steps rising. Anything below the first step gets choice 0.
    for (int i = textSizeStepCount - 1; i >= 0; --i)
        if (percent >= textSizeSteps[i]) return i;
    return 0;
}

int fieldOfViewChoice(float degrees) {
    const int nearest =
        (int)std::lround((degrees - (float)minFieldOfView) / (float)fieldOfViewStep);
    return std::clamp(nearest, 0, fieldOfViewChoices - 1);
}

namespace {

// A Display setting is the player's at once: in the file, and on screen
// from the next frame.
void keepDisplaySetting(const char* key, int value) {
    keepSetting(key, value, "gfov");
    layoutWanted = true;
}

} // namespace

void textSizeChanged(int item) {
    const int choice = menuSystem.menus[PAGE_DISPLAY].items[item].currentChoice;
    if (choice < 0 || choice >= textSizeStepCount) return;
    textSize = textSizeSteps[choice];
    keepDisplaySetting("textSize", textSize);
}

void fieldOfViewChanged(int item) {
    const int choice = menuSystem.menus[PAGE_DISPLAY].items[item].currentChoice;
    if (choice < 0 || choice >= fieldOfViewChoices) return;
    const int degrees = minFieldOfView + choice * fieldOfViewStep;
    gfov = (float)degrees;
    keepDisplaySetting("gfov", degrees);
}

} // namespace menuSettings

int MenuSystem::optionValue(const OptionSetting& option) const {
    const int choice = menus[PAGE_OPTIONS].items[option.item].currentChoice;
    // An untouched row returns the number it started from, not its converted choice, so leaving
    // the page does not round a value that the list cannot express.
    if (choice == optionStartChoice_[option.item]) return optionStart_[option.item];
    return option.valueOf(choice);
}

void MenuSystem::applyOptions() {
    MenuItem* opt = menus[PAGE_OPTIONS].items.get();
    // Indexed by item number, so each item in the table must come before OPT_BACK.
    int value[OPT_BACK] = {};
    for (const OptionSetting& o : optionSettings) {
        value[o.item] = optionValue(o);
        // keepChosenMode may renumber the mode and move the row's currentChoice, so this must
        // happen before the loop below records the starting choices.
        if (o.item == OPT_RESOLUTION) value[o.item] = keepChosenMode(value[o.item]);
        configFile.setInt(o.key, value[o.item]);
    }
    // The next visit starts from what was written.
    for (const OptionSetting& o : optionSettings) {
        optionStart_[o.item] = value[o.item];
        optionStartChoice_[o.item] = opt[o.item].currentChoice;
    }

    // These three change in the running game now. The other settings keep their running values,
    // which the restart test below compares with the chosen ones.
    mouseSensitivity = value[OPT_MOUSE_SENSITIVITY];
    showfps = value[OPT_DRAW_FPS];
    useVsync = value[OPT_VSYNC];

    // Vertical sync is only set at start-up, so compare with what the program started with.
    const bool restart =
        value[OPT_COLOUR_DEPTH] != colourBits || value[OPT_RESOLUTION] != videoMode ||
        value[OPT_TEXTURE_QUALITY] != texFilterQuality || value[OPT_FULLSCREEN] != fullScreen ||
        value[OPT_SOUND] != soundStat || value[OPT_VSYNC] != runningVsync_;
    game.page = restart ? PAGE_RESTART : PAGE_MAIN;
}

void MenuSystem::syncOptionSensitivity() {
    if (menus[PAGE_OPTIONS].itemCount <= OPT_MOUSE_SENSITIVITY) return;
    for (const OptionSetting& o : optionSettings) {
        if (o.item != OPT_MOUSE_SENSITIVITY) continue;
        // The start value and start choice move together, so optionValue sees an untouched row and
        // applyOptions writes the exact sensitivity, such as 1200, not the 1000 its choice stands
        // for.
        optionStart_[o.item] = mouseSensitivity;
        optionStartChoice_[o.item] = menus[PAGE_OPTIONS].items[o.item].currentChoice =
            o.choiceOf(mouseSensitivity);
    }
}
