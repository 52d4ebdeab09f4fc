// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The Game: top-level state, the per-frame update, fades between levels, the
// one on-screen message and the ball stall bonus.
#include <optional>
#include <string>

#include "core/FrameTimer.h"
#include "core/GameClock.h"
#include "game/Difficulty.h"
#include "game/Pages.h"

class BallList;

enum GameState : int { MENU = 1, GAME = 2 };

// The black fade between levels and at the end of a game.
enum FadeState : int { FADE_IN = 0, FADE_NONE = 1, FADE_OUT = 2 };

// What the rules need from the rooms above them, handed in at start-up. An
// entry left empty reads as: console closed, every floor there.
struct GameHooks {
    bool (*consoleOpen)() = nullptr;         // the console has the keyboard
    bool (*floorReady)(int style) = nullptr; // the floor of this style has its texture
    void (*playerHurt)() = nullptr;          // a ball took health from the player
};
extern GameHooks gameHooks;

// Set while the stall bonus runs: no ball moves.
extern bool ballsStalled;

// Console variables read by the level set-up.
extern int floorChoice; // console word "floor": below 0 = random floor texture
extern int nopause;     // 1 = no timer ball in the levels

struct CursorPoint {
    int x = 0;
    int y = 0;
};

class Game {
  public:
    CursorPoint cursorAnchor;
    int page = PAGE_MAIN; // PageId shown in the MENU state
    int menuBeforeHelp = 0;
    DifficultyTable difficultyTable;
    FadeState fadeState = FADE_IN;
    float fadeLevel = 0; // 1.0 down to 0 while a fade runs
    float fadeRate = 0;  // per second; console "transpeed"
    float levelTimeLimit = 0;
    bool levelEnding = false;
    int levelSerial = 0; // counts level starts; the scene's sky follows it
    int floorStyle = 0;  // "floor" value of the level's floor: 0, 2, 3, or any other
    int state = 0; // GameState
    BallList* balls = nullptr;
    GameTimer stallClock;
    GameTimer levelClock;
    int stallSeconds = 0;
    bool stallActive = false;
    std::optional<std::string> messageText;
    GameTimer messageClock;
    float messageColour[4] = {0, 0, 0, 0};
    int messageFont = 0;
    bool messageVisible = false;
    float messageSeconds = 0;
    // The frame time of the frame before this one: what a press between the
    // two saw as the last frame's.
    float lastFrameDelta = 0;

    // Start-up: link the list and report its events to the rules, MENU,
    // centre the cursor, the difficulty table, fades at rest, no message.
    void init(BallList* list);

    // One frame of the rules, after the console's: input by state, the stall
    // expiry, then the help key (MENU; the frame then steps the page shown)
    // or the balls, the player and the message (GAME).
    void update();
    void readInput();
    // The game is being played: GAME, console hidden, mouse look and input
    // on. Only then does the pointer belong to mouse look.
    bool inPlay() const;
    bool consoleOpen() const;
    void showMessage(const char* text, float seconds, int fontSlot, float r, float g, float b,
                     float a);
    void expireMessage();
    void newGame();

    // Levels and scoring.
    void startLevel(int grade, int level);
    void spawnLevelBall(int grade, int level);
    // Once per GAME frame, after the scene is drawn: a cleared level fades
    // out, then the next one starts (or the game is complete).
    void checkLevelEnd();
    // Floor style for a level start (draws randomInt(0, 4) while needed).
    int chooseFloorStyle();

    // Player control in the GAME state.
    void playerInput();
    // The pause action (Escape) pauses, help (F1) shows the game help
    // (console closed).
    void leavePlayKeys();
    // A dead player: once the fade-in is over, fade out, then the name page.
    // True while the player is dead.
    bool gameOverStep();
    void walk(bool consoleClosed);
    void jump(bool consoleClosed);
    // The pointer's motion of this frame (PlayInput) turns the view.
    void mouseLook();
    // The right stick turns the view at padLookSpeed at full tilt.
    void padLook();
    // Turns the view by the given angles: the pitch stops short of straight
    // up and down, the yaw stays within a turn.
    void turnView(float pitchBy, float yawBy);
    void centreCursor();
    // Trigger step: runs each GAME frame while fire is held or was pressed.
    void triggerStep();

    // Stall bonus.
    void startStall(int level, int difficulty);
    void expireStall();

    // A fade is running (in or out).
    bool fading() const { return fadeState == FADE_IN || fadeState == FADE_OUT; }
    // One drawn frame of the running fade, after its overlay is drawn.
    void advanceFade(float dt);
    // Overlay alpha of the running fade: black fading in or out.
    float fadeAlpha() const;
};

extern Game game;
