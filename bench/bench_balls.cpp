// SPDX-License-Identifier: GPL-2.0-or-later
// Ball update: the grid-filtered pair pass against the every-pair reference.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <utility>
#include <vector>

#include "core/FrameTimer.h"
#include "game/Game.h"
#include "game/Player.h"
#include "sim/Ball.h"
#include "sim/Random.h"
#include "sim/WorldScale.h"

namespace {

// Builds ball scenes as snapshots and times the ball update on them, with the grid and with every
// pair compared. A registered benchmark first asks scene() for its snapshot; runFrames or
// collideOnly then copies it back into the global ballList before each iteration, so both variants
// start from the same balls. Setup, restoring and timing share the globals ballList and player,
// and building a scene overwrites them, so the scene has to be fetched before restore is called.
constexpr float frameDt = 1.0f / 60.0f;
// Also the number of items counted per iteration, so the item rate in the report reads as
// simulated frames per second.
constexpr int framesPerIteration = 60;

// A copy detached from ballList, so the timed frames can move the live balls and the starting
// state survives for the next iteration.
struct Snapshot {
    std::vector<Ball> balls;
    int count = 0;
    unsigned seed = 0;
};

// Fresh records, as at program start, so every scene is built the same way.
void setUpWorld() {
    computeWorldScale();
    initBallGravity();
    player.initStartValues(&frameTimer);
    game.init(&ballList);
    ballList.allocate(BallList::capacity);
    // The bound is inclusive: capacity + 1 records are written, so allocate has to provide one
    // beyond the number it is given.
    for (int i = 0; i <= BallList::capacity; ++i)
        ballList.items[i] = Ball();
    ballList.count = 0;
}

// The 2000 balls of start-up, moved on by `warmFrames` frames.
Snapshot startupScene(int warmFrames) {
    setUpWorld();
    // Seeded right before the fill, so its random draws don't depend on what ran earlier.
    gameSrand(1);
    ballList.startupFill();
    // No fourth argument here: the warm-up is the same for both variants, whichever pair pass is
    // timed later.
    for (int f = 0; f < warmFrames; ++f)
        ballList.advance(frameDt, player.body(), ballsStalled);
    Snapshot s;
    s.count = ballList.count;
    s.balls.assign(ballList.items, ballList.items + ballList.count);
    return s;
}

// Easy level 701 as the level start sets it up, moved on by `warmFrames`.
Snapshot levelScene(int warmFrames) {
    setUpWorld();
    gameSrand(7);
    player.level = 701;
    game.startLevel(0, 701);
    // The player stands aside so the scene keeps all its balls.
    player.position = Vec3(0.0f, 1000.0f, 0.0f);
    for (int f = 0; f < warmFrames; ++f)
        ballList.advance(frameDt, player.body(), ballsStalled);
    Snapshot s;
    s.count = ballList.count;
    s.balls.assign(ballList.items, ballList.items + ballList.count);
    return s;
}

// Scenes are built once per kind and warm-up, before their first timing.
const Snapshot& scene(bool level, int warmFrames) {
    static std::map<std::pair<bool, int>, Snapshot> built;
    // Looked up first, because the arguments of emplace would build the whole scene even for a key
    // already present. References into a std::map stay valid when other scenes are added.
    auto it = built.find({level, warmFrames});
    if (it == built.end())
        it = built
                 .emplace(std::make_pair(level, warmFrames),
                          level ? levelScene(warmFrames) : startupScene(warmFrames))
                 .first;
    return it->second;
}

// Only the first s.count records are written; older ones behind them stay, and the count keeps
// them out of play.
void restore(const Snapshot& s) {
    ballList.count = s.count;
    for (int i = 0; i < s.count; ++i)
        ballList.items[i] = s.balls[i];
    // Every iteration draws from the same random sequence, whichever variant runs.
    gameSrand(12345);
}

// Times the whole advance; the copying in restore is kept off the clock by pausing.
template <bool everyPair> void runFrames(benchmark::State& state, const Snapshot& snap) {
    for (auto _ : state) {
        state.PauseTiming();
        restore(snap);
        state.ResumeTiming();
        for (int f = 0; f < framesPerIteration; ++f)
            ballList.advance(frameDt, player.body(), ballsStalled, everyPair);
        benchmark::DoNotOptimize(ballList.items[0].vel.x);
    }
    // Items are frames: 10 iterations count as 600.
    state.SetItemsProcessed(state.iterations() * framesPerIteration);
    state.counters["balls"] = snap.count;
}

// The pair pass alone on the scene, frame after frame of motion.
template <bool everyPair> void collideOnly(benchmark::State& state, const Snapshot& snap) {
    for (auto _ : state) {
        restore(snap);
        // Sums the passes alone. The moves between them run off the clock, but are needed so that
        // each pass meets new positions.
        double seconds = 0.0;
        for (int f = 0; f < framesPerIteration; ++f) {
            const auto start = std::chrono::steady_clock::now();
            if (everyPair)
                ballList.collideAllPairs();
            else
                ballList.collide();
            seconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            for (int i = 0; i < ballList.count; ++i)
                ballList.items[i].move(frameDt);
        }
        benchmark::DoNotOptimize(ballList.items[0].vel.x);
        // Reaches the report only for benchmarks registered with UseManualTime.
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * framesPerIteration);
}

// The scene is built or looked up before the timing loop starts, so its cost stays out of the
// result.
template <bool everyPair> void startupCollide(benchmark::State& state) {
    const Snapshot& snap = scene(false, (int)state.range(0));
    collideOnly<everyPair>(state, snap);
}

template <bool everyPair> void levelCollide(benchmark::State& state) {
    const Snapshot& snap = scene(true, (int)state.range(0));
    collideOnly<everyPair>(state, snap);
}

template <bool everyPair> void startupBalls(benchmark::State& state) {
    const Snapshot& snap = scene(false, (int)state.range(0));
    runFrames<everyPair>(state, snap);
}

template <bool everyPair> void easyLevel701(benchmark::State& state) {
    const Snapshot& snap = scene(true, (int)state.range(0));
    runFrames<everyPair>(state, snap);
}

} // namespace

// Argument: frames flown before the timed stretch of 60 frames.
BENCHMARK(startupBalls<false>)
    ->Name("Startup/grid")
    ->Arg(0)
    ->Arg(600)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(startupBalls<true>)
    ->Name("Startup/everyPair")
    ->Arg(0)
    ->Arg(600)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(easyLevel701<false>)->Name("EasyLevel701/grid")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(easyLevel701<true>)
    ->Name("EasyLevel701/everyPair")
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);
// Without UseManualTime the restoring and moving inside the loop would be counted as well.
BENCHMARK(startupCollide<false>)
    ->Name("StartupPairPass/grid")
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(startupCollide<true>)
    ->Name("StartupPairPass/everyPair")
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(levelCollide<false>)
    ->Name("EasyLevel701PairPass/grid")
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(levelCollide<true>)
    ->Name("EasyLevel701PairPass/everyPair")
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
