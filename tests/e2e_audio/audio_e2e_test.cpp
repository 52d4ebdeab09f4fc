// SPDX-License-Identifier: GPL-2.0-or-later
// The real game's sound, recorded by OpenAL Soft's wave backend and measured
// with sox.
#include "support/GameHarness.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

#include "../audio/AudioSupport.h"

namespace fs = std::filesystem;
using namespace audiotest;

namespace {

const std::string sourceFailureLine = "Nevar iel\xE2"
                                      "d\xE7"
                                      "t ska\xF2"
                                      "as avotus\n";

// Levels as sox reports them (full scale 1.0). Silence records as exact
// zeros; anything the game plays lies well above "audible" (about -48 dBFS).
constexpr double audibleRms = 0.004;
constexpr double audiblePeak = 0.02;
constexpr double silentPeak = 0.001;

// Points the game's OpenAL at a wave file in its folder.
fs::path recordInto(GameHarness& g) {
    const fs::path rec = g.dir() / "rec.wav";
    writeAlsoftConf(g.dir() / "alsoft-wave.conf", rec.string());
    g.setEnv("ALSOFT_CONF=" + (g.dir() / "alsoft-wave.conf").string());
    return rec;
}

const char* const music = "data/sounds/background/fla22k_01_loop.wav";

// Takes sounds out of the game's own copy of data/: their effects go silent,
// so what is left in a recording comes from what the test did.
void removeSounds(GameHarness& g, std::initializer_list<const char*> files) {
    g.copyData();
    for (const char* f : files) {
        ASSERT_TRUE(g.fileExists(f)) << f;
        g.removeFile(f);
    }
}

SoxStat finish(GameHarness& g, const fs::path& rec, const char* what) {
    g.terminate();
    EXPECT_EQ(g.waitExit(), 0) << g.readFile("stderr.txt");
    // The start of a recording is the window opening; measure from 1 s on.
    const SoxStat st = soxStat(rec, 1.0);
    std::printf("[ recording ] %s: %.2f s after the first second, max %.4f, rms %.4f\n", what,
                st.seconds, st.maxAmplitude, st.rmsAmplitude);
    return st;
}

} // namespace

