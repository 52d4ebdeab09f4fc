#include "audio/SoundSystem.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alut.h>
#include <cstdio>
#include <cstdlib>

#include "core/Config.h"
#include "core/Folders.h"
#include "core/FrameTimer.h"
#include "sim/WorldScale.h"

const char* const soundFiles[SOUND_BUFFER_COUNT] = {
    "data/sshotf1b.wav",
    "data/machgf1b.wav",
    "data/ric2.wav",
    "data/rocklx1a.wav",
    "data/hgrenb1a.wav",
    "data/hgrenb2a.wav",
    "data/sounds/player/jump1.wav",
    "data/sounds/player/pain25_1.wav",
    "data/sounds/player/pain50_1.wav",
    "data/sounds/player/pain100_1.wav",
    "data/sounds/player/pain75_1.wav",
    "data/sounds/player/Footsteps.wav",
    "data/sounds/game/impressive_a.wav",
    "data/sounds/game/excellent_a.wav",
    "data/sounds/background/fla22k_01_loop.wav",
    "data/sounds/player/death3.wav",
    "data/sounds/game/am_pkup.wav",
    "data/sounds/game/use_nothing.wav",
    "data/sounds/game/m_health.wav",
    "data/sounds/game/ar2_pkup.wav",
    "data/sounds/game/wearoff.wav",
};

unsigned int soundBuffers[SOUND_BUFFER_COUNT] = {};

SoundSystem soundSystem;

namespace {

// The log is read on Latvian Windows, so the line is kept in Windows-1257:
// "Nevar iel\u0101d\u0113t ska\u0146as avotus".
const char sourceFailureLine[] = "Nevar iel\xE2"
                                 "d\xE7"
                                 "t ska\xF2"
                                 "as avotus\n";

// Set between init and shutdown, so a second shutdown (the one at exit after
// an explicit one) touches nothing.
bool started = false;
bool shutdownRegistered = false;

void shutdownAtExit() {
    SoundSystem::shutdown();
}

} // namespace

bool SoundSystem::init() {
    // Off, or already running: a second pool would run past the 30 entries.
    if (soundStat == 0 || started) return true;
    // ALUT reads the wave files; the device and its context are the game's
    // own, so that a lost one can be given up and another opened.
    alutInitWithoutContext(nullptr, nullptr);
    // A missing device is not examined here: without a context every AL call
    // below is a no-op that leaves an error, and the pool stays empty.
    deviceOpen = openDevice();
    deviceLost = false;
    watchClock.lap();
    alGetError();
    started = true;
    if (!shutdownRegistered) {
        shutdownRegistered = true;
        std::atexit(shutdownAtExit);
    }
    loadBuffers();
    if (!createSources() && logFile) {
        std::fputs(sourceFailureLine, logFile);
        std::fflush(logFile);
    }
    return true;
}

bool SoundSystem::openDevice() {
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) return false;
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || alcMakeContextCurrent(context) != ALC_TRUE) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return false;
    }
    return true;
}

void SoundSystem::closeDevice() {
    ALCcontext* context = alcGetCurrentContext();
    if (!context) return;
    ALCdevice* device = alcGetContextsDevice(context);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    if (device) alcCloseDevice(device);
}

void SoundSystem::loadBuffers() {
    for (int i = 0; i < SOUND_BUFFER_COUNT; ++i) {
        char file[4096];
        loadWav(dataPath(soundFiles[i], file, sizeof file), soundBuffers[i]);
    }
}

bool SoundSystem::createSources() {
    for (int i = sourceCount; i < SOUND_SOURCE_MAX; ++i) {
        ALuint name = 0;
        alGenSources(1, &name);
        if (alGetError() != AL_NO_ERROR) return false;
        SoundSource& s = sources[sourceCount];
        s.alSource = name;
        s.effect = 0;
        s.follows = 0;
        ++sourceCount;
        alSourcef(name, AL_PITCH, 1.0f);
        alSourcef(name, AL_GAIN, sndVol);
        alSourcef(name, AL_REFERENCE_DISTANCE, worldSize * 0.5f);
        alSourcei(name, AL_LOOPING, AL_FALSE);
    }
    return true;
}

void SoundSystem::releaseAll() {
    // A buffer still bound to a source cannot be deleted; unbind them first.
    for (int i = 0; i < sourceCount; ++i) {
        alSourceStop(sources[i].alSource);
        alSourcei(sources[i].alSource, AL_BUFFER, 0);
    }
    alDeleteBuffers(SOUND_BUFFER_COUNT, soundBuffers);
    for (int i = 0; i < sourceCount; ++i) {
        alDeleteSources(1, &sources[i].alSource);
        sources[i] = SoundSource{};
    }
    sourceCount = 0;
    for (unsigned int& b : soundBuffers)
        b = 0;
    alGetError();
}

// ---- a device that goes away and comes back ----------------------------------

namespace {

constexpr double checkSeconds = 0.25; // how often the device is asked whether it is still there
constexpr double retrySeconds = 3.0;  // how often a lost one is looked for again

bool deviceConnected() {
    ALCcontext* context = alcGetCurrentContext();
    ALCdevice* device = context ? alcGetContextsDevice(context) : nullptr;
    if (!device) return false;
    // Without the extension a device cannot say; it is taken to be there.
    if (alcIsExtensionPresent(device, "ALC_EXT_disconnect") != ALC_TRUE) return true;
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(device, ALC_CONNECTED, 1, &connected);
    return connected != ALC_FALSE;
}

} // namespace

