// The game's whole state as one list of fields: written, taken back, and
// hashed into the fingerprint that every demo line ends with.
#include "GameFixture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/GameClock.h"
#include "game/GameState.h"

namespace {

class GameStateTest : public GameRules {
  protected:
    void SetUp() override {
        GameRules::SetUp();
        // A game under way: a level with its balls, one of them bursting, a
        // message, the stall, a dying player's clock, the generator moved on.
        game.newGame();
        game.startLevel(2, 3);
        game.state = GAME;
        ballList.items[4].hit(999.0f, 0);
        game.showMessage(">You get more ammo", 2.0f, 2, 1, 1, 1, 1);
        game.startStall(3, 2);
        gameClock.advance(12.25f);
        player.deathClock.lap();
        player.score = 1234;
        live = 1;
        game.lastFrameDelta = 0.016f;
    }

    static std::vector<uint8_t> written() {
        std::vector<uint8_t> bytes(gameStateMaxBytes());
        bytes.resize(writeGameState(bytes.data(), bytes.size()));
        return bytes;
    }
};

TEST_F(GameStateTest, WhatIsWrittenComesBackWholeAndHashesTheSame) {
    const std::vector<uint8_t> bytes = written();
    ASSERT_GT(bytes.size(), 0u);
    EXPECT_LE(bytes.size(), gameStateMaxBytes());
    const uint64_t before = gameStateFingerprint();
    const Ball fifth = ballList.items[4];
    const int count = ballList.count;

    // Another game altogether.
    game.startLevel(0, 0);
    game.state = MENU;
    game.messageText.reset();
    gameSrand(99);
    gameClock.set(3.0);
    player.score = 0;
    live = 0;
    ASSERT_NE(gameStateFingerprint(), before);

    ASSERT_TRUE(readGameState(bytes.data(), bytes.size()));
    EXPECT_EQ(gameStateFingerprint(), before);
    EXPECT_EQ(ballList.count, count);
    EXPECT_EQ(ballList.items[4].state, DYING);
    EXPECT_FLOAT_EQ(ballList.items[4].pos.x, fifth.pos.x);
    EXPECT_EQ(ballList.items[4].clock, &frameTimer);
    EXPECT_EQ(game.state, GAME);
    EXPECT_EQ(message(), ">You get more ammo");
    EXPECT_TRUE(game.stallActive);
    EXPECT_EQ(player.score, 1234);
    EXPECT_EQ(live, 1);
    EXPECT_DOUBLE_EQ(player.deathClock.elapsed(), 0.0);
    EXPECT_DOUBLE_EQ(gameClock.now(), 12.25);
    // Written again, byte for byte the same.
    EXPECT_EQ(written(), bytes);
}

// One field changed, and the fingerprint tells. Every kind of field the
// rules hold is here, the unused ball records included: a new ball keeps the
// previous position of the record it is spawned into.
struct FieldCase {
    const char* name;
    std::function<void()> change;
};

TEST_F(GameStateTest, EveryFieldCountsInTheFingerprint) {
    const std::vector<FieldCase> cases = {
        {"ball position", [] { ballList.items[0].pos.x += 1e-6f; }},
        {"ball velocity", [] { ballList.items[1].vel.y = -ballList.items[1].vel.y; }},
        {"ball kind", [] { ballList.items[2].kind = STALL; }},
        {"ball state", [] { ballList.items[3].state = DEAD; }},
        {"ball burst", [] { ballList.items[4].burstAlpha -= 0.5f; }},
        {"ball spin", [] { ballList.items[0].spin.z = 3.0f; }},
        {"ball shown", [] { ballList.items[0].visible = false; }},
        {"unused record", [] { ballList.items[BallList::capacity - 1].prevPos.x = 0.25f; }},
        {"last record", [] { ballList.items[BallList::capacity].hitPoints = 7.0f; }},
        {"ball count", [] { --ballList.count; }},
        {"spawn kind", [] { ballList.spawnKind = AMMO; }},
        {"hidden slot", [] { ballList.hiddenSlot = 2; }},
        {"player position", [] { player.position.z += 0.5f; }},
        {"player view", [] { player.yaw = 0.75f; }},
        {"health", [] { player.health -= 27; }},
        {"score", [] { player.score += 1; }},
        {"level", [] { player.level = 4; }},
        {"ammo", [] { player.ammo = 59; }},
        {"weapon", [] { player.weapon = SHOTGUN; }},
        {"fire accumulator", [] { player.fireAccumulator = 0.3f; }},
        {"hit run", [] { player.hitRun = 3; }},
        {"shotgun clock", [] { player.shotgunClock.rewind(0.5); }},
        {"death clock", [] { player.deathClock.rewind(1.0); }},
        {"level clock", [] { game.levelClock.rewind(2.0); }},
        {"stall clock", [] { game.stallClock.rewind(1.0); }},
        {"message clock", [] { game.messageClock.rewind(1.0); }},
        {"message", [] { game.messageText.emplace(">You get more lives"); }},
        {"no message", [] { game.messageText.reset(); }},
        {"fade", [] { game.fadeState = FADE_OUT; }},
        {"page", [] { game.page = PAGE_PAUSED; }},
        {"state", [] { game.state = MENU; }},
        {"last step", [] { game.lastFrameDelta = 0.02f; }},
        {"stalled", [] { ballsStalled = !ballsStalled; }},
        {"game time", [] { gameClock.advance(0.001f); }},
        {"generator", [] { gameRand(); }},
        {"live", [] { live = 0; }},
        {"invisible", [] { invisible = 1; }},
        {"evershot", [] { evershot = 1; }},
        {"nopause", [] { nopause = 1; }},
        {"floor", [] { floorChoice = 2; }},
        {"usemouse", [] { usemouse = 0; }},
        {"input", [] { input = 0; }},
        {"draw", [] { draw = 0; }},
        {"ball gravity", [] { ballGravity.y = -2.0f; }},
        {"fade rate", [] { game.fadeRate = 2.0f; }},
        {"shotgun reload", [] { player.shotgunReload = 0.2f; }},
        {"mouse sensitivity", [] { mouseSensitivity = 500; }},
    };
    const std::vector<uint8_t> bytes = written();
    const uint64_t start = gameStateFingerprint();
    for (const FieldCase& c : cases) {
        c.change();
        EXPECT_NE(gameStateFingerprint(), start) << c.name;
        ASSERT_TRUE(readGameState(bytes.data(), bytes.size())) << c.name;
        EXPECT_EQ(gameStateFingerprint(), start) << c.name << ": taken back";
    }
    // The fingerprint reads; it changes nothing.
    EXPECT_EQ(gameStateFingerprint(), start);
    EXPECT_EQ(written(), bytes);
}

// Bytes that are not a state the game could hold are refused as a whole:
// the game stays exactly as it was.
TEST_F(GameStateTest, ABadStateIsRefusedAndChangesNothing) {
    const std::vector<uint8_t> good = written();
    // Offsets in the list (game/GameState.cpp): the clock (8 bytes), the
    // generator (4), nine console variables and the gravity (4 each), then
    // the Game: state, page, ...
    const size_t page = 8 + 4 + 9 * 4 + 12 + 4;
    auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> out = good;
        std::copy(bytes.begin(), bytes.end(), out.begin() + (std::ptrdiff_t)at);
        return out;
    };
    struct BadCase {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<BadCase> cases = {
        {"empty", {}},
        {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"cut in the Game", std::vector<uint8_t>(good.begin(), good.begin() + page + 2)},
        {"cut in the balls", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
        {"one byte more",
         [&] {
             std::vector<uint8_t> b = good;
             b.push_back(0);
             return b;
         }()},
        {"page 12", with(page, {12, 0, 0, 0})},
        {"page -1", with(page, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"fade 3", with(page + 8, {3, 0, 0, 0})},
        {"flag 2", with(page + 24, {2})},
        {"random bytes",
         [] {
             std::vector<uint8_t> b(4096);
             uint32_t x = 12345;
             for (uint8_t& v : b)
                 v = (uint8_t)((x = x * 1103515245u + 12345u) >> 24);
             return b;
         }()},
    };
    const uint64_t start = gameStateFingerprint();
    for (const BadCase& c : cases) {
        EXPECT_FALSE(checkGameState(c.bytes.data(), c.bytes.size())) << c.name;
        EXPECT_FALSE(readGameState(c.bytes.data(), c.bytes.size())) << c.name;
        EXPECT_EQ(gameStateFingerprint(), start) << c.name;
    }
    // The page field is where the cases say: the same bytes with a good page pass.
    EXPECT_TRUE(checkGameState(with(page, {PAGE_SCORES, 0, 0, 0}).data(), good.size()));
}

} // namespace