TEST(AudioEndToEnd, MusicIsAudibleInTheMainMenu) {
    GameHarness g("audio-menu-music");
    const fs::path rec = recordInto(g);
    // The game's own delay measures the recording.
    g.writeFile("auto", "delay 4\ntime -l -t recorded\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(g.waitForLog(" recorded\n", 60)) << g.log();
    const SoxStat st = finish(g, rec, "main menu");
    ASSERT_TRUE(st.ok) << st.text;
    EXPECT_GT(st.seconds, 0.0) << "nothing was recorded";
    EXPECT_GT(st.rmsAmplitude, audibleRms) << st.text;
    EXPECT_GT(st.maxAmplitude, audiblePeak) << st.text;
    EXPECT_EQ(g.log().find(sourceFailureLine), std::string::npos) << g.log();
}

TEST(AudioEndToEnd, BouncingBallsAreLouderThanTheMenu) {
    // Without the music the menu is silent; the 2000 start-up balls after
    // "start" bounce off the floor and each other.
    struct Run {
        const char* name;
        const char* folder;
        const char* autoBatch;
        SoxStat st;
    };
    Run runs[] = {{"menu without music", "audio-balls-menu", "hidecon\n", {}},
                  {"2000 balls after start", "audio-balls-game", "hidecon\nstart\n", {}}};
    for (Run& r : runs) {
        GameHarness g(r.folder);
        removeSounds(g, {music});
        // The game's own delay measures the recording.
        g.writeFile("auto", std::string(r.autoBatch) + "delay 5\ntime -l -t recorded\n");
        const fs::path rec = recordInto(g);
        ASSERT_TRUE(g.start());
        ASSERT_TRUE(g.waitForWindow());
        ASSERT_TRUE(g.waitForLog(" recorded\n", 60)) << g.log();
        r.st = finish(g, rec, r.name);
        ASSERT_TRUE(r.st.ok) << r.st.text;
    }
    EXPECT_LT(runs[0].st.maxAmplitude, silentPeak) << runs[0].st.text;
    EXPECT_GT(runs[1].st.rmsAmplitude, audibleRms) << runs[1].st.text;
    EXPECT_GT(runs[1].st.rmsAmplitude, 5 * runs[0].st.rmsAmplitude);
}

TEST(AudioEndToEnd, MachineGunBurstIsAudible) {
    // A real game on Easy from the menu with only the weapon's sounds left,
    // so the recording is loud only while the trigger is held.
    struct Run {
        const char* name;
        bool fire;
        SoxStat st;
    };
    Run runs[] = {{"game, trigger untouched", false, {}}, {"game, burst held 2.5 s", true, {}}};
    for (Run& r : runs) {
        GameHarness g(std::string("audio-gun-") + (r.fire ? "burst" : "quiet"));
        // Bounces, bursts, and what a ball touching the player sets off (pain,
        // death, pickups, the stall loop) go too.
        removeSounds(g, {music, "data/hgrenb1a.wav", "data/hgrenb2a.wav", "data/rocklx1a.wav",
                         "data/sounds/player/pain25_1.wav", "data/sounds/player/pain50_1.wav",
                         "data/sounds/player/pain75_1.wav", "data/sounds/player/pain100_1.wav",
                         "data/sounds/player/death3.wav", "data/sounds/game/m_health.wav",
                         "data/sounds/game/ar2_pkup.wav", "data/sounds/game/wearoff.wav"});
        g.writeFile("auto", "hidecon\n");
        const fs::path rec = recordInto(g);
        ASSERT_TRUE(g.start());
        ASSERT_TRUE(g.waitForWindow());
        ASSERT_TRUE(g.waitForPage(MenuPage::main));
        g.key("Return"); // Start New Game
        ASSERT_TRUE(g.waitForPage(MenuPage::difficulty));
        g.key("Return"); // Easy
        ASSERT_TRUE(g.waitForGame());
        // The recording is measured from its first second on: the burst
        // starts past it and lasts 2.5 s of recording, then half a second
        // more takes the last shots. Both runs record the same stretch.
        auto recordedPast = [&](double s) {
            return GameHarness::waitUntil([&] { return recordedSeconds(rec) > s; }, 60);
        };
        ASSERT_TRUE(recordedPast(1.2));
        const double from = recordedSeconds(rec);
        if (r.fire) g.mouseDown();
        EXPECT_TRUE(recordedPast(from + 2.5));
        if (r.fire) g.mouseUp();
        EXPECT_TRUE(recordedPast(from + 3.0));
        r.st = finish(g, rec, r.name);
        ASSERT_TRUE(r.st.ok) << r.st.text;
    }
    EXPECT_LT(runs[0].st.maxAmplitude, silentPeak) << runs[0].st.text;
    EXPECT_GT(runs[1].st.maxAmplitude, audiblePeak) << runs[1].st.text;
    EXPECT_GT(runs[1].st.rmsAmplitude, audibleRms) << runs[1].st.text;
}

TEST(AudioEndToEnd, SoundOffNeverOpensTheRecording) {
    GameHarness g("audio-off");
    g.writeFile("korvane.config", configWith({{"soundStat", "0"}}));
    // A while of play, measured by the game.
    g.writeFile("auto", "hidecon\nstart\ndelay 3\ntime -l -t played\n");
    const fs::path rec = recordInto(g);
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(g.waitForLog(" played\n", 60)) << g.log();
    ASSERT_TRUE(g.running());
    g.terminate();
    EXPECT_EQ(g.waitExit(), 0) << g.readFile("stderr.txt");
    EXPECT_FALSE(fs::exists(rec));
    EXPECT_NE(g.log().find("Normal Shutdown\n"), std::string::npos) << g.log();
    EXPECT_EQ(g.log().find(sourceFailureLine), std::string::npos) << g.log();
}

TEST(AudioEndToEnd, WithoutADeviceTheGamePlaysOnSilently) {
    GameHarness g("audio-no-device");
    writeAlsoftConf(g.dir() / "alsoft-none.conf", ""); // the only driver cannot open
    g.setEnv("ALSOFT_CONF=" + (g.dir() / "alsoft-none.conf").string());
    // A while of play, measured by the game.
    g.writeFile("auto", "hidecon\nstart\ndelay 3\ntime -l -t played\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(g.waitForLog(" played\n", 60)) << g.log();
    ASSERT_TRUE(g.running()) << "the game stopped without sound";
    g.terminate();
    EXPECT_EQ(g.waitExit(), 0) << g.readFile("stderr.txt");
    const std::string log = g.log();
    EXPECT_NE(log.find(sourceFailureLine), std::string::npos) << log;
    EXPECT_NE(log.find("Normal Shutdown\n"), std::string::npos) << log;
}

// The Sound page's volumes, kept in the settings: the music at 0 is silent in
// the menu, the music at 100 with the effects at 0 still plays.
TEST(AudioEndToEnd, TheMusicVolumeOfTheSettingsIsWhatIsHeard) {
    struct Run {
        const char* music;
        const char* effects;
        bool audible;
    } runs[] = {{"0", "100", false}, {"100", "0", true}};
    for (const Run& r : runs) {
        SCOPED_TRACE(r.music);
        GameHarness g(std::string("audio-volume-") + r.music);
        g.writeFile("korvane.config",
                    configWith({{"musicVolume", r.music}, {"effectsVolume", r.effects}}));
        const fs::path rec = recordInto(g);
        g.writeFile("auto", "delay 4\ntime -l -t recorded\n");
        ASSERT_TRUE(g.start());
        ASSERT_TRUE(g.waitForWindow());
        ASSERT_TRUE(g.waitForLog(" recorded\n", 60)) << g.log();
        const SoxStat st = finish(g, rec, r.audible ? "music 100" : "music 0");
        ASSERT_TRUE(st.ok) << st.text;
        EXPECT_GT(st.seconds, 0.0) << "nothing was recorded";
        if (r.audible) {
            EXPECT_GT(st.rmsAmplitude, audibleRms) << st.text;
        } else {
            EXPECT_LT(st.maxAmplitude, silentPeak) << st.text;
        }
    }
}
