// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/Menu.h"

#include "console/Console.h"
#include "core/Config.h"
#include "core/Input.h"
#include "core/platform/Platform.h"
#include "game/Game.h"

using namespace menuSettings;

// Item functions receive only an item's index, so they reach the pages through this one object.
MenuSystem menuSystem;

void MenuSystem::relayout(float width, float height, float slot0) {
    slot0Height = slot0;
    for (int i = 0; i < pageCount; ++i)
        menus[i].recentre(width, height, i == PAGE_SCORES ? slot0 * 0.5f : slot0);
    // Without a text size of the player's the picture's height picks it.
    Menu& display = menus[PAGE_DISPLAY];
    if (textSize <= 0 && display.itemCount > DISPLAY_TEXT_SIZE)
        display.items[DISPLAY_TEXT_SIZE].currentChoice =
            textSizeChoice(defaultTextSize((int)height));
}

void MenuSystem::setLineGap(float gap) {
    slot0Height = gap;
    for (Menu& page : menus)
        page.lineGap = gap;
    // Its rows are many: closer together, so the page stays clear of the title.
    menus[PAGE_CONTROLS].lineGap = gap * 0.25f;
}

void MenuSystem::release() {
    for (Menu& page : menus)
        page.release();
}

// Empty if the page is not built. Otherwise it points into the text the field edits, so it changes
// as the player types.
const char* MenuSystem::playerName() const {
    const Menu& page = menus[PAGE_NAME];
    if (page.itemCount < 1) return "";
    const char* name = page.items[0].currentChoiceText();
    return name ? name : "";
}

bool MenuSystem::takesKey(uint32_t vk, int key) const {
    switch (vk) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_UP:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_BACK:
    case VK_DELETE:
        return true;
    default:
        // The name field types every key that types; the function keys keep their bindings.
        return fieldHasKeyboard() && !typesNothing(key);
    }
}

bool MenuSystem::takesPadButton(int button) {
    switch (button) {
    case platform::PAD_A:
    case platform::PAD_B:
    case platform::PAD_START:
    case platform::PAD_UP:
    case platform::PAD_DOWN:
    case platform::PAD_LEFT:
    case platform::PAD_RIGHT:
        return true;
    default:
        return false;
    }
}

void MenuSystem::take(const InputEvent& e) {
    events_.push(e);
}

namespace {

// The pad drives the pages as the arrows, Enter and Escape do.
uint32_t keyOfPad(int button) {
    switch (button) {
    case platform::PAD_A:
        return VK_RETURN;
    case platform::PAD_B:
    case platform::PAD_START:
        return VK_ESCAPE;
    case platform::PAD_UP:
        return VK_UP;
    case platform::PAD_DOWN:
        return VK_DOWN;
    case platform::PAD_LEFT:
        return VK_LEFT;
    case platform::PAD_RIGHT:
        return VK_RIGHT;
    default:
        return 0;
    }
}

} // namespace

void MenuSystem::handleKey() {
    if (events_.empty()) return;
    const InputEvent e = events_.front();
    events_.pop();
    Menu& page = menus[game.page];
    if (page.itemCount == 0) return;
    // A character of its own, without a key, comes as VK_PACKET.
    uint32_t vk = e.keyCode(), ch = e.ch;
    if (e.kind == InputEvent::padButton) {
        vk = keyOfPad(e.button);
        ch = 0;
    }
    MenuItem& item = page.items[page.highlighted];
    const int choiceBefore = item.currentChoice;
    switch (vk) {
    case VK_LEFT:
        item.previousChoice();
        break;
    case VK_RIGHT:
        item.nextChoice();
        break;
    case VK_DOWN:
        page.nextItem();
        break;
    case VK_UP:
        page.previousItem();
        break;
    case VK_RETURN:
        selectedItem = page.highlighted;
        break;
    case VK_ESCAPE:
        // The page's way back, as if its back item were chosen.
        if (page.backItem >= 0 && page.backItem < page.itemCount) selectedItem = page.backItem;
        break;
    case VK_BACK:
    case VK_DELETE:
        if (item.cleared) item.cleared(page.highlighted);
        break;
    default:
        break;
    }
    if (item.currentChoice != choiceBefore && item.changed) item.changed(page.highlighted);
    // The same event edits the name when the highlight rests on the field.
    MenuItem& now = page.items[page.highlighted];
    if (now.type == ITEM_FIELD && now.textField) {
        now.textField->take(vk, ch);
        now.textField->entered = 0; // Enter is handled as a choice above
    }
}

// The first controlsStep settles a key capture that has ended before a newly chosen item can begin
// another.
void MenuSystem::actions() {
    if (game.page == PAGE_CONTROLS) controlsStep();
    const int chosen = selectedItem;
    // Cleared before the item's function runs, so one press acts once.
    selectedItem = -1;
    if (chosen < 0 || game.page < 0 || game.page >= pageCount) return;
    const Menu& page = menus[game.page];
    if (chosen < page.itemCount && page.items[chosen].action) page.items[chosen].action(chosen);
    // What the item changed shows in this frame's drawing already.
    if (game.page == PAGE_CONTROLS) controlsStep();
}

void MenuSystem::draw() const {
    if (game.page >= 0 && game.page < pageCount) menus[game.page].draw();
}

bool MenuSystem::fieldHasKeyboard() const {
    if (game.state != MENU || game.page != PAGE_NAME) return false;
    const Menu& page = menus[PAGE_NAME];
    return page.itemCount > 0 && page.items[page.highlighted].type == ITEM_FIELD;
}
