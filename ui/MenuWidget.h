// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One menu page as it is drawn and stepped through: its items, their
// choices and the highlight.
#include <array>
#include <memory>
#include <string>
#include <vector>

class FontSet;
class TextField;

// Item types.
enum MenuItemType : int { ITEM_TEXT = 0, ITEM_SELECTABLE = 1, ITEM_FIELD = 2 };

struct MenuColour {
    float r = 0, g = 0, b = 0;
};

// What choosing an item with Enter does; it is handed the item's index.
using ItemAction = void (*)(int item);

struct MenuItem {
    // The name field's 10 characters as UTF-8 need 41; mode labels fewer.
    static constexpr int choiceTextSize = 48;
    using ChoiceText = std::array<char, choiceTextSize>;

    std::vector<ChoiceText> choices; // allocated to choiceCapacity when the item gets choices
    int currentChoice = 0;
    int choiceCapacity = 0;
    int choiceCount = 0;
    std::unique_ptr<TextField> textField; // text-field items only; edits choices[0]
    int type = ITEM_TEXT;
    ItemAction action = nullptr;  // none: Enter does nothing here
    ItemAction changed = nullptr; // after Left or Right changed the choice
    ItemAction cleared = nullptr; // Backspace or Delete
    bool stops = false;           // the choices stop at their ends instead of going round

    MenuItem();
    ~MenuItem();
    MenuItem(MenuItem&&) noexcept;
    MenuItem& operator=(MenuItem&&) noexcept;

    // Room for `capacity` choices, none added yet.
    void setChoiceCapacity(int capacity);
    // Appends a choice (cut to choiceTextSize - 1 characters); ignored when full.
    void addChoice(const char* text);
    // The current choice string, or null when there is none to show.
    const char* currentChoiceText() const;
    void nextChoice();     // right arrow
    void previousChoice(); // left arrow
};

struct Menu {
    static constexpr int maxItems = 24;

    MenuColour highlightColour{1, 0, 0};
    MenuColour normalColour{0.35f, 0, 0};
    MenuColour textLineColour{0, 0.5f, 0};
    int itemCount = 0;
    int itemCapacity = 0;
    float centreX = 0;
    float centreY = 0;
    std::vector<std::string> itemTexts;
    std::unique_ptr<std::string> title;
    std::unique_ptr<MenuItem[]> items;
    float lineGap = 28;
    int highlighted = 0;
    FontSet* fontSet = nullptr;
    // The item whose action Escape takes (the page's way back); -1: none.
    int backItem = -1;
    // A page with more rows than fit shows this many at a time (0: all),
    // from firstRow on, and follows the highlight.
    int visibleRows = 0;
    int firstRow = 0;

    // Resets colours and geometry (centre from the current window size),
    // allocates room for `capacity` items (at most maxItems) and copies the title.
    void init(int capacity, FontSet* fonts, const char* titleText);
    // Appends an item; ignored when the page is full.
    void addItem(const char* text, int type, ItemAction action = nullptr);
    void previousItem(); // highlight up, skipping text lines
    void nextItem();     // highlight down, skipping text lines
    // Rows drawn, and the scroll that keeps the highlight among them.
    int shownRows() const;
    void keepHighlightShown();
    void release(); // frees items, texts and title

    static constexpr int lineChars = 255;              // longest drawn line
    static constexpr int lineSize = 4 * lineChars + 1; // as UTF-8, with its terminator

    // What line i shows: text, ": choice" and the field cursor "_" when highlighted.
    // Written into out (cut to lineChars characters), so drawing allocates nothing.
    void formatLine(int i, char (&out)[lineSize]) const;
    std::string lineText(int i) const;
    // Top-left pixel of line i for a measured line size (w, h); line i is
    // drawn only when it is among the shown rows.
    void lineOrigin(int i, int w, int h, int& x, int& y) const;
    // From one line's top to the next: the line height and the gap, closed
    // up where the page would not fit the picture otherwise.
    float lineStep(int h) const;
    // A new picture size: the centre and the gap between lines.
    void recentre(float width, float height, float gap);
    const MenuColour& lineColour(int i) const;

    void draw() const; // GL
};
