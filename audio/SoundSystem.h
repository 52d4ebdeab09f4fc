#pragma once
// Positional sound. This header stays free of OpenAL so game code can ask for
// an effect without pulling the library in; every operation returns at once
// when sound is off ("soundStat" 0) and never reports whether it played.

class Player;
struct Ball;

constexpr int SOUND_BUFFER_COUNT = 21;
constexpr int SOUND_SOURCE_MAX = 30;

extern const char* const soundFiles[SOUND_BUFFER_COUNT];
extern unsigned int soundBuffers[SOUND_BUFFER_COUNT];

struct SoundSource {
    int effect = 0;
    int follows = 0;
    unsigned int alSource = 0;
};

class SoundSystem {
public:
    int sourceCount = 0;
    SoundSource sources[SOUND_SOURCE_MAX];
    Player* listener = nullptr;

    bool init();
    static bool loadWav(const char* path, unsigned int& buffer);
    static void shutdown();
    bool acquireSource(int& index, int effect, int follows);
    int countPlaying(int effect);
    bool findPlaying(int effect, int& index);
    void updateListener();
    void updateFollowers();

    // Effects.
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
};

extern SoundSystem soundSystem;
