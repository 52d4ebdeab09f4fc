#include "game/Game.h"

#include <algorithm>
#include <climits>

#include "app/Globals.h"
#include "app/Input.h"
#include "audio/SoundSystem.h"
#include "console/Console.h"
#include "game/Player.h"
#include "render/Menu.h"
#include "sim/Ball.h"

bool ballsStalled = false;
int floorChoice = -1;
int nopause = 0;

Game game;

void Game::init(BallList* list) {
    balls = list;
    state = MENU;
    centreCursor();
    difficultyTable.worldSize = worldSize;
    difficultyTable.init();
    fadeState = 0;
    fadeLevel = 1.0f;
    fadeRate = 1.0f;
    levelEnding = false;
    messageVisible = false;
    messageText.reset();
}

void Game::update() {
    console.update();
    readInput();
    expireStall();
    // The input step may just have switched the state.
    switch (state) {
    case MENU:
        menuSystem.actions();
        if (keyDown[VK_F1] && menuSystem.currentMenu != PAGE_MENU_HELP &&
            menuSystem.currentMenu != PAGE_GAME_HELP) {
            menuBeforeHelp = menuSystem.currentMenu;
            menuSystem.currentMenu = PAGE_MENU_HELP;
        }
        break;
    case GAME:
        if (balls) balls->update();
        player.update();
        expireStall();
        expireMessage();
        break;
    default:
        break;
    }
}

void Game::readInput() {
    if (state == MENU) {
        menuSystem.handleKey();
    } else if (state == GAME) {
        playerInput();
        if (player.lifeState == ALIVE && usemouse == 1) mouseLook();
        soundSystem.updateListener();
        if (mouseButtonDown) triggerStep();
    }
}

bool Game::inPlay() const {
    return state == GAME && console.closed == 1 && usemouse == 1 && input != 0;
}

void Game::showMessage(const char* text, float seconds, int fontSlot, float r, float g, float b,
                       float a) {
    messageText.reset();
    messageText.emplace(text ? text : "");
    messageFont = fontSlot;
    messageColour[0] = r;
    messageColour[1] = g;
    messageColour[2] = b;
    messageColour[3] = a;
    messageClock.lap();
    messageVisible = true;
    messageSeconds = seconds;
}

void Game::expireMessage() {
    if (messageClock.elapsed() > (double)messageSeconds && messageVisible) {
        messageVisible = false;
        messageText.reset();
    }
}

void Game::newGame() {
    player.reset();
    player.ammo = 60;
}

void Game::startStall(int level, int difficulty) {
    stallClock.lap();
    soundSystem.playStallLoop();
    // Wide arithmetic: "set level" and "set hard" store any integer.
    long long seconds = (long long)(level / 4) + 2LL * difficulty + 2;
    stallSeconds = (int)std::clamp(seconds, (long long)INT_MIN, (long long)INT_MAX);
    stallActive = true;
    ballsStalled = true;
}

void Game::expireStall() {
    if (stallActive && (double)(float)stallSeconds - stallClock.elapsed() < 0.0) {
        stallActive = false;
        stallClock.lap();
        soundSystem.stopStallLoop();
        ballsStalled = false;
    }
}

void Game::advanceFade(float dt) {
    if (fadeState != 0 && fadeState != 2) return;
    fadeLevel -= dt * fadeRate;
    if (fadeLevel <= 0.0f) {
        fadeLevel = 1.0f;
        fadeState = 1;
    }
}

float Game::fadeAlpha() const {
    return fadeState == 2 ? 1.0f - fadeLevel : fadeLevel;
}
