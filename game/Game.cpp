/*
 * Drives one frame of the rules: input comes first, then, by state, the menu's help key or the
 * balls, the player and the message. The ball simulation reports back through simHooks, whose
 * functions pass bounces, hits and destroyed balls on to the sounds, the player and the level's
 * ball supply. The stall and the message are each armed by one call and ended by a check in
 * update, while advanceFade steps the fade separately. init links the ball list and the hooks, so
 * it comes before the first update.
 */
#include "game/Game.h"

#include <algorithm>
#include <climits>

#include "audio/SoundSystem.h"
#include "core/Globals.h"
#include "core/PlayInput.h"
#include "game/Player.h"
#include "sim/Ball.h"
#include "sim/WorldScale.h"

bool ballsStalled = false;
int floorChoice = -1;
int nopause = 0;

Game game;
GameHooks gameHooks;

namespace {

// What the ball pass reports, and what it means in this game.
void ballBounced(const Ball& ball) {
    soundSystem.playBounce(ball);
}

// With evershot on, the replacement ball spawns before the bonus is collected, so it uses the
// player's level as it stood at the hit.
void ballDestroyed(const Ball& ball, int byTouch) {
    if (evershot != 0) {
        ballList.spawnKind = NORMAL;
        game.spawnLevelBall(player.difficulty, player.level);
    }
    // Pickups, score, touch damage and the stall bonus (nothing unless alive).
    player.collectBonus(ball, byTouch);
}

void playerTouched() {
    player.breakRun();
}

void shotHit() {
    player.countHit();
}

} // namespace

// The hooks are plain functions acting on the globals game and player, not on this object. The
// global worldSize must be final by now, as the table works from a copy.
void Game::init(BallList* list) {
    balls = list;
    simHooks.bounced = ballBounced;
    simHooks.destroyed = ballDestroyed;
    simHooks.touchedPlayer = playerTouched;
    simHooks.shotHit = shotHit;
    state = MENU;
    centreCursor();
    difficultyTable.worldSize = worldSize;
    difficultyTable.init();
    fadeState = FADE_IN;
    fadeLevel = 1.0f;
    fadeRate = 1.0f;
    levelEnding = false;
    messageVisible = false;
    messageText.reset();
}

void Game::update() {
    readInput();
    expireStall();
    // The input step may just have switched the state.
    switch (state) {
    case MENU:
        // On a help page the key does nothing; otherwise menuBeforeHelp would be overwritten with
        // the help page itself and the way back lost.
        if (playInput.pressed(ACTION_HELP) && page != PAGE_MENU_HELP && page != PAGE_GAME_HELP) {
            menuBeforeHelp = page;
            page = PAGE_MENU_HELP;
        }
        break;
    case GAME:
        if (balls) balls->update(player.body(), ballsStalled);
        player.update();
        expireStall();
        expireMessage();
        break;
    default:
        break;
    }
    // Stored last, so readInput in the next frame still sees this frame's time.
    lastFrameDelta = frameTimer.delta();
}

void Game::readInput() {
    if (state == GAME) {
        // The press comes first, as it came between the frames.
        if (playInput.pressed(ACTION_FIRE)) player.primeAutoFire(lastFrameDelta);
        playerInput();
        if (player.lifeState == ALIVE) {
            if (usemouse == 1) mouseLook();
            padLook();
        }
        soundSystem.updateListener();
        if (playInput.active(ACTION_FIRE)) triggerStep();
    }
}

bool Game::consoleOpen() const {
    return gameHooks.consoleOpen && gameHooks.consoleOpen();
}

bool Game::inPlay() const {
    return state == GAME && !consoleOpen() && usemouse == 1 && input != 0;
}

void Game::showMessage(const char* text, float seconds, int fontSlot, float r, float g, float b,
                       float a) {
    // Assigned in place when there is one: GCC 14 takes the emplace after a
    // reset for a read of the string it destroyed.
    if (messageText)
        messageText->assign(text ? text : "");
    else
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
    // Level 10 at difficulty 2 gives 2 + 4 + 2 = 8 seconds; the level's quarter drops its
    // remainder.
    stallSeconds = (int)std::clamp(seconds, (long long)INT_MIN, (long long)INT_MAX);
    stallActive = true;
    ballsStalled = true;
}

void Game::expireStall() {
    // A negative length ends at the first check.
    if (stallActive && (double)(float)stallSeconds - stallClock.elapsed() < 0.0) {
        stallActive = false;
        stallClock.lap();
        soundSystem.stopStallLoop();
        ballsStalled = false;
    }
}

void Game::advanceFade(float dt) {
    if (!fading()) return;
    fadeLevel -= dt * fadeRate;
    if (fadeLevel <= 0.0f) {
        fadeLevel = 1.0f;
        fadeState = FADE_NONE;
    }
}

float Game::fadeAlpha() const {
    // fadeLevel falls from 1 to 0 in both directions, so at 0.25 a fade-in draws alpha 0.25 and a
    // fade-out 0.75.
    return fadeState == FADE_OUT ? 1.0f - fadeLevel : fadeLevel;
}
