// SPDX-License-Identifier: GPL-2.0-or-later
// Every sound effect of the game: limit, buffer, placement, gain and looping.
#include <AL/al.h>
#include <cmath>

#include "core/Config.h"
#include "core/FrameTimer.h"
#include "audio/SoundSystem.h"
#include "sim/Ball.h"
#include "sim/Random.h"
#include "sim/WorldScale.h"

RandomSequence& soundChance() {
    static RandomSequence chance(0x4B5256u);
    return chance;
}

namespace {

int soundRand() {
    return soundChance().next();
}

// One world unit in front of the listener's eye, where the player's own
// sounds are heard.
void placeInFront(SoundSystem& sys, ALuint source) {
    if (!sys.listener.present()) return;
    Vec3 front = *sys.listener.eye + sys.listener.look();
    alSourcefv(source, AL_POSITION, front.asArray());
}

void placeAtBall(ALuint source, const Ball& ball) {
    const float at[3] = {ball.pos.x, ball.pos.y, ball.pos.z};
    alSourcefv(source, AL_POSITION, at);
}

// The common start of a play operation: sound on, effect below its limit
// (limit 0 = none), a free source. Returns the source's AL name or 0; `index`
// is its place in the pool.
ALuint startEffect(SoundSystem& sys, int effect, int follows, int limit, int& index) {
    index = -1;
    if (soundStat == 0) return 0;
    if (limit > 0 && sys.countPlaying(effect) >= limit) return 0;
    if (!sys.acquireSource(index, effect, follows)) return 0;
    return sys.sources[index].alSource;
}

ALuint startEffect(SoundSystem& sys, int effect, int follows, int limit) {
    int index = -1;
    return startEffect(sys, effect, follows, limit, index);
}

void bindBuffer(ALuint source, int buffer) {
    alSourcei(source, AL_BUFFER, static_cast<ALint>(soundBuffers[buffer]));
}

// A player sound with the plain settings: in front of the eye, base gain, once.
void playInFront(SoundSystem& sys, int effect, int limit, int buffer) {
    const ALuint s = startEffect(sys, effect, 1, limit);
    if (s == 0) return;
    bindBuffer(s, buffer);
    placeInFront(sys, s);
    alSourcePlay(s);
}

} // namespace

void SoundSystem::playExplosion(const Ball& ball) {
    int index = -1;
    const ALuint s = startEffect(*this, EFFECT_EXPLOSION, 0, 4, index);
    if (s == 0) return;
    bindBuffer(s, BUFFER_EXPLOSION);
    placeAtBall(s, ball);
    setLevel(index, 0.6f);
    alSourcePlay(s);
}

void SoundSystem::playMachineGun() {
    const ALuint s = startEffect(*this, EFFECT_MACHINE_GUN, 1, 4);
    if (s == 0) return;
    bindBuffer(s, BUFFER_MACHINE_GUN);
    alSourcef(s, AL_PITCH, 1.0f);
    placeInFront(*this, s);
    alSourcePlay(s);
}

void SoundSystem::playRicochet() {
    if (soundStat == 0) return;
    // Only one miss in four rings off the wall.
    if ((soundRand() & 3) != 0) return;
    if (countPlaying(EFFECT_RICOCHET) >= 3) return;
    if (!listener.present()) return;

    // Where the aiming ray leaves the sphere of the dome (below the floor
    // too): the larger root of |P + tD|^2 = W^2 with D of unit length.
    const Vec3& eye = *listener.eye;
    const Vec3 dir = listener.look();
    const double w = worldSize;
    const double b = 2.0 * dot(eye, dir);
    const double c = dot(eye, eye) - w * w;
    const double disc = b * b - 4.0 * c;
    if (disc < 0.0) return; // only possible from outside the dome
    const double root = std::sqrt(disc);
    const double t = std::fmax((-b + root) / 2.0, (-b - root) / 2.0);
    Vec3 at = eye + dir * static_cast<float>(t);

    int index = 0;
    if (!acquireSource(index, EFFECT_RICOCHET, 0)) return;
    const ALuint s = sources[index].alSource;
    bindBuffer(s, BUFFER_RICOCHET);
    alSourcefv(s, AL_POSITION, at.asArray());
    setLevel(index, 1.0f);
    alSourcePlay(s);
}

void SoundSystem::playShotgun() {
    int index = -1;
    const ALuint s = startEffect(*this, EFFECT_SHOTGUN, 1, 0, index);
    if (s == 0) return;
    bindBuffer(s, BUFFER_SHOTGUN);
    placeInFront(*this, s);
    setLevel(index, 0.5f);
    alSourcePlay(s);
}

void SoundSystem::playBounce(const Ball& ball) {
    int index = -1;
    const ALuint s = startEffect(*this, EFFECT_BOUNCE, 0, 3, index);
    if (s == 0) return;
    bindBuffer(s, (soundRand() & 1) ? BUFFER_BOUNCE_B : BUFFER_BOUNCE_A);
    setLevel(index, 0.3f);
    placeAtBall(s, ball);
    alSourcePlay(s);
}

void SoundSystem::playPain() {
    const ALuint s = startEffect(*this, EFFECT_PAIN, 1, 1);
    if (s == 0) return;
    static constexpr int painBuffers[4] = {BUFFER_PAIN_25, BUFFER_PAIN_50, BUFFER_PAIN_100,
                                           BUFFER_PAIN_75};
    bindBuffer(s, painBuffers[soundRand() & 3]);
    placeInFront(*this, s);
    alSourcePlay(s);
}

void SoundSystem::playJump() {
    playInFront(*this, EFFECT_JUMP, 1, BUFFER_JUMP);
}

void SoundSystem::playFootsteps() {
    playInFront(*this, EFFECT_FOOTSTEPS, 1, BUFFER_FOOTSTEPS);
}

void SoundSystem::playSample(int buffer) {
    // Only table entries; a stray number must not index past the buffers.
    if (buffer < 0 || buffer >= SOUND_BUFFER_COUNT) return;
    playInFront(*this, EFFECT_SAMPLE, 1, buffer);
}

void SoundSystem::playMusic() {
    if (soundStat != 0) musicWanted = true;
    int index = -1;
    const ALuint s = startEffect(*this, EFFECT_MUSIC, 1, 1, index);
    if (s == 0) return;
    bindBuffer(s, BUFFER_MUSIC);
    placeInFront(*this, s);
    alSourcei(s, AL_LOOPING, AL_TRUE);
    setLevel(index, 0.3f);
    alSourcePlay(s);
}

void SoundSystem::playStallLoop() {
    if (soundStat != 0) stallWanted = true;
    const ALuint s = startEffect(*this, EFFECT_STALL_LOOP, 1, 1);
    if (s == 0) return;
    bindBuffer(s, BUFFER_STALL_LOOP);
    placeInFront(*this, s);
    alSourcei(s, AL_LOOPING, AL_TRUE);
    alSourcePlay(s);
}

namespace {

void stopFirst(SoundSystem& sys, int effect) {
    if (soundStat == 0) return;
    int index = 0;
    if (sys.findPlaying(effect, index)) alSourceStop(sys.sources[index].alSource);
}

} // namespace

void SoundSystem::stopFootsteps() {
    stopFirst(*this, EFFECT_FOOTSTEPS);
}

void SoundSystem::stopStallLoop() {
    stallWanted = false;
    stopFirst(*this, EFFECT_STALL_LOOP);
}
