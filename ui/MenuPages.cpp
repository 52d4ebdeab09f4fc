// SPDX-License-Identifier: GPL-2.0-or-later
// The pages of the menus as they are built, and what their items do.
#include <cstdio>
#include <string>

#include "console/Console.h"
#include "core/Bindings.h"
#include "core/Config.h"
#include "core/Globals.h"
#include "game/Demo.h"
#include "game/Game.h"
#include "game/Player.h"
#include "game/ScoreTable.h"
#include "render/FontSet.h"
#include "ui/Menu.h"

using namespace menuSettings;

const char* const creditsLine = "Korvane 1.0, written and drawn by the Korvane developers";

namespace {

// Characters the name field accepts ("<" is an ordinary character here).
const char* const nameChars =
    "qwertyuioplkjhgfdsazxcvbnmQWERTYUIOPLKJHGFDSAZXCVBNM_$@!. []()|?,0123456789-<";
constexpr int nameMaxLength = 10;

// One row of a page as addPage takes it. The action comes last and may be left out, for plain text
// and for rows that just hold choices.
struct ItemSpec {
    const char* text;
    int type;
    ItemAction action = nullptr;
};

// backItem: the item Escape chooses (-1 none).
void addPage(Menu& page, FontSet* fonts, const char* title, std::initializer_list<ItemSpec> items,
             int highlighted = 0, int backItem = -1) {
    // The page is told its row count first, then the rows are added in list order, so a row's
    // position in the list is the index that highlighted, backItem and the item enums refer to.
    page.init(int(items.size()), fonts, title);
    for (const ItemSpec& item : items)
        page.addItem(item.text, item.type, item.action);
    page.highlighted = highlighted;
    page.backItem = backItem;
}

// ---- what the items do -------------------------------------------------------

template <int P> void show(int) {
    // The page number is a template argument because an ItemAction receives nothing but the row's
    // index; each page shown this way gets a plain function of its own.
    game.page = P;
}

void showScores(int) {
    // Rebuilt on each visit, so a score added a moment ago is in the list.
    menuSystem.buildScorePage(scoreTable);
    game.page = PAGE_SCORES;
}

void quitGame(int) {
    quitRequested = 1;
}

void restartGame(int) {
    quitRequested = 1;
    // A restart is a quit with a second flag beside it, so both are set.
    restartRequested = 1;
}

// The difficulty items are the grades in order.
void startGame(int grade) {
    // The grade is the index of the chosen row: Easy gives 0, Ultra Hard 3. A row put before them
    // on the difficulty page would shift the grades. The state changes last, once the level has
    // been started.
    game.newGame();
    game.startLevel(grade, 0);
    game.state = GAME;
}

void backToGame(int) {
    game.state = GAME;
}

void leaveOptions(int) {
    menuSystem.applyOptions();
}

void enterScore(int) {
    // A demo's score was reached by its recording, not by this player.
    if (!demos.playing()) scoreTable.addScore(player.score, menuSystem.playerName());
    // The score must be in the table before this call, which builds the page from it.
    showScores(0);
}

void leaveMenuHelp(int) {
    // The remembered page is checked against the page range before use, because it becomes an
    // index into the menus; anything outside falls back to the main menu.
    game.page = (game.menuBeforeHelp >= 0 && game.menuBeforeHelp < MenuSystem::pageCount)
                    ? game.menuBeforeHelp
                    : PAGE_MAIN;
}

void openControls(int) {
    // Goes through showControls and not show<>, so that the rows are reloaded from the running
    // settings and an old wait is dropped.
    menuSystem.showControls();
}

void openSound(int) {
    menuSystem.showSound();
}

// Back from the Controls or Sound page; the options page shows what they changed.
void backToOptions(int) {
    menuSystem.syncOptionSensitivity();
    game.page = PAGE_OPTIONS;
}

void waitForKey(int item) {
    // Attached to the action rows alone, where the row index is also the action number.
    menuSystem.beginWait(item);
}

void resetBindings(int) {
    // The lines need no refresh here: actions() runs controlsStep right after the item's action,
    // and that notices the changed serial within the same frame.
    bindings.setDefaults();
}

void controlChanged(int item) {
    menuSystem.controlChanged(item);
}

void soundChanged(int item) {
    menuSystem.soundChanged(item);
}

// Choice c is labelled with valueOf(c), so whoever reads the row later must turn its index back
// into a value with the same Steps.
void setSteps(MenuItem& item, const Steps& steps, int value) {
    item.setChoiceCapacity(steps.count);
    for (int c = 0; c < steps.count; ++c)
        item.addChoice(std::to_string(steps.valueOf(c)).c_str());
    item.currentChoice = steps.choiceOf(value);
    item.stops = true;
}

void setChoices(MenuItem& item, std::initializer_list<const char*> texts, int initial) {
    item.setChoiceCapacity(int(texts.size()));
    for (const char* t : texts)
        item.addChoice(t);
    item.currentChoice = initial;
}

void buildDisplayPage(Menu& page, FontSet* fonts) {
    addPage(page, fonts, "Display",
            {{"Text size", ITEM_SELECTABLE},
             {"Field of view", ITEM_SELECTABLE},
             {"back", ITEM_SELECTABLE, backToOptions}},
            0, DISPLAY_BACK);
    MenuItem& size = page.items[DISPLAY_TEXT_SIZE];
    size.setChoiceCapacity(textSizeStepCount);
    for (int percent : textSizeSteps) {
        char label[MenuItem::choiceTextSize];
        std::snprintf(label, sizeof label, "%d%%", percent);
        size.addChoice(label);
    }
    // A textSize of zero or less means the player has set none, and the window's height picks the
    // step; relayout does the same when the height changes.
    size.currentChoice =
        textSizeChoice(textSize > 0 ? clampTextSize(textSize) : defaultTextSize(windowHeight));
    size.changed = textSizeChanged;
    MenuItem& view = page.items[DISPLAY_FIELD_OF_VIEW];
    view.setChoiceCapacity(fieldOfViewChoices);
    for (int i = 0; i < fieldOfViewChoices; ++i)
        view.addChoice(std::to_string(minFieldOfView + i * fieldOfViewStep).c_str());
    // Choice i stands for minFieldOfView + i * fieldOfViewStep, the number its label shows, so the
    // current angle has to be turned into an index here.
    view.currentChoice = fieldOfViewChoice(gfov);
    view.changed = fieldOfViewChanged;
}

} // namespace

