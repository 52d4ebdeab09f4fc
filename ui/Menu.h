// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The keyboard-driven menu pages shown while the game is in the MENU state.
#include <cstdint>

#include "core/Actions.h"
#include "core/Input.h"
#include "core/VideoModes.h"
#include "game/Pages.h"
#include "ui/MenuSettings.h"
#include "ui/MenuWidget.h"

class ConfigFile;
class FontSet;
class ScoreTable;

// Items of the options page, in page order.
enum OptionItem : int {
    OPT_RESOLUTION = 0,
    OPT_COLOUR_DEPTH,
    OPT_TEXTURE_QUALITY,
    OPT_FULLSCREEN,
    OPT_MOUSE_SENSITIVITY,
    OPT_SOUND,
    OPT_DRAW_FPS,
    OPT_VSYNC,
    OPT_CONTROLS,   // the Controls page
    OPT_SOUND_PAGE, // the Sound page
    OPT_DISPLAY,    // the Display page
    OPT_BACK
};

// Items of the Controls page: one per action (Action order), then these.
enum ControlsItem : int {
    CTL_RESET = ACTION_COUNT,
    CTL_MOUSE_SENSITIVITY,
    CTL_MOUSE_INVERT,
    CTL_PAD_LOOK_SPEED,
    CTL_PAD_INVERT,
    CTL_PAD_RUMBLE,
    CTL_FOCUS_PAUSE,
    CTL_BACK,
    CTL_ITEM_COUNT
};

// Items of the Sound page.
enum SoundItem : int { SND_MUSIC, SND_EFFECTS, SND_BACK, SND_ITEM_COUNT };

// Items of the Display page, in page order.
enum DisplayItem : int { DISPLAY_TEXT_SIZE = 0, DISPLAY_FIELD_OF_VIEW, DISPLAY_BACK };

class MenuSystem {
  public:
    static constexpr int pageCount = 15;
    static constexpr int controlsRows = 14; // the Controls page shows this many at a time

    int selectedItem = -1;
    int menuCount = pageCount;
    Menu menus[pageCount];
    int scoreBackItem = 0; // index of "to Main Menu" on the score page
    float slot0Height = 0; // height of font slot 0, given by setLineGap

    // Builds the twelve pages (the score page only initialised), main menu
    // shown (the game's page).
    // Window centre from the configured window size, choices from the settings.
    void build(const ConfigFile& config, FontSet* fonts);
    // Start-up gives every page the line height of font slot 0.
    void setLineGap(float gap);

    // The page's events, handed over by the router (app/InputRouter.h) as
    // they come: whether the page shown takes a key (virtual-key code and
    // KeyId) or a pad button, asked before it is handed over, and the
    // handing over. A push of the left stick comes as its D-pad button.
    bool takesKey(uint32_t vk, int key) const;
    static bool takesPadButton(int button);
    void take(const InputEvent& e);
    // Events for a page that is gone go nowhere.
    void dropEvents() { events_.clear(); }
    const InputEvents& events() const { return events_; }
    // One event per frame: arrows, Enter, Escape, Backspace and Delete, the
    // name field; the pad's A is Enter, B and Start Escape, the D-pad arrows.
    void handleKey();
    // Acts on the item chosen with Enter (once per frame): its action.
    void actions();
    // A new picture size or text size: every page centred anew, lines as
    // far apart as font slot 0 is high (half that on the score page).
    void relayout(float width, float height, float slot0);
    // The Resolution list: the file's modes, then the desktop's and the
    // display's; how many of them are the file's own.
    int fileModeCount() const { return fileModes_; }
    // The size of Resolution choice n, the file's or the display's.
    VideoMode offeredMode(int n) const;
    // Rebuilds the score page from the table.
    void buildScorePage(const ScoreTable& table);
    // The Controls and Sound pages: their lines from the bindings and the
    // settings, their choices from the running values.
    void showControls();
    void showSound();
    // Once per frame on the Controls page: the end of a wait for a key, and
    // the action lines when the bindings changed.
    void controlsStep();
    // Binds key to the action as the Controls page does: an action keeps at
    // most two keys of a kind (keyboard and mouse, or pad); a third of that
    // kind takes the place of both.
    static void bindFromPage(int action, int key);
    // Unbinds every key of the action, as Backspace or Delete on its row does.
    static void clearAction(int action);
    // The item of the Controls page waiting for a key, or -1.
    int waitingItem() const { return waitingItem_; }
    void beginWait(int item);
    // A setting row of the Controls or Sound page changed: take it, write it.
    void controlChanged(int item);
    void soundChanged(int item);
    // The options page's sensitivity item after another page changed the value.
    void syncOptionSensitivity();
    // The name field has the keyboard (the name page shown, its field highlighted).
    bool fieldHasKeyboard() const;

    // Options page "back": writes the eight keys, takes the new sensitivity
    // and fps flag at once; shows the restart question only when needed.
    void applyOptions();
    // The value leaving the options page writes for a setting: while its item
    // still shows the choice the page started with, the value it started from
    // (so a value that no choice stands for is kept as it is); else the value
    // of the chosen choice.
    int optionValue(const OptionSetting& option) const;

    void draw() const; // the game's page
    void release();    // all pages (exit)

    // The name typed on the name entry page.
    const char* playerName() const;
    MenuItem& nameItem() { return menus[PAGE_NAME].items[0]; }

  private:
    InputEvents events_;
    // The Resolution list as offered (see fileModeCount).
    VideoMode modes_[maxVideoModes] = {};
    int modeCount_ = 0;
    int fileModes_ = 0;
    // Fills the Resolution list from the settings file and the display.
    void listModes(const ConfigFile& config);
    // A display mode chosen on the options page goes into the file as a new
    // mode pair after the file's own; returns the index it has there.
    int keepChosenMode(int choice);
    // Settings the program started with, compared on leaving the options page.
    int runningVsync_ = 0;
    // Per options item: the value and the choice the page starts from (the
    // settings at start-up, then whatever the page last wrote).
    int optionStart_[OPT_BACK] = {};
    int optionStartChoice_[OPT_BACK] = {};
    int waitingItem_ = -1;
    unsigned controlsSerial_ = ~0u;
    void refreshControlLines();
};

extern MenuSystem menuSystem;

// The credits line of the credits page.
extern const char* const creditsLine;
