// The gamepad, played for real: the game runs in this process as runGame
// brings it up (settings, window, every game object) on a private Xvfb, and a
// pad is plugged in through SDL's virtual joystick. Its buttons and sticks
// reach the game the way a real pad's do: SDL's game controller layer, the
// platform seam, the window procedure, the bindings, the frame's input. Each
// test starts from a game with the pad plugged in.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/App.h"
#include "app/Window.h"
#include "console/Console.h"
#include "core/Bindings.h"
#include "core/Config.h"
#include "core/FrameTimer.h"
#include "core/Globals.h"
#include "core/Input.h"
#include "core/platform/Platform.h"
#include "game/Game.h"
#include "game/Player.h"
#include "render/Scene.h"
#include "sim/Ball.h"
#include "sim/WorldScale.h"
#include "support/Files.h"
#include "support/InProcessGame.h"
#include "ui/Menu.h"

namespace fs = std::filesystem;

namespace {

bool startGame() {
    return startGameInProcess("pad");
}

void frames(int n = 1) {
    runGameFrames(n);
}

bool framesUntil(const std::function<bool()>& done, double seconds = 30) {
    return runGameFramesUntil(done, seconds);
}

// A pad as SDL's virtual joystick: every standard button and axis, and a
// rumble that counts.
struct VirtualPad {
    int index = -1;
    SDL_Joystick* joystick = nullptr;
    int rumbles = 0;

    static int rumble(void* self, Uint16, Uint16) {
        ++static_cast<VirtualPad*>(self)->rumbles;
        return 0;
    }

    bool attach() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.button_mask = (1u << (SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1)) - 1;
        desc.name = "Korvane test pad";
        desc.userdata = this;
        desc.Rumble = rumble;
        index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) return false;
        joystick = SDL_JoystickOpen(index);
        if (!joystick) return false;
        // A trigger at rest is all the way out.
        axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
        axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
        return true;
    }
    void detach() {
        if (joystick) SDL_JoystickClose(joystick);
        joystick = nullptr;
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        index = -1;
    }
    void button(int b, bool down) { SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0); }
    void axis(int a, int value) { SDL_JoystickSetVirtualAxis(joystick, a, (Sint16)value); }
    // A press and release, a frame each.
    void tap(int b) {
        button(b, true);
        frames();
        button(b, false);
        frames();
    }
};

VirtualPad pad;

class PadEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(startGame()) << "the game did not start";
        live = 1;
        invisible = 1;
        if (pad.index < 0) {
            ASSERT_TRUE(pad.attach()) << SDL_GetError();
            ASSERT_TRUE(framesUntil([] { return platform::padCount() == 1; }));
        }
    }
    static std::string log() { return fileText("log.txt"); }
    static void inPlay() {
        game.state = GAME;
        if (console.closed != 1) console.close();
        frames(2);
        ASSERT_EQ(game.state, GAME);
    }
};

} // namespace

TEST_F(PadEndToEnd, APluggedInPadIsOpened) {
    EXPECT_EQ(platform::padCount(), 1);
    EXPECT_EQ(inputFeed.padsConnected(), 1);
    EXPECT_NE(log().find("Gamepad connected: Korvane test pad\n"), std::string::npos) << log();
}

TEST_F(PadEndToEnd, TheDPadTheStickAndAOpenAGame) {
    game.state = MENU;
    game.page = PAGE_MAIN;
    frames(2);
    Menu& main = menuSystem.menus[PAGE_MAIN];
    main.highlighted = 0;
    pad.tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    EXPECT_EQ(main.highlighted, 1);
    // The left stick steps once per push.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 30000);
    frames(3);
    EXPECT_EQ(main.highlighted, 2);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -30000);
    frames(2);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    frames(2);
    pad.tap(SDL_CONTROLLER_BUTTON_DPAD_UP);
    ASSERT_EQ(main.highlighted, 0);
    pad.tap(SDL_CONTROLLER_BUTTON_A); // "Start New Game"
    ASSERT_TRUE(framesUntil([] { return game.page == PAGE_DIFFICULTY; }));
    pad.tap(SDL_CONTROLLER_BUTTON_B); // the way back
    ASSERT_TRUE(framesUntil([] { return game.page == PAGE_MAIN; }));
    pad.tap(SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(framesUntil([] { return game.page == PAGE_DIFFICULTY; }));
    pad.tap(SDL_CONTROLLER_BUTTON_A); // "Easy"
    ASSERT_TRUE(framesUntil([] { return game.state == GAME; }));
    EXPECT_EQ(player.difficulty, 0);
    // The A that started the game does not jump in it.
    frames(3);
    EXPECT_EQ(player.jumping, 0);
}

