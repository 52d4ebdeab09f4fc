#include "ui/Menu.h"

#include "core/platform/OpenGL.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/SoundSystem.h"
#include "core/Bindings.h"
#include "core/Config.h"
#include "core/Globals.h"
#include "core/Input.h"
#include "core/Utf8.h"
#include "console/Console.h"
#include "game/Demo.h"
#include "game/Game.h"
#include "game/Player.h"
#include "render/FontSet.h"
#include "game/ScoreTable.h"

MenuSystem menuSystem;

const char* const creditsLine = "Korvane 1.0, written and drawn by the Korvane developers";

namespace {

// Characters the name field accepts ("<" is an ordinary character here).
const char* const nameChars =
    "qwertyuioplkjhgfdsazxcvbnmQWERTYUIOPLKJHGFDSAZXCVBNM_$@!. []()|?,0123456789-<";
constexpr int nameMaxLength = 10;

int sameNumber(int v) {
    return v;
}
int depthChoice(int bits) {
    return (int)(((long long)bits - 1) / 16); // 16 -> "16", 32 -> "32"
}
int depthBits(int choice) {
    return (choice + 1) * 16;
}
int fullScreenChoice(int flag) {
    return flag & 1;
}
int sensitivityChoice(int pixels) {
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

// ---- MenuItem ---------------------------------------------------------------

MenuItem::MenuItem() = default;
MenuItem::~MenuItem() = default;
MenuItem::MenuItem(MenuItem&&) noexcept = default;
MenuItem& MenuItem::operator=(MenuItem&&) noexcept = default;

void MenuItem::setChoiceCapacity(int capacity) {
    capacity = std::max(capacity, 0);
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
    if (stops && currentChoice >= choiceCount - 1) {
        currentChoice = choiceCount - 1;
        return;
    }
    currentChoice = (currentChoice >= choiceCount - 1 || currentChoice < 0) ? 0 : currentChoice + 1;
}

void MenuItem::previousChoice() {
    if (choiceCount <= 0) return;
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
    if (highlighted >= firstRow + rows) firstRow = highlighted - rows + 1;
    firstRow = std::clamp(firstRow, 0, itemCount - rows);
}

void Menu::release() {
    items.reset();
    itemTexts.clear();
    itemTexts.shrink_to_fit();
    title.reset();
    itemCount = 0;
    itemCapacity = 0;
    highlighted = 0;
}

void Menu::formatLine(int i, char (&out)[lineSize]) const {
    const char* choice = items[i].currentChoiceText();
    const bool cursor = items[i].type == ITEM_FIELD && i == highlighted;
    if (std::snprintf(out, sizeof out, "%s%s%s%s", itemTexts[size_t(i)].c_str(), choice ? ": " : "",
                      choice ? choice : "", cursor ? "_" : "") >= (int)sizeof out)
        trimCutUtf8(out);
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
    const int above = rows / 2, below = rows - 1 - rows / 2;
    if (above > 0 && centreY - float(above) * step < top)
        step = std::max((centreY - top) / float(above), float(h) * 0.5f);
    if (below > 0 && centreY + float(below) * step + float(h) > bottom)
        step = std::max(std::min(step, (bottom - float(h) - centreY) / float(below)), float(h) * 0.5f);
    return step;
}

void Menu::recentre(float width, float height, float gap) {
    centreX = width * 0.5f;
    centreY = height * 0.5f;
    lineGap = gap;
}

const MenuColour& Menu::lineColour(int i) const {
    if (items[i].type == ITEM_TEXT) return textLineColour;
    return i == highlighted ? highlightColour : normalColour;
}

void Menu::draw() const {
    if (!fontSet) return;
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
    for (int i : {firstRow - 1, firstRow + rows}) {
        if (rows >= itemCount || i < 0 || i >= itemCount) continue;
        int x = 0, y = 0;
        lineOrigin(i, moreSize.width, moreSize.height, x, y);
        fontSet->printText(x, y, 0, more);
    }
    glEnable(GL_TEXTURE_2D);
}

// ---- MenuSystem -------------------------------------------------------------

namespace {

struct ItemSpec {
    const char* text;
    int type;
    ItemAction action = nullptr;
};

// backItem: the item Escape chooses (-1 none).
void addPage(Menu& page, FontSet* fonts, const char* title, std::initializer_list<ItemSpec> items,
             int highlighted = 0, int backItem = -1) {
    page.init(int(items.size()), fonts, title);
    for (const ItemSpec& item : items)
        page.addItem(item.text, item.type, item.action);
    page.highlighted = highlighted;
    page.backItem = backItem;
}

// ---- what the items do -------------------------------------------------------

template <int P> void show(int) {
    game.page = P;
}

void showScores(int) {
    menuSystem.buildScorePage(scoreTable);
    game.page = PAGE_SCORES;
}

void quitGame(int) {
    quitRequested = 1;
}

void restartGame(int) {
    quitRequested = 1;
    restartRequested = 1;
}

// The difficulty items are the grades in order.
void startGame(int grade) {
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
    showScores(0);
}

void leaveMenuHelp(int) {
    game.page = (game.menuBeforeHelp >= 0 && game.menuBeforeHelp < MenuSystem::pageCount)
                    ? game.menuBeforeHelp
                    : PAGE_MAIN;
}

void openControls(int) {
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
    menuSystem.beginWait(item);
}

void clearAction(int item) {
    int keys[KEY_COUNT];
    const int n = bindings.keysOf(item, keys, KEY_COUNT);
    for (int i = 0; i < n; ++i)
        bindings.unbind(keys[i]);
}

void resetBindings(int) {
    bindings.setDefaults();
}

void controlChanged(int item) {
    menuSystem.controlChanged(item);
}

void soundChanged(int item) {
    menuSystem.soundChanged(item);
}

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

void setSteps(MenuItem& item, const Steps& steps, int value) {
    item.setChoiceCapacity(steps.count);
    for (int c = 0; c < steps.count; ++c)
        item.addChoice(std::to_string(steps.valueOf(c)).c_str());
    item.currentChoice = steps.choiceOf(value);
    item.stops = true;
}

// Mouse sensitivity as players know it: 100 is the game's normal 1000
// pixels a radian, 200 twice as fast.
int sensitivityPercent(int pixels) {
    return pixels > 0 ? (int)std::lround(100000.0 / pixels) : 0;
}
int sensitivityFromPercent(int percent) {
    return (int)std::lround(100000.0 / std::max(percent, 1));
}

// Writes one setting into the settings file at once. A file that could not
// be read is never written (the run keeps the value; the exit says so once).
// A key the file lacks goes after the last line beginning with `after`.
void keepSetting(const char* key, int value, const char* after = nullptr) {
    configFile.setOrAddInt(key, value, after);
    if (!configFile.isUnreadable()) configFile.save();
}

void setChoices(MenuItem& item, std::initializer_list<const char*> texts, int initial) {
    item.setChoiceCapacity(int(texts.size()));
    for (const char* t : texts)
        item.addChoice(t);
    item.currentChoice = initial;
}

} // namespace

// ---- the Display page and the monitor's modes ---------------------------------

namespace {

int textSizeChoice(int percent) {
    for (int i = textSizeStepCount - 1; i >= 0; --i)
        if (percent >= textSizeSteps[i]) return i;
    return 0;
}

constexpr int fieldOfViewStep = 5;
constexpr int fieldOfViewChoices = (maxFieldOfView - minFieldOfView) / fieldOfViewStep + 1;

int fieldOfViewChoice(float degrees) {
    const int nearest = (int)std::lround((degrees - (float)minFieldOfView) / (float)fieldOfViewStep);
    return std::clamp(nearest, 0, fieldOfViewChoices - 1);
}

// A Display setting is the player's at once: in the file, and on screen
// from the next frame.
void keepDisplaySetting(const char* key, int value) {
    keepSetting(key, value, "gfov");
    layoutWanted = true;
}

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
    size.currentChoice = textSizeChoice(textSize > 0 ? clampTextSize(textSize)
                                                     : defaultTextSize(windowHeight));
    size.changed = textSizeChanged;
    MenuItem& view = page.items[DISPLAY_FIELD_OF_VIEW];
    view.setChoiceCapacity(fieldOfViewChoices);
    for (int i = 0; i < fieldOfViewChoices; ++i)
        view.addChoice(std::to_string(minFieldOfView + i * fieldOfViewStep).c_str());
    view.currentChoice = fieldOfViewChoice(gfov);
    view.changed = fieldOfViewChanged;
}

// The file's modes ("video_mode_count" of them) and then the monitor's.
void offerModes(const ConfigFile& config, VideoMode* out, int& count, int& fileCount) {
    int modes = 0;
    config.getInt("video_mode_count", modes);
    fileCount = std::clamp(modes, 0, maxVideoModes);
    VideoMode file[maxVideoModes];
    for (int n = 0; n < fileCount; ++n) {
        config.getInt(ConfigFile::videoModeKey(n, 'x').c_str(), file[n].width);
        config.getInt(ConfigFile::videoModeKey(n, 'y').c_str(), file[n].height);
    }
    const DisplayModeList& d = displayModeList;
    count = offeredModes(file, fileCount, d.desktop, d.modes, d.count, out, maxVideoModes);
}

} // namespace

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
    addPage(menus[PAGE_DIFFICULTY], fonts, "Choose your difficulty",
            {{"Easy", S, startGame},
             {"Normal", S, startGame},
             {"Hard", S, startGame},
             {"Ultra Hard", S, startGame},
             {"back", S, show<PAGE_MAIN>}},
            0, 4);
    addPage(menus[PAGE_PAUSED], fonts, "Game paused",
            {{"Continue", S, backToGame}, {"Exit to main menu", S, show<PAGE_EXIT_CONFIRM>}}, 0,
            0);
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
    addPage(menus[PAGE_EXIT_CONFIRM], fonts, "Exit to main menu will lost current game, OK?",
            {{"Yes", S, show<PAGE_NAME>}, {"No", S, show<PAGE_PAUSED>}}, 0, 1);
    addPage(menus[PAGE_NAME], fonts, "Enter Your Name",
            {{"Name", ITEM_FIELD}, {"OK", S, enterScore}});
    // Filled each time it is shown.
    menus[PAGE_SCORES].init(1, fonts, "Top 10 Score List");
    addPage(menus[PAGE_CONGRATULATIONS], fonts, "Congratulations!!!",
            {{"Congratulations, You have compleat the game!", T},
             {"OK, You have compleat the game!", S, show<PAGE_NAME>}},
            1, 1);
    addPage(menus[PAGE_CREDITS], fonts, "Credits",
            {{creditsLine, T}, {"back", S, show<PAGE_MAIN>}}, 1, 1);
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
    controls.init(CTL_ITEM_COUNT, fonts, "Controls");
    for (int a = 0; a < ACTION_COUNT; ++a) {
        controls.addItem(actionName(a), S, waitForKey);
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
    for (int item = CTL_MOUSE_SENSITIVITY; item < CTL_BACK; ++item)
        ctl[item].changed = ::controlChanged;
    waitingItem_ = -1;
    controlsSerial_ = ~0u;

    addPage(menus[PAGE_SOUND], fonts, "Sound",
            {{"Music volume", S}, {"Effects volume", S}, {"back", S, backToOptions}}, 0,
            SND_BACK);
    MenuItem* snd = menus[PAGE_SOUND].items.get();
    setSteps(snd[SND_MUSIC], volumeSteps, musicVolume);
    setSteps(snd[SND_EFFECTS], volumeSteps, effectsVolume);
    snd[SND_MUSIC].changed = ::soundChanged;
    snd[SND_EFFECTS].changed = ::soundChanged;

    buildDisplayPage(menus[PAGE_DISPLAY], fonts);

    // Options: one choice list per setting, starting at the running value.
    MenuItem* opt = menus[PAGE_OPTIONS].items.get();
    offerModes(config, modes_, modeCount_, fileModes_);
    opt[OPT_RESOLUTION].setChoiceCapacity(modeCount_);
    for (int n = 0; n < modeCount_; ++n) {
        char label[MenuItem::choiceTextSize];
        std::snprintf(label, sizeof label, "%dx%d", modes_[n].width, modes_[n].height);
        opt[OPT_RESOLUTION].addChoice(label);
    }
    setChoices(opt[OPT_COLOUR_DEPTH], {"16", "32"}, 0);
    setChoices(opt[OPT_TEXTURE_QUALITY], {"Low", "Middle", "High"}, 0);
    setChoices(opt[OPT_FULLSCREEN], {"No", "Yes"}, 0);
    setChoices(opt[OPT_MOUSE_SENSITIVITY], {"Low", "Normal", "High"}, 0);
    setChoices(opt[OPT_SOUND], {"Off", "On"}, 0);
    setChoices(opt[OPT_DRAW_FPS], {"Off", "On"}, 0);
    setChoices(opt[OPT_VSYNC], {"No", "Yes"}, 0);
    for (const OptionSetting& o : optionSettings) {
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
    setChoices(name, {"player"}, 0);
    name.textField = std::make_unique<TextField>();
    name.textField->allowedChars = nameChars;
    name.textField->maxLength = nameMaxLength;
    name.textField->textBytes = MenuItem::choiceTextSize;
    name.textField->text = name.choices[0].data();
    name.textField->fonts = fonts;
    name.textField->fontSlot = 0;

    menuCount = pageCount;
    game.page = PAGE_MAIN;
    selectedItem = -1;
    scoreBackItem = 0;
}

VideoMode MenuSystem::offeredMode(int n) const {
    return n >= 0 && n < modeCount_ ? modes_[n] : VideoMode{};
}

int MenuSystem::keepChosenMode(int choice) {
    if (choice < fileModes_ || choice >= modeCount_) return choice;
    // After the file's own modes, which keep their order and their numbers.
    const int n = fileModes_;
    const VideoMode m = modes_[choice];
    const std::string x = ConfigFile::videoModeKey(n, 'x'), y = ConfigFile::videoModeKey(n, 'y');
    for (const auto& [key, value] : {std::pair{x, m.width}, std::pair{y, m.height}}) {
        if (configFile.has(key.c_str()))
            configFile.setInt(key.c_str(), value);
        else
            configFile.addInt(key.c_str(), value, "v_mode_");
    }
    if (configFile.has("video_mode_count"))
        configFile.setInt("video_mode_count", n + 1);
    else
        configFile.addInt("video_mode_count", n + 1, "v_mode_");
    // The list now holds it as a mode of the file's: it stays chosen.
    if (choice != n) std::swap(modes_[choice], modes_[n]);
    MenuItem& item = menus[PAGE_OPTIONS].items[OPT_RESOLUTION];
    std::swap(item.choices[size_t(choice)], item.choices[size_t(n)]);
    item.currentChoice = n;
    ++fileModes_;
    return n;
}

void MenuSystem::relayout(float width, float height, float slot0) {
    slot0Height = slot0;
    for (int i = 0; i < pageCount; ++i)
        menus[i].recentre(width, height, i == PAGE_SCORES ? slot0 * 0.5f : slot0);
    // Without a text size of the player's the picture's height picks it.
    Menu& display = menus[PAGE_DISPLAY];
    if (textSize <= 0 && display.itemCount > DISPLAY_TEXT_SIZE)
        display.items[DISPLAY_TEXT_SIZE].currentChoice = textSizeChoice(defaultTextSize((int)height));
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

void MenuSystem::buildScorePage(const ScoreTable& table) {
    Menu& page = menus[PAGE_SCORES];
    FontSet* fonts = page.fontSet;
    page.release();
    const int n = table.count();
    page.init(n + 1, fonts, "Top 10 Score List");
    for (int i = 0; i < n; ++i)
        page.addItem(table.scoreLine(i).c_str(), ITEM_TEXT);
    page.addItem("to Main Menu", ITEM_SELECTABLE, show<PAGE_MAIN>);
    page.highlighted = n;
    page.backItem = n;
    scoreBackItem = n;
    const float slot0 = (fonts && fonts->slotCount > 0) ? float(fonts->slotHeight(0)) : slot0Height;
    page.lineGap = slot0 * 0.5f;
}

int MenuSystem::optionValue(const OptionSetting& option) const {
    const int choice = menus[PAGE_OPTIONS].items[option.item].currentChoice;
    if (choice == optionStartChoice_[option.item]) return optionStart_[option.item];
    return option.valueOf(choice);
}

void MenuSystem::applyOptions() {
    MenuItem* opt = menus[PAGE_OPTIONS].items.get();
    int value[OPT_BACK] = {};
    for (const OptionSetting& o : optionSettings) {
        value[o.item] = optionValue(o);
        if (o.item == OPT_RESOLUTION) value[o.item] = keepChosenMode(value[o.item]);
        configFile.setInt(o.key, value[o.item]);
    }
    // The next visit starts from what was written.
    for (const OptionSetting& o : optionSettings) {
        optionStart_[o.item] = value[o.item];
        optionStartChoice_[o.item] = opt[o.item].currentChoice;
    }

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

// ---- the Controls and Sound pages -------------------------------------------

bool MenuSystem::fieldHasKeyboard() const {
    if (game.state != MENU || game.page != PAGE_NAME) return false;
    const Menu& page = menus[PAGE_NAME];
    return page.itemCount > 0 && page.items[page.highlighted].type == ITEM_FIELD;
}

void MenuSystem::refreshControlLines() {
    Menu& page = menus[PAGE_CONTROLS];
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
    controlsSerial_ = bindings.serial();
}

void MenuSystem::showControls() {
    Menu& page = menus[PAGE_CONTROLS];
    if (page.itemCount == CTL_ITEM_COUNT) {
        MenuItem* ctl = page.items.get();
        const int percent = sensitivityPercent(mouseSensitivity);
        ctl[CTL_MOUSE_SENSITIVITY].currentChoice =
            percent > 0 ? sensitivitySteps.choiceOf(percent) : -1;
        ctl[CTL_MOUSE_INVERT].currentChoice = mouseInvert == 1;
        ctl[CTL_PAD_LOOK_SPEED].currentChoice = lookSpeedSteps.choiceOf(padLookSpeed);
        ctl[CTL_PAD_INVERT].currentChoice = padInvert == 1;
        ctl[CTL_PAD_RUMBLE].currentChoice = padRumble != 0;
        ctl[CTL_FOCUS_PAUSE].currentChoice = focusPause != 0;
    }
    if (waitingItem_ >= 0) inputFeed.cancelCapture();
    waitingItem_ = -1;
    refreshControlLines();
    game.page = PAGE_CONTROLS;
}

void MenuSystem::showSound() {
    MenuItem* snd = menus[PAGE_SOUND].items.get();
    if (menus[PAGE_SOUND].itemCount == SND_ITEM_COUNT) {
        snd[SND_MUSIC].currentChoice = volumeSteps.choiceOf(musicVolume);
        snd[SND_EFFECTS].currentChoice = volumeSteps.choiceOf(effectsVolume);
    }
    game.page = PAGE_SOUND;
}

void MenuSystem::beginWait(int item) {
    if (item < 0 || item >= ACTION_COUNT) return;
    waitingItem_ = item;
    inputFeed.beginCapture();
    refreshControlLines();
}

void MenuSystem::bindFromPage(int action, int key) {
    if (action < 0 || action >= ACTION_COUNT || key <= KEY_NONE || key >= KEY_COUNT) return;
    if (bindings.actionOf(key) == action) return;
    int keys[KEY_COUNT];
    const int n = bindings.keysOf(action, keys, KEY_COUNT);
    int sameKind = 0;
    for (int i = 0; i < n; ++i)
        sameKind += isPadKey(keys[i]) == isPadKey(key);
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
            waitingItem_ = -1;
            if (c == InputFeed::Capture::key) bindFromPage(action, key);
            if (c == InputFeed::Capture::cleared) clearAction(action);
            refreshControlLines();
        }
    }
    if (bindings.serial() != controlsSerial_) refreshControlLines();
}

void MenuSystem::controlChanged(int item) {
    const MenuItem& it = menus[PAGE_CONTROLS].items[item];
    const int choice = it.currentChoice;
    switch (item) {
    case CTL_MOUSE_SENSITIVITY:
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

void MenuSystem::soundChanged(int item) {
    const int value = volumeSteps.valueOf(menus[PAGE_SOUND].items[item].currentChoice);
    if (item == SND_MUSIC) {
        musicVolume = value;
        keepSetting("musicVolume", value);
    } else if (item == SND_EFFECTS) {
        effectsVolume = value;
        keepSetting("effectsVolume", value);
    }
    soundSystem.setVolumes((float)musicVolume / 100.0f, (float)effectsVolume / 100.0f);
}

void MenuSystem::syncOptionSensitivity() {
    if (menus[PAGE_OPTIONS].itemCount <= OPT_MOUSE_SENSITIVITY) return;
    for (const OptionSetting& o : optionSettings) {
        if (o.item != OPT_MOUSE_SENSITIVITY) continue;
        optionStart_[o.item] = mouseSensitivity;
        optionStartChoice_[o.item] = menus[PAGE_OPTIONS].items[o.item].currentChoice =
            o.choiceOf(mouseSensitivity);
    }
}
