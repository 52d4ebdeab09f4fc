#pragma once
// The Game: top-level state, the per-frame update, fades between levels, the
// one on-screen message and the ball stall bonus.
#include <optional>
#include <string>

#include "app/FrameTimer.h"
#include "game/Difficulty.h"

class BallList;

enum GameState : int { MENU = 1, GAME = 2 };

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
    int menuBeforeHelp = 0;
    DifficultyTable difficultyTable;
    int fadeState = 0;   // 0 fading in, 1 no fade, 2 fading out
    float fadeLevel = 0; // 1.0 down to 0 while a fade runs
    float fadeRate = 0;  // per second; console "transpeed"
    float levelTimeLimit = 0;
    bool levelEnding = false;
    int state = 0; // GameState
    BallList* balls = nullptr;
    FrameTimer stallClock;
    FrameTimer levelClock;
    int stallSeconds = 0;
    bool stallActive = false;
    std::optional<std::string> messageText;
    FrameTimer messageClock;
    float messageColour[4] = {0, 0, 0, 0};
    int messageFont = 0;
    bool messageVisible = false;
    float messageSeconds = 0;

    // Start-up: link the list, MENU, centre the cursor, the difficulty table,
    // fades at rest, no message.
    void init(BallList* list);

    void update();
    void readInput();
    // The game is being played: GAME, console hidden, mouse look and input
    // on. Only then does the pointer belong to mouse look.
    bool inPlay() const;
    void showMessage(const char* text, float seconds, int fontSlot, float r, float g, float b,
                     float a);
    void expireMessage();
    void newGame();

    // Levels and scoring.
    void startLevel(int grade, int level);
    void spawnLevelBall(int grade, int level);
    void checkLevelEnd();
    // Floor texture index for a level start (draws randomInt(0, 4) while needed).
    int chooseFloorTexture();

    // Player control in the GAME state.
    void playerInput();
    void mouseLook();
    void centreCursor();
    // Trigger step: runs each GAME frame while the left button is held.
    void triggerStep();

    // Stall bonus.
    void startStall(int level, int difficulty);
    void expireStall();

    // One drawn frame of the running fade (fade states 0 and 2 only).
    void advanceFade(float dt);
    // Overlay alpha of the running fade: black fading in or out.
    float fadeAlpha() const;
};

extern Game game;
