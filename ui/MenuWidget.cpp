// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/MenuWidget.h"

#include "core/platform/OpenGL.h"
#include <algorithm>
#include <cstdio>

#include "console/Console.h"
#include "core/Config.h"
#include "core/Utf8.h"
#include "render/FontSet.h"

// ---- MenuItem ---------------------------------------------------------------

MenuItem::MenuItem() = default;
// The destructor and the moves are defined here and not in the header, where TextField is only
// declared: a unique_ptr needs the complete type to delete what it owns.
MenuItem::~MenuItem() = default;
MenuItem::MenuItem(MenuItem&&) noexcept = default;
MenuItem& MenuItem::operator=(MenuItem&&) noexcept = default;

void MenuItem::setChoiceCapacity(int capacity) {
    capacity = std::max(capacity, 0);
    // Replaces the old choices with blank ones, so the count and the current choice must restart
    // at 0 too. The clamp above keeps a negative capacity from becoming a huge size_t.
    choices.assign(size_t(capacity), ChoiceText{});
    choiceCapacity = capacity;
    choiceCount = 0;
    currentChoice = 0;
}

void MenuItem::addChoice(const char* text) {
    if (choiceCount >= choiceCapacity) return;
    ChoiceText& slot = choices[size_t(choiceCount)];
    copyUtf8(slot.data(), slot.size(), text ? text : "");
    ++choiceCount;
}

const char* MenuItem::currentChoiceText() const {
    // A setting outside the listed values shows no choice.
    if (choiceCount <= 0 || currentChoice < 0 || currentChoice >= choiceCount) return nullptr;
    return choices[size_t(currentChoice)].data();
}

void MenuItem::nextChoice() {
    if (choiceCount <= 0) return;
    // With stops set, a choice at or past the end settles on the last one. A negative choice falls
    // through to the line below and becomes 0.
    if (stops && currentChoice >= choiceCount - 1) {
        currentChoice = choiceCount - 1;
        return;
    }
    currentChoice = (currentChoice >= choiceCount - 1 || currentChoice < 0) ? 0 : currentChoice + 1;
}

void MenuItem::previousChoice() {
    if (choiceCount <= 0) return;
    // A choice past the end is first brought back to the last one without a further step: with 3
    // choices, 5 becomes 2.
    if (stops && (currentChoice <= 0 || currentChoice >= choiceCount)) {
        currentChoice = currentChoice <= 0 ? 0 : choiceCount - 1;
        return;
    }
    currentChoice =
        (currentChoice <= 0 || currentChoice >= choiceCount) ? choiceCount - 1 : currentChoice - 1;
}

// ---- Menu -------------------------------------------------------------------

void Menu::init(int capacity, FontSet* fonts, const char* titleText) {
    highlightColour = {1, 0, 0};
    normalColour = {0.35f, 0, 0};
    textLineColour = {0, 0.5f, 0};
    itemCount = 0;
    itemCapacity = std::clamp(capacity, 0, maxItems);
    centreX = float(windowWidth) * 0.5f;
    centreY = float(windowHeight) * 0.5f;
    // Sized to the full capacity at once, because addItem assigns by index and does not append.
    itemTexts.assign(size_t(itemCapacity), std::string());
    items = std::make_unique<MenuItem[]>(size_t(itemCapacity));
    if (titleText)
        title = std::make_unique<std::string>(titleText);
    else
        title.reset();
    lineGap = 28;
    highlighted = 0;
    fontSet = fonts;
    backItem = -1;
    // Scrolling is switched off here, so a page that shows only some of its rows must set
    // visibleRows after init.
    visibleRows = 0;
    firstRow = 0;
}

void Menu::addItem(const char* text, int type, ItemAction action) {
    if (itemCount >= itemCapacity) return;
    itemTexts[size_t(itemCount)] = text ? text : "";
    items[itemCount].type = type;
    items[itemCount].action = action;
    ++itemCount;
}

// Moves down with wrap-round until it meets a row that is not text. On a page of text lines only,
// itemCount steps make one full circle and the highlight ends where it began.
void Menu::nextItem() {
    // Bounded, so a page of text lines only cannot spin.
    for (int step = 0; step < itemCount; ++step) {
        highlighted = highlighted + 1 > itemCount - 1 ? 0 : highlighted + 1;
        if (items[highlighted].type != ITEM_TEXT) break;
    }
    keepHighlightShown();
}

void Menu::previousItem() {
    for (int step = 0; step < itemCount; ++step) {
        highlighted = highlighted - 1 < 0 ? itemCount - 1 : highlighted - 1;
        if (items[highlighted].type != ITEM_TEXT) break;
    }
    keepHighlightShown();
}

int Menu::shownRows() const {
    return visibleRows > 0 && visibleRows < itemCount ? visibleRows : itemCount;
}

void Menu::keepHighlightShown() {
    const int rows = shownRows();
    if (rows >= itemCount) {
        firstRow = 0;
        return;
    }
    if (highlighted < firstRow) firstRow = highlighted;
    // Scrolls just far enough to make the highlight the last row shown: with 10 rows, highlighted
    // 12 gives firstRow 3.
    if (highlighted >= firstRow + rows) firstRow = highlighted - rows + 1;
    // Keeps the window full at the end of the list. The early return above ensures the upper bound
    // is at least 1.
    firstRow = std::clamp(firstRow, 0, itemCount - rows);
}