void SoundSystem::watchDevice() {
    if (soundStat == 0 || !started) return;
    if (!deviceLost) {
        if (!deviceOpen) return;
        if (watchClock.elapsed() < checkSeconds) return;
        watchClock.lap();
        if (deviceConnected()) return;
        // Given up at once: its sources play nothing any more, and the game
        // goes on without sound until a device can be had again.
        logLine("Sound device lost; the game goes on silently and looks for one every %d seconds\n",
                (int)retrySeconds);
        releaseAll();
        closeDevice();
        deviceOpen = false;
        deviceLost = true;
        watchClock.lap();
        return;
    }
    if (watchClock.elapsed() < retrySeconds) return;
    watchClock.lap();
    if (!openDevice()) return;
    alGetError();
    loadBuffers();
    createSources();
    deviceOpen = true;
    deviceLost = false;
    const ALCchar* name =
        alcGetString(alcGetContextsDevice(alcGetCurrentContext()), ALC_DEVICE_SPECIFIER);
    logLine("Sound is back (%s)\n", name ? name : "default device");
    // What was looping goes on; short effects play again as the game asks.
    if (musicWanted) playMusic();
    if (stallWanted) playStallLoop();
}

bool SoundSystem::loadWav(const char* path, unsigned int& buffer) {
    ALuint name = 0;
    alGenBuffers(1, &name);
    if (alGetError() != AL_NO_ERROR) return false;
    buffer = name;

    ALenum format = 0;
    void* data = nullptr;
    ALsizei size = 0;
    ALsizei frequency = 0;
    ALboolean loop = AL_FALSE;
    // ALUT's old loader (deprecated there, but the one that hands back the raw
    // samples) takes a mutable name; it does not write to it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    alutLoadWAVFile(reinterpret_cast<ALbyte*>(const_cast<char*>(path)), &format, &data, &size,
                    &frequency, &loop);
    // A file that cannot be read leaves the buffer empty.
    if (data == nullptr) {
        alGetError();
        return false;
    }
    alBufferData(name, format, data, size, frequency);
    alutUnloadWAV(format, data, size, frequency);
#pragma GCC diagnostic pop
    return alGetError() == AL_NO_ERROR;
}

void SoundSystem::shutdown() {
    if (!started) return;
    started = false;
    soundSystem.releaseAll();
    closeDevice();
    soundSystem.deviceOpen = false;
    soundSystem.deviceLost = false;
    soundSystem.musicWanted = false;
    soundSystem.stallWanted = false;
    alutExit();
}

bool SoundSystem::acquireSource(int& index, int effect, int follows) {
    if (soundStat == 0) return false;
    for (int i = 0; i < sourceCount; ++i) {
        ALint state = AL_STOPPED;
        alGetSourcei(sources[i].alSource, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) continue;
        const ALuint name = sources[i].alSource;
        sources[i].follows = follows;
        sources[i].effect = effect;
        sources[i].level = 1.0f;
        alSourcef(name, AL_GAIN, gainFor(effect, 1.0f));
        alSourcef(name, AL_PITCH, 1.0f);
        alSourcei(name, AL_LOOPING, AL_FALSE);
        index = i;
        return true;
    }
    return false;
}

int SoundSystem::countPlaying(int effect) {
    if (soundStat == 0) return 0;
    int n = 0;
    for (int i = 0; i < sourceCount; ++i) {
        if (sources[i].effect != effect) continue;
        ALint state = AL_STOPPED;
        alGetSourcei(sources[i].alSource, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) ++n;
    }
    return n;
}

bool SoundSystem::findPlaying(int effect, int& index) {
    if (soundStat == 0) return false;
    for (int i = 0; i < sourceCount; ++i) {
        if (sources[i].effect != effect) continue;
        ALint state = AL_STOPPED;
        alGetSourcei(sources[i].alSource, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) {
            index = i;
            return true;
        }
    }
    return false;
}

void SoundSystem::updateListener() {
    if (soundStat == 0 || !listener.present()) return;
    Vec3 eye = *listener.eye;
    alListenerfv(AL_POSITION, eye.asArray());
    const Vec3 look = listener.look(), up = *listener.up;
    const float orientation[6] = {look.x, look.y, look.z, up.x, up.y, up.z};
    alListenerfv(AL_ORIENTATION, orientation);
    updateFollowers();
}

void SoundSystem::updateFollowers() {
    if (soundStat == 0 || sourceCount < 1 || !listener.present()) return;
    Vec3 front = *listener.eye + listener.look();
    const float* at = front.asArray();
    for (int i = 0; i < sourceCount; ++i) {
        if (sources[i].follows == 1) alSourcefv(sources[i].alSource, AL_POSITION, at);
    }
}

float SoundSystem::gainFor(int effect, float level) const {
    const float share = effect == EFFECT_MUSIC ? musicVolume : effectsVolume;
    return level * sndVol * share;
}

void SoundSystem::setLevel(int index, float level) {
    if (index < 0 || index >= sourceCount) return;
    sources[index].level = level;
    if (soundStat == 0) return;
    alSourcef(sources[index].alSource, AL_GAIN, gainFor(sources[index].effect, level));
}

void SoundSystem::setVolumes(float music, float effects) {
    auto share = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
    musicVolume = share(music);
    effectsVolume = share(effects);
    if (soundStat == 0) return;
    // Loops (the music above all) go on at the new volume; short sounds too.
    for (int i = 0; i < sourceCount; ++i) {
        ALint state = AL_STOPPED;
        alGetSourcei(sources[i].alSource, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING)
            alSourcef(sources[i].alSource, AL_GAIN, gainFor(sources[i].effect, sources[i].level));
    }
}
