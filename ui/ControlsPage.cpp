// SPDX-License-Identifier: GPL-2.0-or-later
// The Controls page: a row per action showing its keys, the wait for a new
// key, and the rows of the mouse, pad and focus settings.
#include <string>

#include "core/Actions.h"
#include "core/Bindings.h"
#include "core/Config.h"
#include "core/Input.h"
#include "game/Game.h"
#include "ui/Menu.h"

using namespace menuSettings;

// The keys are copied out before any is unbound, so the loop never walks a list that is changing
// under it. The page's lines are not touched here: controlsStep sees the new serial and rewrites
// them.
void MenuSystem::clearAction(int action) {
    int keys[KEY_COUNT];
    const int n = bindings.keysOf(action, keys, KEY_COUNT);
    for (int i = 0; i < n; ++i)
        bindings.unbind(keys[i]);
}

void MenuSystem::refreshControlLines() {
    Menu& page = menus[PAGE_CONTROLS];
    // A page not yet built has too few rows to index by action.
    if (page.itemCount < ACTION_COUNT) return;
    for (int a = 0; a < ACTION_COUNT; ++a) {
        std::string line = actionName(a);
        line += ": ";
        if (a == waitingItem_) {
            line += "press a key or button (Escape: cancel)";
        } else {
            // Escape and the console key do their jobs whatever is bound.
            bool first = true;
            auto add = [&](const char* name) {
                if (!first) line += ", ";
                line += name;
                first = false;
            };
            // The fixed keys go in before the bound ones, so these two rows never read "none",
            // even with nothing bound.
            if (a == ACTION_PAUSE) add("Escape");
            if (a == ACTION_CONSOLE) add("`");
            int keys[4];
            const int n = bindings.keysOf(a, keys, 4);
            for (int i = 0; i < n; ++i)
                add(keyName(keys[i]));
            if (first) line += "none";
        }
        page.itemTexts[size_t(a)] = line;
    }
    // controlsStep compares this with the current serial to tell whether the lines are stale.
    controlsSerial_ = bindings.serial();
}

void MenuSystem::showControls() {
    Menu& page = menus[PAGE_CONTROLS];
    if (page.itemCount == CTL_ITEM_COUNT) {
        MenuItem* ctl = page.items.get();
        const int percent = sensitivityPercent(mouseSensitivity);
        // A percentage of zero or less matches no step, so no choice is shown.
        ctl[CTL_MOUSE_SENSITIVITY].currentChoice =
            percent > 0 ? sensitivitySteps.choiceOf(percent) : -1;
        ctl[CTL_MOUSE_INVERT].currentChoice = mouseInvert == 1;
        ctl[CTL_PAD_LOOK_SPEED].currentChoice = lookSpeedSteps.choiceOf(padLookSpeed);
        ctl[CTL_PAD_INVERT].currentChoice = padInvert == 1;
        ctl[CTL_PAD_RUMBLE].currentChoice = padRumble != 0;
        ctl[CTL_FOCUS_PAUSE].currentChoice = focusPause != 0;
    }
    // An unfinished wait from an earlier visit ends here, or the feed would go on capturing for a
    // row that no longer waits.
    if (waitingItem_ >= 0) inputFeed.cancelCapture();
    waitingItem_ = -1;
    refreshControlLines();
    game.page = PAGE_CONTROLS;
}

void MenuSystem::beginWait(int item) {
    // Rows below ACTION_COUNT have the same number as their action; the others cannot wait for a
    // key.
    if (item < 0 || item >= ACTION_COUNT) return;
    waitingItem_ = item;
    inputFeed.beginCapture();
    refreshControlLines();
}

void MenuSystem::bindFromPage(int action, int key) {
    if (action < 0 || action >= ACTION_COUNT || key <= KEY_NONE || key >= KEY_COUNT) return;
    // Without this return, pressing one of an action's two keyboard keys again would unbind both
    // below and bind back just that one.
    if (bindings.actionOf(key) == action) return;
    int keys[KEY_COUNT];
    const int n = bindings.keysOf(action, keys, KEY_COUNT);
    int sameKind = 0;
    for (int i = 0; i < n; ++i)
        sameKind += isPadKey(keys[i]) == isPadKey(key);
    // With two keyboard keys and one pad key bound, a new keyboard key finds sameKind at 2: both
    // keyboard keys go, the pad key stays, and the action ends with one of each.
    if (sameKind >= 2)
        for (int i = 0; i < n; ++i)
            if (isPadKey(keys[i]) == isPadKey(key)) bindings.unbind(keys[i]);
    bindings.bindAction(key, action);
}

void MenuSystem::controlsStep() {
    if (waitingItem_ >= 0) {
        int key = KEY_NONE;
        const InputFeed::Capture c = inputFeed.takeCapture(key);
        if (c != InputFeed::Capture::waiting) {
            const int action = waitingItem_;
            // The wait ends before the lines are rewritten, so the row shows its keys again and
            // not the prompt. A result that is neither a key nor cleared changes no binding.
            waitingItem_ = -1;
            if (c == InputFeed::Capture::key) bindFromPage(action, key);
            if (c == InputFeed::Capture::cleared) clearAction(action);
            refreshControlLines();
        }
    }
    // This also picks up changes made without a wait, such as resetBindings or clearAction from
    // the row.
    if (bindings.serial() != controlsSerial_) refreshControlLines();
}

void MenuSystem::controlChanged(int item) {
    const MenuItem& it = menus[PAGE_CONTROLS].items[item];
    const int choice = it.currentChoice;
    switch (item) {
    case CTL_MOUSE_SENSITIVITY:
        // The choice is an index: it becomes a percentage, then the stored sensitivity. The on/off
        // rows below need no such step, as Off is 0 and On is 1.
        mouseSensitivity = sensitivityFromPercent(sensitivitySteps.valueOf(choice));
        keepSetting("mouseSensitivity", mouseSensitivity);
        syncOptionSensitivity();
        break;
    case CTL_MOUSE_INVERT:
        mouseInvert = choice;
        keepSetting("mouseInvert", mouseInvert);
        break;
    case CTL_PAD_LOOK_SPEED:
        padLookSpeed = lookSpeedSteps.valueOf(choice);
        keepSetting("padLookSpeed", padLookSpeed);
        break;
    case CTL_PAD_INVERT:
        padInvert = choice;
        keepSetting("padInvert", padInvert);
        break;
    case CTL_PAD_RUMBLE:
        padRumble = choice;
        keepSetting("padRumble", padRumble);
        break;
    case CTL_FOCUS_PAUSE:
        focusPause = choice;
        keepSetting("focusPause", focusPause);
        break;
    default:
        break;
    }
}
