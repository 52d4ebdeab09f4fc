// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/Menu.h"

#include "console/Console.h"
#include "core/Config.h"
#include "core/Input.h"
#include "game/Game.h"

using namespace menuSettings;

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

const char* MenuSystem::playerName() const {
    const Menu& page = menus[PAGE_NAME];
    if (page.itemCount < 1) return "";
    const char* name = page.items[0].currentChoiceText();
    return name ? name : "";
}

void MenuSystem::handleKey() {
    if (keyQueue.empty()) return;
    Menu& page = menus[game.page];
    if (page.itemCount == 0) {
        keyQueue.next();
        return;
    }
    MenuItem& item = page.items[page.highlighted];
    const int choiceBefore = item.currentChoice;
    switch (keyQueue.vkCodes[keyQueue.peekSlot()]) {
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
        now.textField->update();
        now.textField->entered = 0; // Enter is handled as a choice above
    } else {
        keyQueue.next();
    }
}

void MenuSystem::actions() {
    if (game.page == PAGE_CONTROLS) controlsStep();
    const int chosen = selectedItem;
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