TEST_F(PadEndToEnd, TheLeftStickWalksAtUpToTheWalkingSpeed) {
    inPlay();
    struct Case {
        int x, y;    // the stick
        float share; // of the walking speed
        float dirX, dirZ;
    } cases[] = {
        {0, -32767, 1.0f, 1, 0}, // pushed up: forward (+x at yaw 0)
        {32767, 0, 1.0f, 0, 1},  // right: strafe right (+z)
        {0, 32767, 1.0f, -1, 0},
        {0, -20000, (20000.0f / 32767.0f - 0.24f) / 0.76f, 1, 0}, // part way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // From well behind the middle: slow frames take long steps, and a
        // step past the arena's edge would not be taken at all.
        player.setPose(-8.0f * c.dirX, player.eyeHeight, -8.0f * c.dirZ, 0.0f, 1.0f, 0.0f, 0.0f,
                       0.0f);
        player.jumping = 0;
        pad.axis(SDL_CONTROLLER_AXIS_LEFTX, c.x);
        pad.axis(SDL_CONTROLLER_AXIS_LEFTY, c.y);
        frames(); // the stick's events arrive
        const Vec3 start = player.position;
        double time = 0;
        for (int i = 0; i < 5 && (player.position - start).length() < 4.0f; ++i) {
            frames();
            time += frameTimer.delta();
        }
        const float dx = player.position.x - start.x, dz = player.position.z - start.z;
        const float travelled = std::hypot(dx, dz);
        ASSERT_GT(travelled, 0.0f);
        EXPECT_NEAR(travelled, walkSpeed * c.share * (float)time, walkSpeed * (float)time * 0.02f);
        EXPECT_NEAR(dx / travelled, c.dirX, 1e-3f);
        EXPECT_NEAR(dz / travelled, c.dirZ, 1e-3f);
    }
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    frames(2);
    const Vec3 still = player.position;
    frames(3);
    EXPECT_FLOAT_EQ(player.position.x, still.x) << "centred: the player stands";
}

TEST_F(PadEndToEnd, TheRightStickLooksWithItsSpeedAndInvert) {
    inPlay();
    player.pitch = 0.0f;
    player.yaw = 0.0f;
    padLookSpeed = 90;
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    frames();
    const float yaw0 = player.yaw;
    double time = 0;
    // Less than a turn, however slow the frames.
    for (int i = 0; i < 4 && time < 1.0; ++i) {
        frames();
        time += frameTimer.delta();
    }
    EXPECT_NEAR(player.yaw - yaw0, 90.0 * M_PI / 180.0 * time, 0.02 * time) << "turns right";
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTX, 0);
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    frames(3);
    EXPECT_GT(player.pitch, 0.0f) << "the stick's down looks down";
    padInvert = 1;
    const float pitch = player.pitch;
    frames(3);
    EXPECT_LT(player.pitch, pitch) << "inverted, it looks up";
    padInvert = 0;
    padLookSpeed = 180;
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTY, 0);
    frames(2);
    const float yaw = player.yaw;
    frames(2);
    EXPECT_FLOAT_EQ(player.yaw, yaw) << "in the dead zone nothing turns";
}