// The pages come first, then the choices of their rows, then the starting values, because the
// later steps index into rows that must already exist. Releasing everything at the start lets this
// run again over pages built before.
void MenuSystem::build(const ConfigFile& config, FontSet* fonts) {
    release();
    const int S = ITEM_SELECTABLE, T = ITEM_TEXT;

    // Escape takes each page's way back (the last argument); the main menu
    // and the name entry have none.
    addPage(menus[PAGE_MAIN], fonts, "Korvane 1.0",
            {{"Start New Game", S, show<PAGE_DIFFICULTY>},
             {"Options", S, show<PAGE_OPTIONS>},
             {"Hi Scores", S, showScores},
             {"Credits", S, show<PAGE_CREDITS>},
             {"Quit", S, quitGame}});
    // Rows 0 to 3 pass their own index to startGame as the grade; row 4 is the way back, for Enter
    // and for Escape.
    addPage(menus[PAGE_DIFFICULTY], fonts, "Choose your difficulty",
            {{"Easy", S, startGame},
             {"Normal", S, startGame},
             {"Hard", S, startGame},
             {"Ultra Hard", S, startGame},
             {"back", S, show<PAGE_MAIN>}},
            0, 4);
    addPage(menus[PAGE_PAUSED], fonts, "Game paused",
            {{"Continue", S, backToGame}, {"Exit to main menu", S, show<PAGE_EXIT_CONFIRM>}}, 0, 0);
    // The order must match OptionItem, since the rows are reached by those names below. The first
    // eight have no action: Enter does nothing on them, and their choices are taken up when the
    // page is left through "back".
    addPage(menus[PAGE_OPTIONS], fonts, "Game options",
            {{"Resolution", S},
             {"Color depth(bits)", S},
             {"Texture Quality", S},
             {"FullScreen", S},
             {"Mouse sensitivity", S},
             {"Sound", S},
             {"Draw fps", S},
             {"Vertical sync", S},
             {"Controls", S, openControls},
             {"Sound volume", S, openSound},
             {"Display", S, show<PAGE_DISPLAY>},
             {"back", S, leaveOptions}},
            0, OPT_BACK);
    addPage(menus[PAGE_RESTART], fonts, "Restart game, to apply settings?",
            {{"Yes", S, restartGame}, {"No", S, show<PAGE_MAIN>}}, 0, 1);
    // Leaving a game leads through the name page, so that its score can be entered; Escape counts
    // as "No" and returns to the pause page.
    addPage(menus[PAGE_EXIT_CONFIRM], fonts, "Exit to main menu will lost current game, OK?",
            {{"Yes", S, show<PAGE_NAME>}, {"No", S, show<PAGE_PAUSED>}}, 0, 1);
    // With no back item Escape chooses nothing here, and OK is the way on.
    addPage(menus[PAGE_NAME], fonts, "Enter Your Name",
            {{"Name", ITEM_FIELD}, {"OK", S, enterScore}});
    // Filled each time it is shown.
    menus[PAGE_SCORES].init(1, fonts, "Top 10 Score List");
    // Row 0 is plain text, so the highlight and the way back both start at row 1.
    addPage(menus[PAGE_CONGRATULATIONS], fonts, "Congratulations!!!",
            {{"Congratulations, You have compleat the game!", T},
             {"OK, You have compleat the game!", S, show<PAGE_NAME>}},
            1, 1);
    addPage(menus[PAGE_CREDITS], fonts, "Credits", {{creditsLine, T}, {"back", S, show<PAGE_MAIN>}},
            1, 1);
    addPage(menus[PAGE_MENU_HELP], fonts, "Menu help",
            {{"=Korvane Help System=", T},
             {"Use keyboard arrows up and down to choose item", T},
             {"Use left and right arrows, to choose subitem", T},
             {"Use [enter] to select item.", T},
             {"Back", S, leaveMenuHelp}},
            4, 4);
    addPage(menus[PAGE_GAME_HELP], fonts, "Game help",
            {{"=Korvane Help System=", T},
             {"Use mouse to look up and down", T},
             {"Shoot with mouse left button", T},
             {"controls: walk forward: w or up arrow", T},
             {"controls: walk backward: s or down arrow", T},
             {"controls: strafe left: a or left arrow", T},
             {"controls: strafe right: d or right arrow", T},
             {"use 1 or 2 to choose weapon", T},
             {"ok", S, backToGame}},
            8, 8);

    // Controls: a row per action (its text shows its keys), then the settings.
    Menu& controls = menus[PAGE_CONTROLS];
    // The rows added below must come out in ControlsItem order and number CTL_ITEM_COUNT: the
    // actions first, then eight more from "Reset to defaults" to "back".
    controls.init(CTL_ITEM_COUNT, fonts, "Controls");
    for (int a = 0; a < ACTION_COUNT; ++a) {
        // The bare name is a placeholder; refreshControlLines puts the name and its keys in its
        // place when the page is opened.
        controls.addItem(actionName(a), S, waitForKey);
        // Inside a member function this name finds the static MenuSystem::clearAction. Backspace
        // or Delete on the row calls it with the row's index, which is the action.
        controls.items[a].cleared = clearAction;
    }
    controls.addItem("Reset to defaults", S, resetBindings);
    controls.addItem("Mouse sensitivity", S);
    controls.addItem("Invert mouse", S);
    controls.addItem("Gamepad look speed", S);
    controls.addItem("Invert gamepad look", S);
    controls.addItem("Gamepad rumble", S);
    controls.addItem("Pause on focus loss", S);
    controls.addItem("back", S, backToOptions);
    controls.backItem = CTL_BACK;
    controls.visibleRows = controlsRows;
    MenuItem* ctl = controls.items.get();
    setSteps(ctl[CTL_MOUSE_SENSITIVITY], sensitivitySteps, sensitivityPercent(mouseSensitivity));
    setSteps(ctl[CTL_PAD_LOOK_SPEED], lookSpeedSteps, padLookSpeed);
    for (int item : {CTL_MOUSE_INVERT, CTL_PAD_INVERT, CTL_PAD_RUMBLE, CTL_FOCUS_PAUSE})
        setChoices(ctl[item], {"Off", "On"}, 0);
    // The range starts after CTL_RESET, which acts on Enter and has no choices. The leading ::
    // picks the free function above, since the plain name would find the member.
    for (int item = CTL_MOUSE_SENSITIVITY; item < CTL_BACK; ++item)
        ctl[item].changed = ::controlChanged;
    // A page built again must not inherit a wait or a serial from the one before.
    waitingItem_ = -1;
    controlsSerial_ = ~0u;

    addPage(menus[PAGE_SOUND], fonts, "Sound",
            {{"Music volume", S}, {"Effects volume", S}, {"back", S, backToOptions}}, 0, SND_BACK);
    MenuItem* snd = menus[PAGE_SOUND].items.get();
    // Unlike the on/off rows above, these start at the running values straight away.
    setSteps(snd[SND_MUSIC], volumeSteps, musicVolume);
    setSteps(snd[SND_EFFECTS], volumeSteps, effectsVolume);
    snd[SND_MUSIC].changed = ::soundChanged;
    snd[SND_EFFECTS].changed = ::soundChanged;

    buildDisplayPage(menus[PAGE_DISPLAY], fonts);

    // Options: one choice list per setting, starting at the running value.
    MenuItem* opt = menus[PAGE_OPTIONS].items.get();
    // Must run before the loop below, which reads modeCount_ and modes_, and before the check on
    // fileModes_. With three modes from the file in a list of five, a videoMode of 2 shows row 2,
    // while 3 shows no choice although row 3 exists.
    listModes(config);
    opt[OPT_RESOLUTION].setChoiceCapacity(modeCount_);
    for (int n = 0; n < modeCount_; ++n) {
        char label[MenuItem::choiceTextSize];
        std::snprintf(label, sizeof label, "%dx%d", modes_[n].width, modes_[n].height);
        opt[OPT_RESOLUTION].addChoice(label);
    }
    // The zeros here and below are starting points; the loop over optionSettings replaces them for
    // the items it lists.
    setChoices(opt[OPT_COLOUR_DEPTH], {"16", "32"}, 0);
    setChoices(opt[OPT_TEXTURE_QUALITY], {"Low", "Middle", "High"}, 0);
    setChoices(opt[OPT_FULLSCREEN], {"No", "Yes"}, 0);
    setChoices(opt[OPT_MOUSE_SENSITIVITY], {"Low", "Normal", "High"}, 0);
    setChoices(opt[OPT_SOUND], {"Off", "On"}, 0);
    setChoices(opt[OPT_DRAW_FPS], {"Off", "On"}, 0);
    setChoices(opt[OPT_VSYNC], {"No", "Yes"}, 0);
    for (const OptionSetting& o : optionSettings) {
        // Both the raw value and the choice it maps to are kept, as several values may share a
        // choice and the index alone could not give the value back. Both arrays have OPT_BACK
        // entries, so an option's item must lie below that.
        optionStart_[o.item] = *o.setting;
        optionStartChoice_[o.item] = opt[o.item].currentChoice = o.choiceOf(*o.setting);
    }
    // A mode index past the file's modes names none of them: no choice
    // shows, and the index is kept unless the player picks one.
    if (videoMode < 0 || videoMode >= fileModes_)
        optionStartChoice_[OPT_RESOLUTION] = opt[OPT_RESOLUTION].currentChoice = -1;
    runningVsync_ = useVsync;

    // The name field edits the item's one choice; the name stays for the run.
    MenuItem& name = nameItem();
    // The choice has to exist before the field is set up, because the field writes into its text.
    setChoices(name, {"player"}, 0);
    name.textField = std::make_unique<TextField>();
    name.textField->allowedChars = nameChars;
    name.textField->maxLength = nameMaxLength;
    name.textField->textBytes = MenuItem::choiceTextSize;
    // The field edits the choice's own characters, so playerName reads what was typed without any
    // copying back. The pointer holds only while that storage stays where it is: adding choices to
    // this item later could break it.
    name.textField->text = name.choices[0].data();
    name.textField->fonts = fonts;
    name.textField->fontSlot = 0;

    menuCount = pageCount;
    game.page = PAGE_MAIN;
    // A row chosen on a page that has just been replaced must not act on the new one.
    selectedItem = -1;
    scoreBackItem = 0;
}

void MenuSystem::buildScorePage(const ScoreTable& table) {
    Menu& page = menus[PAGE_SCORES];
    // Taken before the page is released, so the rebuild does not depend on what release leaves in
    // it.
    FontSet* fonts = page.fontSet;
    page.release();
    const int n = table.count();
    // One row more than there are scores, for the way back. With ten scores the lines are rows 0
    // to 9 and "to Main Menu" is row 10; with none it is row 0, so the highlight still rests on a
    // real row.
    page.init(n + 1, fonts, "Top 10 Score List");
    for (int i = 0; i < n; ++i)
        page.addItem(table.scoreLine(i).c_str(), ITEM_TEXT);
    page.addItem("to Main Menu", ITEM_SELECTABLE, show<PAGE_MAIN>);
    page.highlighted = n;
    page.backItem = n;
    scoreBackItem = n;
    // Without a font slot to measure, the height last given to setLineGap or relayout serves
    // instead. Half of it is used, as relayout does for this page: a slot 20 high gives a gap of
    // 10.
    const float slot0 = (fonts && fonts->slotCount > 0) ? float(fonts->slotHeight(0)) : slot0Height;
    page.lineGap = slot0 * 0.5f;
}