void Menu::release() {
    items.reset();
    itemTexts.clear();
    itemTexts.shrink_to_fit();
    title.reset();
    // With the count at 0, the stepping and drawing loops do not reach into the freed arrays.
    itemCount = 0;
    itemCapacity = 0;
    highlighted = 0;
}

void Menu::formatLine(int i, char (&out)[lineSize]) const {
    const char* choice = items[i].currentChoiceText();
    const bool cursor = items[i].type == ITEM_FIELD && i == highlighted;
    // snprintf returns the length it wanted to write, so a result of at least the buffer size
    // means the text was cut, perhaps in the middle of a UTF-8 character.
    if (std::snprintf(out, sizeof out, "%s%s%s%s", itemTexts[size_t(i)].c_str(), choice ? ": " : "",
                      choice ? choice : "", cursor ? "_" : "") >= (int)sizeof out)
        trimCutUtf8(out);
    // The buffer limits bytes; this limits characters, since short characters could fit many more
    // than lineChars into it.
    out[utf8Prefix(out, lineChars)] = '\0';
}

std::string Menu::lineText(int i) const {
    char line[lineSize];
    formatLine(i, line);
    return line;
}

void Menu::lineOrigin(int i, int w, int h, int& x, int& y) const {
    const float step = lineStep(h);
    x = int(centreX - float(w / 2));
    // Counts from firstRow, so the block stays centred while it scrolls. With 5 rows shown, the
    // third has its top at centreY. Rows just outside the window also get a position, which draw
    // uses for its markers.
    y = int(centreY - float(shownRows() / 2) * step + float(i - firstRow) * step);
}

float Menu::lineStep(int h) const {
    float step = float(h) + lineGap;
    // A page too long for the picture (a large text size, a low window)
    // closes its lines up, still centred: the first stays below the title,
    // the last above the picture's lower edge.
    const float top = title ? 40.0f + 1.25f * float(h) : 0.0f;
    const float bottom = 2.0f * centreY - 0.25f * float(h);
    const int rows = shownRows();
    // An even number of rows puts one more above the centre than below: 12 rows give 6 and 5.
    const int above = rows / 2, below = rows - 1 - rows / 2;
    // For example, a titled 600-pixel page with 20-pixel lines and a gap of 28 starts with a step
    // of 48. Six rows above would begin at 12, over the limit of 65, so the step shrinks to 235 /
    // 6, about 39. Half the line height is the floor, even if the page then does not fit.
    if (above > 0 && centreY - float(above) * step < top)
        step = std::max((centreY - top) / float(above), float(h) * 0.5f);
    // Tested with the step the upper half may already have reduced; the min keeps this half from
    // widening it again.
    if (below > 0 && centreY + float(below) * step + float(h) > bottom)
        step =
            std::max(std::min(step, (bottom - float(h) - centreY) / float(below)), float(h) * 0.5f);
    return step;
}

void Menu::recentre(float width, float height, float gap) {
    centreX = width * 0.5f;
    // lineStep takes twice centreY as the picture's height, so this must stay exactly half of it.
    centreY = height * 0.5f;
    lineGap = gap;
}

const MenuColour& Menu::lineColour(int i) const {
    // Tested before the highlight, so a text line keeps its own colour even when highlighted
    // points at it.
    if (items[i].type == ITEM_TEXT) return textLineColour;
    return i == highlighted ? highlightColour : normalColour;
}

void Menu::draw() const {
    if (!fontSet) return;
    // The lines are drawn with texturing off, and it is turned on again at the end. The return
    // above comes before any GL state changes.
    glDisable(GL_TEXTURE_2D);
    if (title) {
        glColor3ub(0, 0, 255);
        fontSet->printText(40, 40, 0, title->c_str());
    }
    const int rows = shownRows();
    for (int i = firstRow; i < firstRow + rows; ++i) {
        char line[lineSize];
        formatLine(i, line);
        const TextSize size = fontSet->measure(line, 0);
        int x = 0, y = 0;
        lineOrigin(i, size.width, size.height, x, y);
        const MenuColour& c = lineColour(i);
        glColor3f(c.r, c.g, c.b);
        fontSet->printText(x, y, 0, line);
    }
    // Rows out of view above or below.
    const char* const more = "...";
    const TextSize moreSize = fontSet->measure(more, 0);
    glColor3f(textLineColour.r, textLineColour.g, textLineColour.b);
    // The markers stand where the nearest hidden rows would be: with 6 items and 3 rows from
    // firstRow 2, these are rows 1 and 5.
    for (int i : {firstRow - 1, firstRow + rows}) {
        if (rows >= itemCount || i < 0 || i >= itemCount) continue;
        int x = 0, y = 0;
        lineOrigin(i, moreSize.width, moreSize.height, x, y);
        fontSet->printText(x, y, 0, more);
    }
    glEnable(GL_TEXTURE_2D);
}
