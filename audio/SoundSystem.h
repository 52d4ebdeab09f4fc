// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Positional sound. This header stays free of OpenAL so game code can ask for
// an effect without pulling the library in; every operation returns at once
// when sound is off ("soundStat" 0) and never reports whether it played.

#include "core/FrameTimer.h"
#include "sim/Random.h"
#include "sim/Vec3.h"

struct Ball;

// Where the sound is heard from: the eye, its up vector and its view angles,
// from which the look direction is worked out as the view's own is.
struct Listener {
    const Vec3* eye = nullptr;
    const Vec3* up = nullptr;
    const float* pitch = nullptr;
    const float* yaw = nullptr;

    bool present() const { return eye && up && pitch && yaw; }
    Vec3 look() const { return lookDirection(*pitch, *yaw); }
};

constexpr int SOUND_BUFFER_COUNT = 21;
constexpr int SOUND_SOURCE_MAX = 30;

// Effect numbers: each play operation labels its source with one, and the
// per-effect limits count playing sources by it.
enum SoundEffect : int {
    EFFECT_EXPLOSION = 0,
    EFFECT_MACHINE_GUN = 1,
    EFFECT_RICOCHET = 2,
    EFFECT_SHOTGUN = 3,
    EFFECT_BOUNCE = 4,
    EFFECT_PAIN = 5,
    EFFECT_JUMP = 6,
    EFFECT_FOOTSTEPS = 7,
    EFFECT_SAMPLE = 8,
    EFFECT_MUSIC = 9,
    EFFECT_STALL_LOOP = 10,
};

// Buffer numbers, the same index as soundFiles.
enum SoundBuffer : int {
    BUFFER_SHOTGUN = 0,
    BUFFER_MACHINE_GUN = 1,
    BUFFER_RICOCHET = 2,
    BUFFER_EXPLOSION = 3,
    BUFFER_BOUNCE_A = 4,
    BUFFER_BOUNCE_B = 5,
    BUFFER_JUMP = 6,
    BUFFER_PAIN_25 = 7,
    BUFFER_PAIN_50 = 8,
    BUFFER_PAIN_100 = 9,
    BUFFER_PAIN_75 = 10,
    BUFFER_FOOTSTEPS = 11,
    // The samples below go through playSample, one at a time.
    SAMPLE_IMPRESSIVE = 12,
    SAMPLE_EXCELLENT = 13,
    BUFFER_MUSIC = 14,
    SAMPLE_DEATH = 15,
    SAMPLE_WEAPON_SWITCH = 16,
    SAMPLE_NO_AMMO = 17,
    SAMPLE_HEALTH = 18,
    SAMPLE_AMMO = 19,
    BUFFER_STALL_LOOP = 20,
};

extern const char* const soundFiles[SOUND_BUFFER_COUNT];
extern unsigned int soundBuffers[SOUND_BUFFER_COUNT];

struct SoundSource {
    int effect = 0;
    int follows = 0;
    unsigned int alSource = 0;
    float level = 1.0f; // the effect's own share of the gain (0.3 for the music)
};

class SoundSystem {
  public:
    int sourceCount = 0;
    SoundSource sources[SOUND_SOURCE_MAX];
    Listener listener;
    // The Sound page's volumes, 0 ... 1, as shares of the master volume
    // (sndVol): the music's and every other sound's.
    float musicVolume = 1.0f;
    float effectsVolume = 1.0f;

    // Opens the default device, loads the buffers and creates the pool. Always true.
    bool init();
    static bool loadWav(const char* path, unsigned int& buffer);
    // Releases buffers, sources and the device; runs at exit, safe to call twice.
    static void shutdown();
    bool acquireSource(int& index, int effect, int follows);
    int countPlaying(int effect);
    bool findPlaying(int effect, int& index);
    void updateListener();
    void updateFollowers();
    // New volumes (clamped to 0 ... 1), heard at once on what is playing.
    void setVolumes(float music, float effects);
    // The gain a source of this effect plays at for its own level.
    float gainFor(int effect, float level) const;
    // Sets the level of a taken source and its gain.
    void setLevel(int index, float level);

    // Once a frame: a device that has gone (its server killed, its card
    // unplugged) is given up with a line in the log; the game plays on
    // silently and opens the default device again every few seconds, then
    // the music and the stall loop go on where they were wanted. Nothing
    // while sound is off.
    void watchDevice();
    bool deviceOpen = false; // a device and its context are current
    bool deviceLost = false; // one was lost and none has been had since
    // The looping sounds the game wants now, started again on a new device.
    bool musicWanted = false;
    bool stallWanted = false;

    // Effects. The music and the stall loop loop; the others play once.
    void playExplosion(const Ball& ball);
    void playMachineGun();
    void playRicochet();
    void playShotgun();
    void playBounce(const Ball& ball);
    void playPain();
    void playJump();
    void playFootsteps();
    void playSample(int buffer);
    void playMusic();
    void playStallLoop();
    void stopFootsteps();
    void stopStallLoop();

  private:
    // The default device with a current context of its own; false when none opens.
    static bool openDevice();
    static void closeDevice();
    void loadBuffers();
    // The pool up to its 30 entries; false when OpenAL would give no more.
    bool createSources();
    // Every source and buffer deleted.
    void releaseAll();
    FrameTimer watchClock;
};

extern SoundSystem soundSystem;

// The sound's own generator (which bounce, which cry of pain, which miss
// rings): drawing from it leaves the game's sequence alone, so a game plays
// the same with sound on or off.
RandomSequence& soundChance();