TEST_F(PadEndToEnd, TheTriggerFiresTheBumpersSwitchAJumps) {
    inPlay();
    ASSERT_EQ(player.weapon, MACHINE_GUN);
    player.ammo = 60;
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    ASSERT_TRUE(framesUntil([] { return player.ammo <= 57; }));
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    frames(2);
    const int ammo = player.ammo;
    frames(5);
    EXPECT_EQ(player.ammo, ammo) << "let go: no more shots";
    pad.tap(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    EXPECT_EQ(player.weapon, SHOTGUN);
    pad.tap(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    EXPECT_EQ(player.weapon, MACHINE_GUN);
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    frames(2);
    EXPECT_EQ(player.weapon, SHOTGUN) << "the left trigger too";
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    frames();
    player.setPose(0.0f, player.eyeHeight, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    pad.tap(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(player.jumping, 1);
}

TEST_F(PadEndToEnd, APadThatCanRumbleDoesSoWhenThePlayerIsHurt) {
    inPlay();
    Ball ball;
    ball.kind = NORMAL;
    ball.touchDamage = 5.0f;
    live = 0;
    game.levelClock.rewind(1.0); // past the level's safe start
    const int before = pad.rumbles;
    player.collectBonus(ball, 1);
    EXPECT_EQ(pad.rumbles, before + 1);
    padRumble = 0;
    player.collectBonus(ball, 1);
    EXPECT_EQ(pad.rumbles, before + 1) << "the setting off: no rumble";
    padRumble = 1;
    live = 1;
    player.health = 100;
}

TEST_F(PadEndToEnd, BackShowsTheHelpAndBReturnsToPlay) {
    inPlay();
    pad.tap(SDL_CONTROLLER_BUTTON_BACK);
    ASSERT_TRUE(framesUntil([] { return game.state == MENU && game.page == PAGE_GAME_HELP; }));
    pad.tap(SDL_CONTROLLER_BUTTON_B);
    ASSERT_TRUE(framesUntil([] { return game.state == GAME; }));
}

TEST_F(PadEndToEnd, UnpluggingThePadDuringPlayPausesTheGame) {
    inPlay();
    pad.detach();
    ASSERT_TRUE(framesUntil([] { return game.state == MENU; }));
    EXPECT_EQ(game.page, PAGE_PAUSED);
    EXPECT_EQ(platform::padCount(), 0);
    EXPECT_NE(log().find("Gamepad disconnected\n"), std::string::npos) << log();
}

// From the pause page the pad alone ends the game through the pages to the scores.
TEST_F(PadEndToEnd, APadAloneLeavesTheGameAndEntersTheScore) {
    game.newGame();
    game.startLevel(0, 0);
    game.state = MENU;
    game.page = PAGE_PAUSED;
    menuSystem.menus[PAGE_PAUSED].highlighted = 0;
    pad.tap(SDL_CONTROLLER_BUTTON_START); // Start on the pause page: play on
    ASSERT_TRUE(framesUntil([] { return game.state == GAME; }));
    pad.tap(SDL_CONTROLLER_BUTTON_START); // and pause again
    ASSERT_TRUE(framesUntil([] { return game.page == PAGE_PAUSED && game.state == MENU; }));
    player.score = 4321;
    pad.tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN); // "Exit to main menu"
    pad.tap(SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(framesUntil([] { return game.page == PAGE_EXIT_CONFIRM; }));
    pad.tap(SDL_CONTROLLER_BUTTON_A); // "Yes"
    ASSERT_TRUE(framesUntil([] { return game.page == PAGE_NAME; }));
    pad.tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN); // past the name to "OK"
    pad.tap(SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(framesUntil([] { return game.page == PAGE_SCORES; }));
    EXPECT_NE(menuSystem.menus[PAGE_SCORES].itemTexts[0].find("player - 4321"), std::string::npos)
        << menuSystem.menus[PAGE_SCORES].itemTexts[0];
    pad.tap(SDL_CONTROLLER_BUTTON_A); // "to Main Menu"
    ASSERT_TRUE(framesUntil([] { return game.page == PAGE_MAIN; }));
}
