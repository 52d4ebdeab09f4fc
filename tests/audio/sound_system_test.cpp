// SPDX-License-Identifier: GPL-2.0-or-later
// The sound system on the real OpenAL Soft, its output recorded by the wave
// backend into a file that sox measures.
#include <AL/al.h>
#include <AL/alc.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

#include "AudioSupport.h"
#include "core/Config.h"
#include "core/FrameTimer.h"
#include "audio/SoundSystem.h"
#include "game/Player.h"
#include "sim/Ball.h"
#include "sim/Random.h"
#include "support/Files.h"
#include "sim/WorldScale.h"

namespace fs = std::filesystem;
using namespace audiotest;

namespace {

// One folder per test process: the recording configuration and two sets of
// the 21 sound files, long ones (still playing while a test looks) and short
// ones (finished after a moment).
struct TestDirs {
    fs::path root;
    // Written by the wave driver while a device is open; sox measures it after shutdown has closed
    // the device.
    fs::path recording;
    fs::path longSet;
    fs::path shortSet;

    // Writes both clip sets and the configuration, and has to run before the process makes its
    // first OpenAL call, or ALSOFT_CONF would come too late.
    TestDirs() {
        root = makeTempDir("audio");
        recording = root / "rec.wav";
        longSet = root / "long";
        shortSet = root / "short";
        for (int i = 0; i < SOUND_BUFFER_COUNT; ++i) {
            // Each sound has its own tone, 20 Hz above the one before: index 0 is 220 Hz, index 5
            // is 320 Hz. Both sets use the same file names, so the working folder alone decides
            // which one is loaded.
            writeToneWav(longSet / soundFiles[i], 4.0, 220.0 + 20.0 * i);
            writeToneWav(shortSet / soundFiles[i], 0.05, 220.0 + 20.0 * i);
        }
        writeAlsoftConf(root / "alsoft.conf", recording.string());
        // OpenAL Soft reads its configuration once, at the first call.
        setenv("ALSOFT_CONF", (root / "alsoft.conf").c_str(), 1);
    }
    ~TestDirs() {
        // The overload with an error code does not throw on a failed removal; an exception leaving
        // a destructor would end the process.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// The static is built on the first call and shared by later ones, so the clips are written once.
// It is removed when the process exits normally.
TestDirs& dirs() {
    static TestDirs d;
    return d;
}

// The -1 defaults are values a source does not report for these settings, so a query that wrote
// nothing shows up as a mismatch.
struct SourceView {
    float gain = -1, pitch = -1, refDistance = -1;
    ALint looping = -1, buffer = -1, state = 0;
    float pos[3] = {0, 0, 0};
};

// Asks OpenAL instead of the pool's own fields, so a test sees what was really set. The index is a
// place in the pool, below sourceCount, and not OpenAL's name for the source.
SourceView viewOf(int index) {
    SourceView v;
    const ALuint s = soundSystem.sources[index].alSource;
    alGetSourcef(s, AL_GAIN, &v.gain);
    alGetSourcef(s, AL_PITCH, &v.pitch);
    alGetSourcef(s, AL_REFERENCE_DISTANCE, &v.refDistance);
    alGetSourcei(s, AL_LOOPING, &v.looping);
    alGetSourcei(s, AL_BUFFER, &v.buffer);
    alGetSourcei(s, AL_SOURCE_STATE, &v.state);
    alGetSourcefv(s, AL_POSITION, v.pos);
    return v;
}

// Counts by OpenAL's state whatever the effect, where countPlaying looks at one effect. The limit
// tests compare the two.
int totalPlaying() {
    int n = 0;
    for (int i = 0; i < soundSystem.sourceCount; ++i)
        if (viewOf(i).state == AL_PLAYING) ++n;
    return n;
}

// The unit view vector, worked out here so that the expected direction does not come from the code
// under test. Yaw turns in the x-z plane starting at +x, and a positive pitch looks down because y
// is -sin(pitch). Pitch 0 and yaw 0 give (1, 0, 0).
Vec3 lookDirOf(float pitch, float yaw) {
    return Vec3((float)(std::cos((double)pitch) * std::cos((double)yaw)),
                (float)-std::sin((double)pitch),
                (float)(std::cos((double)pitch) * std::sin((double)yaw)));
}

// Gives up after 1000 rounds of 10 ms, about ten seconds, without failing the test, so the caller
// has to check the state afterwards.
void waitUntilStopped(int index) {
    // A bounded wait for the mixer to reach the end of a short clip.
    for (int i = 0; i < 1000 && viewOf(index).state == AL_PLAYING; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// A miss rings only one time in four; keep missing until one does.
void missUntilRicochet(SoundSystem& s) {
    // The loop waits for one more ricochet than before, not for any ricochet. At the effect's
    // limit the count cannot rise, and the loop ends after its 200 tries; that is how the limit
    // case can ask six times and find three.
    const int before = s.countPlaying(EFFECT_RICOCHET);
    for (int i = 0; i < 200 && s.countPlaying(EFFECT_RICOCHET) == before; ++i)
        s.playRicochet();
}

// Runs each test on a freshly started sound system, with long clips and full volume unless a
// derived fixture overrides clipSet or volume. SetUp puts the folder, soundStat, sndVol and the
// listener in place before init, and TearDown undoes them, because soundSystem and the settings
// are globals that outlive the fixture.
class SoundTest : public ::testing::Test {
  protected:
    // SetUp calls this and volume(), not the constructor, so an override in a derived fixture is
    // reached.
    virtual fs::path clipSet() { return dirs().longSet; }
    virtual float volume() { return 1.0f; }

    void SetUp() override {
        const fs::path set = clipSet();
        // init takes no path: the clips are found by their relative names from the working folder.
        ASSERT_EQ(chdir(set.c_str()), 0);
        soundStat = 1;
        sndVol = volume();
        // Uneven numbers, different on each axis, so a swapped or dropped coordinate cannot pass
        // unnoticed. The last two arguments are pitch and yaw.
        eye.setPose(1.0f, 1.3f, -2.0f, 0.0f, 1.0f, 0.0f, 0.2f, 0.7f);
        // The listener goes on following this eye: later tests move the eye and call only
        // updateListener.
        soundSystem.listener = eye.listener();
        ball.pos = Vec3(-3.0f, 4.0f, 2.5f);
        ASSERT_TRUE(soundSystem.init());
        // A true result from init does not prove there is a device, since init also returns true
        // with the sound off and an empty pool. The full pool does.
        ASSERT_EQ(soundSystem.sourceCount, SOUND_SOURCE_MAX) << "no recording device";
    }
    void TearDown() override {
        SoundSystem::shutdown();
        soundSystem.musicVolume = soundSystem.effectsVolume = 1.0f;
        // The eye dies with the fixture while soundSystem stays, so the global must not keep a
        // listener made from it.
        soundSystem.listener = Listener{};
        soundStat = 1;
        sndVol = 1.0f;
        ASSERT_EQ(chdir(dirs().root.c_str()), 0);
    }

    Player eye;
    Ball ball;
};

} // namespace

TEST_F(SoundTest, PoolHoldsThirtySourcesAndTheThirtyFirstRequestFails) {
    for (int i = 0; i < soundSystem.sourceCount; ++i) {
        const SourceView v = viewOf(i);
        EXPECT_FLOAT_EQ(v.gain, 1.0f);
        EXPECT_FLOAT_EQ(v.pitch, 1.0f);
        // The distance is tied to the world's size, so the expected value is derived from
        // worldSize instead of being a fixed number.
        EXPECT_FLOAT_EQ(v.refDistance, worldSize * 0.5f);
        EXPECT_EQ(v.looping, AL_FALSE);
    }
    // Starting again keeps the running pool.
    const unsigned int first = soundSystem.sources[0].alSource;
    EXPECT_TRUE(soundSystem.init());
    EXPECT_EQ(soundSystem.sourceCount, SOUND_SOURCE_MAX);
    EXPECT_EQ(soundSystem.sources[0].alSource, first);

    // The shotgun has no limit of its own, so it can fill the whole pool. The long clips keep all
    // sources busy for the rest of the test.
    for (int i = 0; i < SOUND_SOURCE_MAX; ++i)
        soundSystem.playShotgun();
    EXPECT_EQ(soundSystem.countPlaying(EFFECT_SHOTGUN), SOUND_SOURCE_MAX);

    // -7 is no valid index, so finding it unchanged shows that a refused request leaves the output
    // alone.
    int index = -7;
    EXPECT_FALSE(soundSystem.acquireSource(index, EFFECT_JUMP, 1));
    EXPECT_EQ(index, -7);
    soundSystem.playJump(); // a short sound gets no source either
    EXPECT_EQ(soundSystem.countPlaying(EFFECT_JUMP), 0);
    EXPECT_EQ(soundSystem.countPlaying(EFFECT_SHOTGUN), SOUND_SOURCE_MAX);

    // Stopping one frees exactly that one.
    alSourceStop(soundSystem.sources[17].alSource);
    ASSERT_TRUE(soundSystem.acquireSource(index, EFFECT_JUMP, 1));
    // All the other sources are still playing, so 17 is the only one that can be handed out.
    EXPECT_EQ(index, 17);
    EXPECT_EQ(soundSystem.sources[17].effect, EFFECT_JUMP);
    // The third argument of acquireSource ends up here: 1 marks a sound that moves with the
    // listener.
    EXPECT_EQ(soundSystem.sources[17].follows, 1);
}

struct LimitCase {
    const char* name;
    // Receives the number of the call, so a case can ask for something different each time.
    std::function<void(SoundSystem&, const Ball&, int call)> play;
    int effect;
    int calls;
    // The effect's limit, or the same number as calls when no limit is expected to act.
    int expectPlaying;
};

class SoundLimitTest : public SoundTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(SoundLimitTest, EffectPlaysNoMoreThanItsLimit) {
    const LimitCase& c = GetParam();
    gameSrand(7);
    // The calls follow each other far faster than a 4 second clip ends, so what still plays
    // afterwards is what the limit let through.
    for (int i = 0; i < c.calls; ++i)
        c.play(soundSystem, ball, i);
    EXPECT_EQ(soundSystem.countPlaying(c.effect), c.expectPlaying);
    EXPECT_EQ(totalPlaying(), c.expectPlaying) << "another effect took a source";
}

// Seven different samples, one for each call of the sampleOneAtATime case. They all play as
// EFFECT_SAMPLE, so whichever starts first has to keep the others out.
const int sampleOrder[] = {SAMPLE_IMPRESSIVE, SAMPLE_EXCELLENT, SAMPLE_DEATH, SAMPLE_WEAPON_SWITCH,
                           SAMPLE_NO_AMMO,    SAMPLE_HEALTH,    SAMPLE_AMMO};

// Where calls is above expectPlaying the limit is at work: nine explosions leave four playing. The
// shotgun's 12 out of 12 shows the opposite, an effect held back by nothing but the pool.
INSTANTIATE_TEST_SUITE_P(
    Effects, SoundLimitTest,
    ::testing::Values(
        LimitCase{"explosion", [](SoundSystem& s, const Ball& b, int) { s.playExplosion(b); },
                  EFFECT_EXPLOSION, 9, 4},
        LimitCase{"machineGun", [](SoundSystem& s, const Ball&, int) { s.playMachineGun(); },
                  EFFECT_MACHINE_GUN, 9, 4},
        LimitCase{"ricochet", [](SoundSystem& s, const Ball&, int) { missUntilRicochet(s); },
                  EFFECT_RICOCHET, 6, 3},
        LimitCase{"shotgunUnlimited", [](SoundSystem& s, const Ball&, int) { s.playShotgun(); },
                  EFFECT_SHOTGUN, 12, 12},
        LimitCase{"bounce", [](SoundSystem& s, const Ball& b, int) { s.playBounce(b); },
                  EFFECT_BOUNCE, 9, 3},
        LimitCase{"pain", [](SoundSystem& s, const Ball&, int) { s.playPain(); }, EFFECT_PAIN, 5,
                  1},
        LimitCase{"jump", [](SoundSystem& s, const Ball&, int) { s.playJump(); }, EFFECT_JUMP, 5,
                  1},
        LimitCase{"footsteps", [](SoundSystem& s, const Ball&, int) { s.playFootsteps(); },
                  EFFECT_FOOTSTEPS, 5, 1},
        LimitCase{"sampleOneAtATime",
                  [](SoundSystem& s, const Ball&, int i) { s.playSample(sampleOrder[i % 7]); },
                  EFFECT_SAMPLE, 7, 1},
        LimitCase{"music", [](SoundSystem& s, const Ball&, int) { s.playMusic(); }, EFFECT_MUSIC, 3,
                  1},
        LimitCase{"stallLoop", [](SoundSystem& s, const Ball&, int) { s.playStallLoop(); },
                  EFFECT_STALL_LOOP, 3, 1}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST_F(SoundTest, AnnouncementDuringAPickupSampleIsNotHeard) {
    soundSystem.playSample(SAMPLE_HEALTH);
    soundSystem.playSample(SAMPLE_IMPRESSIVE);
    int index = -1;
    ASSERT_TRUE(soundSystem.findPlaying(EFFECT_SAMPLE, index));
    // The later sample is dropped rather than swapped in, so the source still holds the first
    // one's buffer. soundBuffers turns a sample's index into OpenAL's buffer name, which AL_BUFFER
    // returns as a signed number.
    EXPECT_EQ(viewOf(index).buffer, (ALint)soundBuffers[SAMPLE_HEALTH]);
    EXPECT_EQ(soundSystem.countPlaying(EFFECT_SAMPLE), 1);
}

// The 0.05 second clips let a source reach its natural end within a test, which the long set would
// delay by four seconds.
class ShortClipTest : public SoundTest {
    fs::path clipSet() override { return dirs().shortSet; }
};

TEST_F(ShortClipTest, FinishedSourceKeepsItsEffectButNoLongerCountsAsPlaying) {
    soundSystem.playJump();
    int index = -1;
    ASSERT_TRUE(soundSystem.findPlaying(EFFECT_JUMP, index));
    EXPECT_EQ(soundSystem.countPlaying(EFFECT_JUMP), 1);

    waitUntilStopped(index);
    ASSERT_EQ(viewOf(index).state, AL_STOPPED);
    // The effect number outlives the sound, so it alone cannot tell whether something plays.
    // countPlaying and findPlaying have to take OpenAL's state into account as well.
    EXPECT_EQ(soundSystem.sources[index].effect, EFFECT_JUMP);
    EXPECT_EQ(soundSystem.countPlaying(EFFECT_JUMP), 0);
    int found = -1;
    EXPECT_FALSE(soundSystem.findPlaying(EFFECT_JUMP, found));
    EXPECT_EQ(found, -1);

    // The limit of one is free again and the finished source is reused.
    soundSystem.playJump();
    EXPECT_EQ(soundSystem.countPlaying(EFFECT_JUMP), 1);
    ASSERT_TRUE(soundSystem.findPlaying(EFFECT_JUMP, found));
    EXPECT_EQ(found, index);
}

struct StopCase {
    const char* name;
    // Member pointers let one test body drive both pairs. play, stop and effect must belong
    // together, or the counts below make no sense.
    void (SoundSystem::*play)();
    void (SoundSystem::*stop)();
    int effect;
};

class SoundStopTest : public SoundTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(SoundStopTest, StopCutsOnlyItsOwnEffect) {
    const StopCase& c = GetParam();
    // The music is the bystander: a stop that reached beyond its own effect would end it too.
    soundSystem.playMusic();
    (soundSystem.*c.play)();
    ASSERT_EQ(soundSystem.countPlaying(c.effect), 1);
    (soundSystem.*c.stop)();
    EXPECT_EQ(soundSystem.countPlaying(c.effect), 0);
    EXPECT_EQ(soundSystem.countPlaying(EFFECT_MUSIC), 1);
    (soundSystem.*c.stop)(); // nothing left to stop
    EXPECT_EQ(soundSystem.countPlaying(EFFECT_MUSIC), 1);
    // Walking on restarts the sound.
    (soundSystem.*c.play)();
    EXPECT_EQ(soundSystem.countPlaying(c.effect), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, SoundStopTest,
    ::testing::Values(StopCase{"footsteps", &SoundSystem::playFootsteps,
                               &SoundSystem::stopFootsteps, EFFECT_FOOTSTEPS},
                      StopCase{"stallLoop", &SoundSystem::playStallLoop,
                               &SoundSystem::stopStallLoop, EFFECT_STALL_LOOP}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// Settings each effect gives its source, checked at sndVol 0.5.
struct SettingsCase {
    const char* name;
    // Starts the effect once. The ricochet's version retries, because a single miss may be silent.
    std::function<void(SoundSystem&, const Ball&)> play;
    int effect;
    // The effect's own share of the volume setting: the explosion's 0.6 at sndVol 0.5 gives a gain
    // of 0.3.
    float gainFactor;
    bool looping;
    bool follows;
    // All the buffers the effect may pick, as indexes into soundBuffers. Bounce and pain pick at
    // random, so they list more than one.
    std::set<int> buffers;
};

// At 0.5 instead of 1, a gain that left out the volume setting would no longer match.
class SoundSettingsTest : public SoundTest, public ::testing::WithParamInterface<SettingsCase> {
    float volume() override { return 0.5f; }
};

TEST_P(SoundSettingsTest, EffectScalesTheVolumeSetting) {
    const SettingsCase& c = GetParam();
    for (int i = 0; i < soundSystem.sourceCount; ++i)
        ASSERT_FLOAT_EQ(viewOf(i).gain, 0.5f);

    // Leave a looping, quieter sound behind on source 0 first: taking the
    // source again must reset gain and looping before the effect's own.
    soundSystem.playMusic();
    // Stopping through OpenAL frees the source but leaves the music's looping and its 0.3 share of
    // the gain on it.
    alSourceStop(soundSystem.sources[0].alSource);

    c.play(soundSystem, ball);
    int index = -1;
    ASSERT_TRUE(soundSystem.findPlaying(c.effect, index));
    // Nothing is playing at this point, and the search hands out the first free source, so the
    // effect lands on the one the music left behind.
    EXPECT_EQ(index, 0);
    const SourceView v = viewOf(index);
    EXPECT_FLOAT_EQ(v.gain, 0.5f * c.gainFactor);
    EXPECT_FLOAT_EQ(v.pitch, 1.0f);
    EXPECT_EQ(v.looping, c.looping ? AL_TRUE : AL_FALSE);
    EXPECT_EQ(soundSystem.sources[index].follows, c.follows ? 1 : 0);
    // The case lists indexes while OpenAL reports buffer names, so they are translated before the
    // comparison.
    std::set<ALint> names;
    for (int b : c.buffers)
        names.insert((ALint)soundBuffers[b]);
    EXPECT_TRUE(names.count(v.buffer)) << "buffer " << v.buffer;

    // A following sound sits one unit ahead of the eye, as the look direction has length 1. The
    // others sit at the ball, except the ricochet, whose place depends on the aim and is checked
    // by RicochetTest.
    const Vec3 front = eye.position + lookDirOf(eye.pitch, eye.yaw);
    if (c.follows) {
        EXPECT_FLOAT_EQ(v.pos[0], front.x);
        EXPECT_FLOAT_EQ(v.pos[1], front.y);
        EXPECT_FLOAT_EQ(v.pos[2], front.z);
    } else if (c.effect != EFFECT_RICOCHET) {
        EXPECT_FLOAT_EQ(v.pos[0], ball.pos.x);
        EXPECT_FLOAT_EQ(v.pos[1], ball.pos.y);
        EXPECT_FLOAT_EQ(v.pos[2], ball.pos.z);
    }
}

// One row for each effect, with its gain share, looping, following and possible buffers. A SAMPLE_
// constant serves directly as an index into soundBuffers, which is why sampleAmmo lists
// SAMPLE_AMMO among its buffers.
INSTANTIATE_TEST_SUITE_P(
    Effects, SoundSettingsTest,
    ::testing::Values(SettingsCase{"explosion",
                                   [](SoundSystem& s, const Ball& b) { s.playExplosion(b); },
                                   EFFECT_EXPLOSION,
                                   0.6f,
                                   false,
                                   false,
                                   {BUFFER_EXPLOSION}},
                      SettingsCase{"machineGun",
                                   [](SoundSystem& s, const Ball&) { s.playMachineGun(); },
                                   EFFECT_MACHINE_GUN,
                                   1.0f,
                                   false,
                                   true,
                                   {BUFFER_MACHINE_GUN}},
                      SettingsCase{"ricochet",
                                   [](SoundSystem& s, const Ball&) { missUntilRicochet(s); },
                                   EFFECT_RICOCHET,
                                   1.0f,
                                   false,
                                   false,
                                   {BUFFER_RICOCHET}},
                      SettingsCase{"shotgun",
                                   [](SoundSystem& s, const Ball&) { s.playShotgun(); },
                                   EFFECT_SHOTGUN,
                                   0.5f,
                                   false,
                                   true,
                                   {BUFFER_SHOTGUN}},
                      SettingsCase{"bounce",
                                   [](SoundSystem& s, const Ball& b) { s.playBounce(b); },
                                   EFFECT_BOUNCE,
                                   0.3f,
                                   false,
                                   false,
                                   {BUFFER_BOUNCE_A, BUFFER_BOUNCE_B}},
                      SettingsCase{
                          "pain",
                          [](SoundSystem& s, const Ball&) { s.playPain(); },
                          EFFECT_PAIN,
                          1.0f,
                          false,
                          true,
                          {BUFFER_PAIN_25, BUFFER_PAIN_50, BUFFER_PAIN_75, BUFFER_PAIN_100}},
                      SettingsCase{"jump",
                                   [](SoundSystem& s, const Ball&) { s.playJump(); },
                                   EFFECT_JUMP,
                                   1.0f,
                                   false,
                                   true,
                                   {BUFFER_JUMP}},
                      SettingsCase{"footsteps",
                                   [](SoundSystem& s, const Ball&) { s.playFootsteps(); },
                                   EFFECT_FOOTSTEPS,
                                   1.0f,
                                   false,
                                   true,
                                   {BUFFER_FOOTSTEPS}},
                      SettingsCase{"sampleAmmo",
                                   [](SoundSystem& s, const Ball&) { s.playSample(SAMPLE_AMMO); },
                                   EFFECT_SAMPLE,
                                   1.0f,
                                   false,
                                   true,
                                   {SAMPLE_AMMO}},
                      SettingsCase{"music",
                                   [](SoundSystem& s, const Ball&) { s.playMusic(); },
                                   EFFECT_MUSIC,
                                   0.3f,
                                   true,
                                   true,
                                   {BUFFER_MUSIC}},
                      SettingsCase{"stallLoop",
                                   [](SoundSystem& s, const Ball&) { s.playStallLoop(); },
                                   EFFECT_STALL_LOOP,
                                   1.0f,
                                   true,
                                   true,
                                   {BUFFER_STALL_LOOP}}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) {
        return std::string(info.param.name);
    });

// The random buffer choices follow the sound's own generator: bounce by
// parity, pain by the two lowest bits.
TEST_F(SoundTest, RandomBufferChoicesFollowTheSoundsGenerator) {
    // Indexed by the two lowest bits of the draw. The last two are not in numeric order: 2 picks
    // BUFFER_PAIN_100 and 3 picks BUFFER_PAIN_75.
    const int painBuffers[4] = {BUFFER_PAIN_25, BUFFER_PAIN_50, BUFFER_PAIN_100, BUFFER_PAIN_75};
    std::set<int> painSeen, bounceSeen;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        // A second generator with the same seed foretells the number the sound will draw. A draw
        // of 6, for example, has 2 in its lowest two bits and 0 in its lowest, so it would mean
        // BUFFER_PAIN_100 and BUFFER_BOUNCE_A.
        const int r = RandomSequence(seed).next();
        soundChance().setState(seed);
        soundSystem.playPain();
        int index = -1;
        ASSERT_TRUE(soundSystem.findPlaying(EFFECT_PAIN, index));
        EXPECT_EQ(viewOf(index).buffer, (ALint)soundBuffers[painBuffers[r & 3]]) << seed;
        painSeen.insert(painBuffers[r & 3]);
        // Only one pain sound may play at a time, so without this stop the next seed's call would
        // be dropped and the old buffer compared.
        alSourceStop(soundSystem.sources[index].alSource);

        // Seeding again gives the bounce the same first number the pain sound had, so r predicts
        // both.
        soundChance().setState(seed);
        soundSystem.playBounce(ball);
        ASSERT_TRUE(soundSystem.findPlaying(EFFECT_BOUNCE, index));
        const int bounce = (r & 1) ? BUFFER_BOUNCE_B : BUFFER_BOUNCE_A;
        EXPECT_EQ(viewOf(index).buffer, (ALint)soundBuffers[bounce]) << seed;
        bounceSeen.insert(bounce);
        alSourceStop(soundSystem.sources[index].alSource);
    }
    // Makes sure the 24 seeds reached every choice; otherwise a wrong entry could go untested.
    EXPECT_EQ(painSeen.size(), 4u);
    EXPECT_EQ(bounceSeen.size(), 2u);
}

TEST_F(SoundTest, FollowersStayBeforeTheEyeWhileWorldSoundsStayPut) {
    soundSystem.playMachineGun();
    soundSystem.playExplosion(ball);
    soundSystem.playFootsteps();
    soundSystem.stopFootsteps(); // a stopped follower is moved all the same
    int gun = -1, steps = -1, boom = -1;
    ASSERT_TRUE(soundSystem.findPlaying(EFFECT_MACHINE_GUN, gun));
    ASSERT_TRUE(soundSystem.findPlaying(EFFECT_EXPLOSION, boom));
    // findPlaying passes over stopped sources, so the footsteps are looked up by the effect number
    // their source keeps.
    for (int i = 0; i < soundSystem.sourceCount; ++i)
        if (soundSystem.sources[i].effect == EFFECT_FOOTSTEPS) steps = i;
    ASSERT_GE(steps, 0);

    struct Pose {
        float x, y, z, pitch, yaw;
    };
    // The poses mix signs on the position, the pitch and the yaw, so an error in one sign shows in
    // at least one of them.
    const Pose frames[] = {{0, 1.3f, 0, 0, 0}, {4, 1.3f, -5, -0.4f, 2.5f}, {-6, 2.1f, 1, 1.2f, -1}};
    for (const Pose& f : frames) {
        eye.setPose(f.x, f.y, f.z, 0, 1, 0, f.pitch, f.yaw);
        // Moving the eye alone changes nothing in OpenAL; this call carries the pose over to the
        // listener and the following sources.
        soundSystem.updateListener();
        const Vec3 d = lookDirOf(f.pitch, f.yaw);
        for (int index : {gun, steps}) {
            const SourceView v = viewOf(index);
            EXPECT_NEAR(v.pos[0], f.x + d.x, 1e-5);
            EXPECT_NEAR(v.pos[1], f.y + d.y, 1e-5);
            EXPECT_NEAR(v.pos[2], f.z + d.z, 1e-5);
        }
        const SourceView b = viewOf(boom);
        // The place the ball had in SetUp, unchanged through all the poses.
        EXPECT_FLOAT_EQ(b.pos[0], -3.0f);
        EXPECT_FLOAT_EQ(b.pos[1], 4.0f);
        EXPECT_FLOAT_EQ(b.pos[2], 2.5f);

        // OpenAL's orientation is two vectors in a row: the first three numbers look forward, the
        // last three point up. orient[4] is therefore the y of the up vector.
        float at[3] = {}, orient[6] = {};
        alGetListenerfv(AL_POSITION, at);
        alGetListenerfv(AL_ORIENTATION, orient);
        EXPECT_FLOAT_EQ(at[0], f.x);
        EXPECT_FLOAT_EQ(at[1], f.y);
        EXPECT_FLOAT_EQ(at[2], f.z);
        EXPECT_NEAR(orient[0], d.x, 1e-6);
        EXPECT_NEAR(orient[1], d.y, 1e-6);
        EXPECT_NEAR(orient[2], d.z, 1e-6);
        EXPECT_FLOAT_EQ(orient[4], 1.0f);
        // Hearing changes nothing of the player: its own line of sight is its own.
        EXPECT_EQ(eye.lookDir.y, 0.0f);
    }
}

struct AimCase {
    const char* name;
    float x, y, z, pitch, yaw;
    int heightSign; // where the point lies against the floor: -1 below, 0 at eye height, 1 above
};

class RicochetTest : public SoundTest, public ::testing::WithParamInterface<AimCase> {};

TEST_P(RicochetTest, RicochetSitsWhereTheAimLeavesTheDome) {
    const AimCase& c = GetParam();
    // The pose comes first, because the ricochet's place is worked out from the aim when the sound
    // starts.
    eye.setPose(c.x, c.y, c.z, 0, 1, 0, c.pitch, c.yaw);
    missUntilRicochet(soundSystem);
    int index = -1;
    ASSERT_TRUE(soundSystem.findPlaying(EFFECT_RICOCHET, index));
    EXPECT_EQ(soundSystem.sources[index].follows, 0);
    const SourceView v = viewOf(index);
    const Vec3 at(v.pos[0], v.pos[1], v.pos[2]);
    // The dome is a sphere of radius worldSize around the origin, so the point's own length has to
    // equal that radius.
    EXPECT_NEAR(at.length(), worldSize, 1e-4);

    // On the aiming ray, in front of the eye.
    const Vec3 d = lookDirOf(c.pitch, c.yaw);
    const Vec3 along = at - Vec3(c.x, c.y, c.z);
    // A line through a sphere crosses it twice. A positive dot product picks the crossing ahead of
    // the eye and rules out the one behind it.
    EXPECT_GT(dot(along, d), 0.0);
    // The step from the eye to the point, scaled to length 1, has to match the look direction on
    // each axis, which puts the point on the aiming ray.
    const Vec3 n = along.normalized();
    EXPECT_NEAR(n.x, d.x, 1e-4);
    EXPECT_NEAR(n.y, d.y, 1e-4);
    EXPECT_NEAR(n.z, d.z, 1e-4);
    // The floor does not stop the ray: aimed down, it passes y = 0 and leaves the sphere below it.
    if (c.heightSign < 0) {
        EXPECT_LT(at.y, 0.0f);
    } else if (c.heightSign == 0) {
        // At pitch 0 the direction has no y part, so the point stays at the eye's height.
        EXPECT_NEAR(at.y, c.y, 1e-5);
    } else {
        EXPECT_GT(at.y, c.y);
    }

    // A world sound: the player walking on does not take it along.
    eye.setPose(0, 1, 0, 0, 1, 0, 0, 0);
    soundSystem.updateListener();
    const SourceView after = viewOf(index);
    EXPECT_FLOAT_EQ(after.pos[0], v.pos[0]);
    EXPECT_FLOAT_EQ(after.pos[1], v.pos[1]);
    EXPECT_FLOAT_EQ(after.pos[2], v.pos[2]);
}

// straightDown uses a pitch 0.1 short of a right angle, so the ray is steep but not exactly
// vertical.
INSTANTIATE_TEST_SUITE_P(
    Aims, RicochetTest,
    ::testing::Values(AimCase{"atTheFloor", 6.6666670f, 1.3333334f, 0, 0.5f, 3.0f, -1},
                      AimCase{"straightDown", 0, 1.3333334f, 0, 1.4707963f, 0, -1},
                      AimCase{"level", 2, 1.3333334f, -3, 0, 1.0f, 0},
                      AimCase{"upwards", -4, 1.3333334f, 2, -0.8f, -2.0f, 1}),
    [](const ::testing::TestParamInfo<AimCase>& info) { return std::string(info.param.name); });

TEST_F(SoundTest, ThreeMissesInFourAreSilent) {
    int rang = 0, silent = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        // A miss rings when the two lowest bits of the draw are both 0: 8 rings, while 9, 10 and
        // 11 stay silent.
        const bool rings = (RandomSequence(seed).next() & 3) == 0;
        soundChance().setState(seed);
        soundSystem.playRicochet();
        int index = -1;
        EXPECT_EQ(soundSystem.findPlaying(EFFECT_RICOCHET, index), rings) << seed;
        // A silent miss leaves the index at -1. One that rang is stopped, or it would still be
        // found for the next seed and would fill the limit of three.
        if (index >= 0) alSourceStop(soundSystem.sources[index].alSource);
        (rings ? rang : silent) += 1;
    }
    EXPECT_GT(rang, 0);
    // Only the tendency is asked for, since 40 seeds need not split into exactly 10 and 30; the
    // exact rule is checked seed by seed above.
    EXPECT_GT(silent, rang);
}

// Sound on or off, the game draws the same numbers: no effect takes one of
// the game's, so a demo replays the same whether or not it is heard.
TEST_F(SoundTest, EffectsNeverDrawFromTheGamesGenerator) {
    gameSrand(777);
    for (int i = 0; i < 40; ++i) {
        soundSystem.playBounce(ball);
        soundSystem.playPain();
        soundSystem.playRicochet();
        soundSystem.playExplosion(ball);
        // Frees the pool in each round, so the effects' limits do not keep later rounds from
        // starting sounds and drawing numbers.
        for (int k = 0; k < soundSystem.sourceCount; ++k)
            alSourceStop(soundSystem.sources[k].alSource);
    }
    // The state after gameSrand is the seed itself, so finding 777 again means that nothing was
    // drawn in between.
    EXPECT_EQ(gameRandState(), 777u);
}

// What the mixer really produced: the music at gain 0.3 x sndVol.
struct LevelCase {
    const char* name;
    // False plays nothing at all, which measures how quiet the recording is without any sound.
    bool music;
    float volume;
};

class RecordedLevelTest : public SoundTest, public ::testing::WithParamInterface<LevelCase> {
    float volume() override { return GetParam().volume; }
};

// Records for 0.6 seconds and returns the largest amplitude sox finds. It shuts the sound system
// down itself so that the file is finished before it is read; nothing can be played afterwards
// without a new init, and TearDown's second shutdown has nothing left to close.
double peakOfRun(const LevelCase& c) {
    if (c.music) soundSystem.playMusic();
    // Let the mixer write a stretch of output before the device is closed.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    SoundSystem::shutdown();
    const SoxStat st = soxStat(dirs().recording);
    // soxField returns -1 for a missing field, and that would pass as silence, so a failed sox run
    // has to be caught here.
    EXPECT_TRUE(st.ok) << st.text;
    EXPECT_GT(st.seconds, 0.0) << "nothing was recorded";
    std::printf("[ recording ] %s: %.2f s, max %.4f, rms %.4f\n", c.name, st.seconds,
                st.maxAmplitude, st.rmsAmplitude);
    return st.maxAmplitude;
}

TEST_P(RecordedLevelTest, RecordingCarriesTheMusicAtItsGain) {
    const LevelCase& c = GetParam();
    const double peak = peakOfRun(c);
    if (!c.music) {
        EXPECT_LT(peak, 1e-4);
        return;
    }
    // The tone's amplitude 0.5 at gain 0.3 x sndVol, spread over two channels.
    const double gain = 0.5 * 0.3 * c.volume;
    // At full volume the gain is 0.15, so the peak must lie between 0.075 and 0.1575; half volume
    // halves both bounds. The low bound leaves room for the share each channel loses, the high one
    // for small overshoot.
    EXPECT_GT(peak, gain * 0.5);
    EXPECT_LT(peak, gain * 1.05);
}

INSTANTIATE_TEST_SUITE_P(Levels, RecordedLevelTest,
                         ::testing::Values(LevelCase{"silence", false, 1.0f},
                                           LevelCase{"musicFullVolume", true, 1.0f},
                                           LevelCase{"musicHalfVolume", true, 0.5f}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                             return std::string(info.param.name);
                         });

// The fixture is used for its OpenAL context, which buffers need; no sound is played.
TEST_F(SoundTest, GameFolderSoundsAllLoad) {
    const fs::path game = fs::path(KORVANE_GAME_DIR);
    // The first file stands for the whole set: if it is there, all the others are expected too,
    // and a missing one fails the test.
    if (!fs::exists(game / soundFiles[0])) GTEST_SKIP() << "no sounds built in " << game;
    for (int i = 0; i < SOUND_BUFFER_COUNT; ++i) {
        unsigned int buffer = 0;
        EXPECT_TRUE(SoundSystem::loadWav((game / soundFiles[i]).c_str(), buffer)) << soundFiles[i];
        ALint size = 0;
        alGetBufferi(buffer, AL_SIZE, &size);
        EXPECT_GT(size, 0) << soundFiles[i];
        // This buffer belongs to the caller and is not one of soundBuffers, so it has to be
        // deleted here.
        alDeleteBuffers(1, &buffer);
    }
}

TEST_F(SoundTest, UnreadableFileLeavesItsEffectSilent) {
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // loadWav opens the file.
    std::ofstream((dirs().root / "broken.wav")) << "not a wave file";
    unsigned int buffer = 0;
    EXPECT_FALSE(SoundSystem::loadWav((dirs().root / "broken.wav").c_str(), buffer));
    EXPECT_FALSE(SoundSystem::loadWav((dirs().root / "missing.wav").c_str(), buffer));
}

// Uses no fixture, because SoundTest would start the sound. Each public call is made once with
// soundStat at 0, and the checks then look for traces: a context, sources, buffers or a recording.
TEST(SoundOff, SoundStatZeroTouchesNoOpenAL) {
    ASSERT_EQ(chdir(dirs().longSet.c_str()), 0);
    std::error_code ec;
    // An earlier test may have left a recording, and its absence at the end is the proof that no
    // device was opened.
    fs::remove(dirs().recording, ec);
    soundStat = 0;
    Player eye;
    Ball ball;
    soundSystem.listener = eye.listener();
    // Sound switched off is not a failure, so init reports success with an empty pool.
    EXPECT_TRUE(soundSystem.init());
    soundSystem.playMusic();
    soundSystem.playExplosion(ball);
    soundSystem.playMachineGun();
    soundSystem.playRicochet();
    soundSystem.playShotgun();
    soundSystem.playBounce(ball);
    soundSystem.playPain();
    soundSystem.playJump();
    soundSystem.playFootsteps();
    soundSystem.playSample(SAMPLE_DEATH);
    soundSystem.playStallLoop();
    soundSystem.stopFootsteps();
    soundSystem.stopStallLoop();
    soundSystem.updateListener();
    int index = -3;
    EXPECT_FALSE(soundSystem.acquireSource(index, EFFECT_JUMP, 1));
    EXPECT_FALSE(soundSystem.findPlaying(EFFECT_MUSIC, index));
    // Both refused calls had this variable to write to, and neither touched it.
    EXPECT_EQ(index, -3);
    EXPECT_EQ(soundSystem.countPlaying(EFFECT_MUSIC), 0);
    SoundSystem::shutdown();

    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_EQ(soundSystem.sourceCount, 0);
    for (unsigned int b : soundBuffers)
        EXPECT_EQ(b, 0u);
    EXPECT_FALSE(fs::exists(dirs().recording)) << "the device was opened";
    soundStat = 1;
    // The eye is a local here, so the global listener has to let go of it before the function
    // returns.
    soundSystem.listener = Listener{};
}

// Without a device the game plays on in silence: the pool stays empty, every
// effect is dropped and the log tells why, in the Windows-1257 bytes.
TEST(SoundNoDevice, GameRunsOnSilentlyAndLogsTheLine) {
    // The death-test child is this binary run afresh, so OpenAL Soft reads
    // the configuration given here; the folder name travels with it.
    const char* given = std::getenv("KORVANE_AUDIO_NODEVICE_DIR");
    fs::path root;
    // The variable is set when this is the child, which runs the test again from its top. It has
    // to reuse the parent's folder, or the log would land where the parent does not look.
    if (given) {
        root = given;
    } else {
        root = makeTempDir("audio-nodev");
        setenv("KORVANE_AUDIO_NODEVICE_DIR", root.c_str(), 1);
    }
    writeAlsoftConf(root / "alsoft.conf", ""); // the wave driver without a file cannot open
    const char* previous = std::getenv("ALSOFT_CONF");
    // Copied, because the text getenv points to may change once setenv is called below.
    const std::string keep = previous ? previous : "";
    setenv("ALSOFT_CONF", (root / "alsoft.conf").c_str(), 1);
    // The threadsafe style starts the program anew instead of only forking it. A forked child
    // would inherit whatever OpenAL Soft had already read in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code tells what happened: 0 for silence as expected, 2 for a folder that could not
    // be entered, 3 for a source, a playing sound or a context that should not exist. The log is
    // closed before _Exit, which runs no destructors.
    EXPECT_EXIT(
        {
            if (chdir(root.c_str()) != 0) std::_Exit(2);
            openLog();
            soundStat = 1;
            Player eye;
            Ball ball;
            soundSystem.listener = eye.listener();
            soundSystem.init();
            soundSystem.playMusic();
            soundSystem.playExplosion(ball);
            soundSystem.playMachineGun();
            for (int i = 0; i < 16; ++i)
                soundSystem.playRicochet();
            soundSystem.playShotgun();
            soundSystem.playBounce(ball);
            soundSystem.playPain();
            soundSystem.playFootsteps();
            soundSystem.stopFootsteps();
            soundSystem.updateListener();
            const bool empty = soundSystem.sourceCount == 0 &&
                               soundSystem.countPlaying(EFFECT_MUSIC) == 0 &&
                               alcGetCurrentContext() == nullptr;
            SoundSystem::shutdown();
            closeLog();
            std::_Exit(empty ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    // The environment belongs to the whole process, so later tests must find the earlier
    // configuration again.
    if (keep.empty())
        unsetenv("ALSOFT_CONF");
    else
        setenv("ALSOFT_CONF", keep.c_str(), 1);
    unsetenv("KORVANE_AUDIO_NODEVICE_DIR");

    // The child worked in root, so its log is there. Binary mode keeps the bytes as they were
    // written.
    std::ifstream f(root / "log.txt", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The literal is split because a hex escape swallows every hex digit after it: \xE2 followed
    // directly by d would be read as one longer number.
    const std::string line = "Nevar iel\xE2"
                             "d\xE7"
                             "t ska\xF2"
                             "as avotus\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    // find returns the first match, so a match at the very end means the line came once, and the
    // effects asked for after init added nothing to the log.
    EXPECT_EQ(log.find(line), log.size() - line.size()) << "the line is the last one";
    std::error_code ec;
    fs::remove_all(root, ec);
}

// The Sound page's two volumes: shares of sndVol, the music's and every other
// sound's, heard at once on what plays.
TEST_F(SoundTest, TheMusicAndEffectsVolumesScaleTheirOwnSoundsAtOnce) {
    // Changed after init, so the gains below show that an effect reads sndVol when it starts.
    sndVol = 0.8f;
    soundSystem.setVolumes(0.5f, 0.25f);
    soundSystem.playMusic();
    soundSystem.playShotgun();
    soundSystem.playJump();
    int music = -1, shotgun = -1, jump = -1;
    ASSERT_TRUE(soundSystem.findPlaying(EFFECT_MUSIC, music));
    ASSERT_TRUE(soundSystem.findPlaying(EFFECT_SHOTGUN, shotgun));
    ASSERT_TRUE(soundSystem.findPlaying(EFFECT_JUMP, jump));
    // 0.3 * 0.8 * 0.5 is 0.12 for the music. The shotgun gets 0.5 * 0.8 * 0.25 = 0.1 and the jump
    // 0.8 * 0.25 = 0.2, so each takes only the share of its own group.
    EXPECT_FLOAT_EQ(viewOf(music).gain, 0.3f * 0.8f * 0.5f);
    EXPECT_FLOAT_EQ(viewOf(shotgun).gain, 0.5f * 0.8f * 0.25f);
    EXPECT_FLOAT_EQ(viewOf(jump).gain, 0.8f * 0.25f);
    // Turned while they play.
    soundSystem.setVolumes(1.0f, 0.0f);
    // No sound was started again: setVolumes itself has to reach the sources already playing.
    EXPECT_FLOAT_EQ(viewOf(music).gain, 0.3f * 0.8f);
    EXPECT_FLOAT_EQ(viewOf(shotgun).gain, 0.0f);
    EXPECT_FLOAT_EQ(viewOf(jump).gain, 0.0f);
    // Out of range is held to 0 ... 1.
    soundSystem.setVolumes(7.0f, -3.0f);
    EXPECT_FLOAT_EQ(soundSystem.musicVolume, 1.0f);
    EXPECT_FLOAT_EQ(soundSystem.effectsVolume, 0.0f);
    soundSystem.setVolumes(1.0f, 1.0f);
    // At full shares every gain is the one the game always had.
    soundSystem.playExplosion(ball);
    int explosion = -1;
    ASSERT_TRUE(soundSystem.findPlaying(EFFECT_EXPLOSION, explosion));
    EXPECT_FLOAT_EQ(viewOf(explosion).gain, 0.6f * sndVol);
    // The shotgun had been turned down to 0 and is back at 0.4. The gain is therefore worked out
    // afresh from its factors; scaling the previous gain would have left it at 0.
    EXPECT_FLOAT_EQ(viewOf(shotgun).gain, 0.5f * sndVol);
}

TEST_F(SoundTest, RecordingCarriesTheMusicAtTheMusicVolume) {
    soundSystem.setVolumes(0.5f, 1.0f);
    // peakOfRun uses only the name and the music flag of the case. The volume in force is the
    // fixture's 1.0, so the halving comes from setVolumes alone.
    const double peak = peakOfRun(LevelCase{"musicAtHalfItsVolume", true, 1.0f});
    soundSystem.setVolumes(1.0f, 1.0f);
    // The tone's 0.5, the music's own 0.3 and the music volume 0.5 give 0.075, so the peak must
    // lie between 0.0375 and 0.07875.
    const double gain = 0.5 * 0.3 * 0.5;
    EXPECT_GT(peak, gain * 0.5);
    EXPECT_LT(peak, gain * 1.05);
}
