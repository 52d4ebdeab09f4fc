// SPDX-License-Identifier: GPL-2.0-or-later
// The 21 sounds, synthesized at 22050 Hz, 16-bit mono. Loops are rendered
// into a circular buffer (note tails wrap to the start, filters run twice
// round the ring), so their end runs straight into their beginning.
#include "Common.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Builds the sounds as float buffers from a few generators (decaying sines, gliding thumps, noise
// bursts, a formant voice), shaped by biquad filters and layered with addAt. Levels inside a
// recipe matter only relative to each other, because finish scales the result to the peak its
// table entry names. writeSounds first obtains the two spoken words, by running an external
// synthesizer and reading back its WAV, or as fanfares when no synthesizer is named. Only then
// does it walk the table, rendering, encoding and writing one entry at a time. Looping recipes
// must treat their buffer as a ring throughout, since finish leaves their ends alone.
extern char** environ;

namespace gen {
namespace {

// Time steps and filter coefficients all derive from this rate, so tones and filter frequencies
// have to stay below half of it, 11025 Hz.
constexpr int rate = 22050;
constexpr double twoPi = 6.283185307179586;

using Buffer = std::vector<float>;

// Rounds to the nearest sample for non-negative times: 0.375 s is 8268.75 samples and gives 8269.
int samplesOf(double seconds) {
    return int(seconds * rate + 0.5);
}
// Equal temperament around note 69 at 440 Hz; 12 more doubles the frequency, so 81 gives 880 Hz.
// Fractional notes work too.
double midiHz(double m) {
    return 440.0 * std::pow(2.0, (m - 69.0) / 12.0);
}

// RBJ biquad.
struct Biquad {
    // The defaults pass the input through unchanged. The coefficients are stored already divided
    // by a0, which is why run has no division.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    // The last two inputs and outputs. Copying a Biquad copies this memory as well, which voice
    // relies on when it swaps filters.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    // Expects q above zero and freq between 0 and half the sample rate; a larger q narrows the
    // band-pass and sharpens the corner of the other two.
    static Biquad make(int type, double freq, double q) {
        Biquad f;
        double w = twoPi * freq / rate, cw = std::cos(w), sw = std::sin(w);
        double alpha = sw / (2.0 * q);
        double a0 = 1.0 + alpha;
        if (type == 0) { // low-pass
            f.b0 = (1.0 - cw) / 2.0 / a0;
            f.b1 = (1.0 - cw) / a0;
            f.b2 = f.b0;
        } else if (type == 1) { // high-pass
            f.b0 = (1.0 + cw) / 2.0 / a0;
            f.b1 = -(1.0 + cw) / a0;
            f.b2 = f.b0;
        } else { // band-pass, 0 dB peak
            f.b0 = alpha / a0;
            f.b1 = 0.0;
            f.b2 = -alpha / a0;
        }
        f.a1 = -2.0 * cw / a0;
        f.a2 = (1.0 - alpha) / a0;
        return f;
    }
    // Advances the filter by one sample, so it must be called once per sample and in order. The
    // output is kept as a double in the feedback path and narrowed only on return.
    float run(float x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return float(y);
    }
};
Biquad lowpass(double f, double q = 0.707) {
    return Biquad::make(0, f, q);
}
Biquad highpass(double f, double q = 0.707) {
    return Biquad::make(1, f, q);
}
Biquad bandpass(double f, double q) {
    return Biquad::make(2, f, q);
}

// The filter comes in by value, so the buffer starts from the state the caller passed and the
// caller's own copy is not advanced.
void filter(Buffer& b, Biquad f) {
    for (float& s : b)
        s = f.run(s);
}
// Twice round the ring, keeping the second lap: the filter state at the
// loop point is the one the end left behind.
void filterLoop(Buffer& b, Biquad f) {
    // The first lap discards its output and leaves the buffer untouched; it serves only to charge
    // the state of f, which the second lap then continues from.
    for (float s : b)
        f.run(s);
    for (float& s : b)
        s = f.run(s);
}

// The generator is reachable from outside, and explosion draws from it directly; adding or
// removing a draw shifts the random values that follow.
struct Noise {
    Rng rng;
    explicit Noise(uint64_t seed) : rng(seed) {}
    // Stretches a uniform value from the range 0 to 1 over -1 to 1, so 0.75 becomes 0.5.
    float white() { return float(rng.uniform() * 2.0 - 1.0); }
};

// Mixes src into b without resizing b. With wrap, a tail past the end continues at the start: the
// pad note of the last bar in music starts at 14 s and lasts 2.6 s, so its final 0.6 s lands on
// the first 0.6 s. Without wrap that tail is dropped. The start must not be negative, and a
// wrapped target must not be empty.
void addAt(Buffer& b, int start, const Buffer& src, float gain, bool wrap) {
    for (size_t i = 0; i < src.size(); ++i) {
        size_t j = size_t(start) + i;
        if (wrap) j %= b.size();
        if (j < b.size()) b[j] += src[i] * gain;
    }
}

// Damped sine.
Buffer ping(double seconds, double freq, double decay, double phase = 0.0) {
    // The decay argument here and in the other generators is a time constant: after that many
    // seconds the level is down to about 37 percent.
    Buffer b(size_t(samplesOf(seconds)));
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / rate;
        b[i] = float(std::sin(twoPi * freq * t + phase) * std::exp(-t / decay));
    }
    return b;
}

// Sine whose pitch glides exponentially from f0 to f1 over `glide` seconds.
Buffer thump(double seconds, double f0, double f1, double glide, double decay) {
    Buffer b(size_t(samplesOf(seconds)));
    double phase = 0.0;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / rate;
        double f = f1 + (f0 - f1) * std::exp(-t / glide);
        // The phase is accumulated step by step because the frequency changes; multiplying the
        // current frequency by t would bend the pitch wrongly. With 120 to 42 Hz and a glide of
        // 0.05, the frequency at 0.05 s is 42 + 78 * 0.37, about 71 Hz.
        phase += twoPi * f / rate;
        double attack = std::min(1.0, t / 0.002);
        b[i] = float(std::sin(phase) * std::exp(-t / decay) * attack);
    }
    return b;
}

Buffer noiseBurst(double seconds, double decay, uint64_t seed, double attack = 0.001) {
    Buffer b(size_t(samplesOf(seconds)));
    Noise n(seed);
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / rate;
        b[i] = n.white() * float(std::exp(-t / decay) * std::min(1.0, t / attack));
    }
    return b;
}

// Works on its own copy and returns it, so a freshly generated burst can be filtered inside an
// addAt call.
Buffer filtered(Buffer b, Biquad f) {
    filter(b, f);
    return b;
}

// A formant voice: a jittered glottal pulse train plus breath through three
// band-passes. pitch(t) in Hz, formants(t) fill f[3], env(t) the loudness.
struct VoiceSpec {
    // All three functions receive the time in seconds from the start of the voice, not a fraction
    // of its length; pain does that division itself.
    double seconds;
    std::function<double(double)> pitch;
    std::function<void(double, double*)> formants;
    std::function<double(double)> env;
    double breath = 0.15;
    // With 0.5 the source amplitude swings between 0.5 and 1.5 at half the pitch, which makes
    // successive pulses alternate in strength.
    double rough = 0.0; // sub-harmonic strain
    uint64_t seed = 1;
};

Buffer voice(const VoiceSpec& v) {
    Buffer out(size_t(samplesOf(v.seconds)));
    Noise n(v.seed);
    Biquad f[3];
    const double gains[3] = {1.0, 0.6, 0.3};
    // The phase counts cycles, not radians. Zeros in lastF make the first pass build all three
    // filters, as long as the formants lie more than 1 Hz above zero.
    double phase = 0.0, lastF[3] = {0, 0, 0};
    double jitter = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / rate;
        double form[3];
        v.formants(t, form);
        // Refresh the formant filters every few milliseconds as they move.
        if ((i % 64) == 0) {
            // A filter is rebuilt only when its formant has moved by more than 1 Hz since the last
            // rebuild, checked every 64 samples or about 2.9 ms. This spares the sine and cosine
            // work for steady formants such as those of jump.
            for (int k = 0; k < 3; ++k)
                if (std::fabs(form[k] - lastF[k]) > 1.0) {
                    Biquad nf = bandpass(form[k], 5.0 + 3.0 * k);
                    // Carrying the old filter's memory into the new one keeps its ringing going;
                    // starting from zeros would put a click at each rebuild.
                    nf.x1 = f[k].x1, nf.x2 = f[k].x2, nf.y1 = f[k].y1, nf.y2 = f[k].y2;
                    f[k] = nf;
                    lastF[k] = form[k];
                }
            // Smoothed noise, updated at the same 64-sample pace, so the pitch drifts instead of
            // buzzing. It stays within -1 to 1, which limits the deviation below to 2 percent.
            jitter = 0.97 * jitter + 0.03 * n.white();
        }
        double p = v.pitch(t) * (1.0 + 0.02 * jitter);
        phase += p / rate;
        double saw = 2.0 * (phase - std::floor(phase)) - 1.0;
        double sub = std::sin(twoPi * phase * 0.5);
        // The saw supplies one sharp jump per cycle, rich in harmonics for the band-passes to pick
        // from. Breath is added after the roughness, so strain does not modulate it.
        double src = -saw * (1.0 + v.rough * sub) + v.breath * n.white();
        double y = 0.0;
        for (int k = 0; k < 3; ++k)
            y += gains[k] * f[k].run(float(src));
        out[i] = float(y * v.env(t));
    }
    // no click where the voice stops
    size_t fade = std::min(out.size(), size_t(samplesOf(0.02)));
    // Runs backwards from the last sample, which becomes exactly zero. It is needed because the
    // release of adsr is exponential and does not reach zero by itself.
    for (size_t i = 0; i < fade; ++i)
        out[out.size() - 1 - i] *= float(i) / float(fade);
    return out;
}

// A ramp up, a plateau, then an exponential fall; there is no separate sustain level. The release
// is a time constant, not a length: with 0.015, 0.05 and 0.05, the level at 0.115 s is still 0.37.
double adsr(double t, double attack, double hold, double release) {
    if (t < attack) return t / attack;
    if (t < attack + hold) return 1.0;
    return std::exp(-(t - attack - hold) / release);
}

// Scale to a peak of `peakDb` dBFS, fade the ends of one-shots by a few
// milliseconds, and round to 16 bits.
std::vector<int16_t> finish(Buffer b, double peakDb, bool loop) {
    // The fades come before the peak is measured, so a one-shot still reaches its full level
    // afterwards. A loop must skip them, or the sound would dip at the join on each round.
    if (!loop) {
        size_t fadeIn = std::min(b.size(), size_t(samplesOf(0.002)));
        size_t fadeOut = std::min(b.size(), size_t(samplesOf(0.01)));
        for (size_t i = 0; i < fadeIn; ++i)
            b[i] *= float(i) / float(fadeIn);
        for (size_t i = 0; i < fadeOut; ++i)
            b[b.size() - 1 - i] *= float(i) / float(fadeOut);
    }
    float peak = 0.0f;
    for (float s : b)
        peak = std::max(peak, std::fabs(s));
    // Converts decibels to a linear peak: -3 dB is about 0.708, or roughly 23197 of 32767. A
    // silent buffer gets gain 0 instead of a division by zero.
    double gain = peak > 0.0f ? std::pow(10.0, peakDb / 20.0) / peak : 0.0;
    std::vector<int16_t> out(b.size());
    for (size_t i = 0; i < b.size(); ++i) {
        long q = std::lround(double(b[i]) * gain * 32767.0);
        // The limit is symmetric, so -32768 is not used. It takes effect only if a table entry
        // asks for a peak above 0 dB.
        out[i] = int16_t(std::clamp(q, -32767L, 32767L));
    }
    return out;
}

// ---- weapons ------------------------------------------------------------------------------

Buffer mechanicalClick(double freqScale, uint64_t seed) {
    // One scale factor moves the noise band and the three partials together, so calls differ in
    // apparent size but keep their character. The partials are not whole multiples of each other,
    // which sounds like metal, and the higher ones die sooner.
    Buffer b(size_t(samplesOf(0.08)));
    addAt(b, 0, filtered(noiseBurst(0.02, 0.003, seed), bandpass(3000 * freqScale, 1.2)), 0.9f,
          false);
    addAt(b, 0, ping(0.08, 2400 * freqScale, 0.02), 0.35f, false);
    addAt(b, 0, ping(0.08, 3730 * freqScale, 0.012), 0.25f, false);
    addAt(b, 0, ping(0.08, 5110 * freqScale, 0.008), 0.15f, false);
    return b;
}

Buffer shotgun() {
    Buffer b(size_t(samplesOf(0.75)));
    Buffer blast(size_t(samplesOf(0.6)));
    Noise n(201);
    for (size_t i = 0; i < blast.size(); ++i) {
        double t = double(i) / rate;
        // Two decays in one envelope: the first dominates the bang, the second leaves a tail. At
        // 0.2 s the fast part is down to 0.02 while the slow one still gives about 0.10.
        blast[i] = n.white() * float(std::exp(-t / 0.05) + 0.25 * std::exp(-t / 0.22));
    }
    filter(blast, lowpass(3200));
    filter(blast, highpass(70));
    addAt(b, 0, blast, 1.0f, false);
    addAt(b, 0, thump(0.4, 120, 42, 0.05, 0.11), 1.1f, false);
    addAt(b, 0, noiseBurst(0.004, 0.001, 202), 0.8f, false);
    // the pump: back and forward
    addAt(b, samplesOf(0.42), mechanicalClick(0.8, 203), 0.35f, false);
    addAt(b, samplesOf(0.55), mechanicalClick(1.0, 204), 0.4f, false);
    return b;
}

Buffer machinegunShot() {
    Buffer b(size_t(samplesOf(0.12)));
    // The filtered noise is the report, the thump gives it body, and the click adds the action of
    // the weapon; all three start together.
    addAt(b, 0, filtered(noiseBurst(0.12, 0.02, 211), lowpass(5000)), 1.0f, false);
    addAt(b, 0, thump(0.12, 170, 60, 0.02, 0.03), 0.9f, false);
    addAt(b, 0, mechanicalClick(1.3, 212), 0.25f, false);
    return b;
}

Buffer ricochet() {
    Buffer b(size_t(samplesOf(0.7)));
    double phase = 0.0;
    Noise n(221);
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / rate;
        // The whine falls from 3400 Hz towards 1300 Hz and has reached about 1557 Hz when the
        // buffer ends. The next line adds a wobble of 2.5 percent, 31 times a second.
        double f = 1300.0 + 2100.0 * std::exp(-t * 3.0);
        f *= 1.0 + 0.025 * std::sin(twoPi * 31.0 * t);
        phase += twoPi * f / rate;
        double env = std::min(1.0, t / 0.006) * std::exp(-t / 0.22);
        // The second sine runs at one and a half times the phase, a fifth above, and follows the
        // glide because it shares the accumulated phase.
        b[i] = float((std::sin(phase) + 0.3 * std::sin(1.5 * phase) + 0.04 * n.white()) * env);
    }
    addAt(b, 0, filtered(noiseBurst(0.03, 0.004, 222), highpass(1500)), 0.9f, false);
    return b;
}

Buffer explosion() {
    Buffer b(size_t(samplesOf(1.8)));
    Noise n(231);
    double lp = 0.0, brown = 0.0;
    Biquad rumble = lowpass(140);
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / rate;
        double cutoff = 250.0 + 3800.0 * std::exp(-t / 0.18);
        // Coefficient of a one-pole low-pass whose cutoff sinks as the blast ages: about 0.69 at
        // the start with 4050 Hz, tending to 0.07 at 250 Hz. A small value lets the output follow
        // the noise only slowly, so the sound grows duller.
        double k = 1.0 - std::exp(-twoPi * cutoff / rate);
        double w = n.white();
        lp += k * (w - lp);
        // Summing noise favours low frequencies; the factor 0.995 leaks the sum away so that it
        // cannot wander off. It uses the same noise sample as the blast above.
        brown = 0.995 * brown + 0.05 * w;
        double env = std::min(1.0, t / 0.004) * std::exp(-t / 0.45);
        double r = rumble.run(float(brown)) * std::exp(-t / 0.7);
        b[i] = float(lp * env * 1.2 + r * 2.5);
        // crackle
        if (t < 0.7 && n.rng.uniform() < 0.002) b[i] += float(n.white() * 0.8 * std::exp(-t / 0.3));
    }
    addAt(b, 0, thump(1.0, 80, 28, 0.15, 0.35), 0.9f, false);
    // Removes what lies below hearing, mostly left by the summed noise. Otherwise it would count
    // towards the peak in finish and make the audible part quieter.
    filter(b, highpass(25));
    return b;
}

// ---- balls ----------------------------------------------------------------------------------

Buffer bounceMetal() {
    Buffer b(size_t(samplesOf(0.26)));
    // The three tables are read in parallel by k: frequency, decay and gain of a partial. Adding a
    // partial means extending all of them and the loop bound.
    const double f[] = {410, 1127, 1873, 2716, 3390};
    const double d[] = {0.09, 0.05, 0.032, 0.02, 0.012};
    const float g[] = {0.8f, 0.5f, 0.35f, 0.25f, 0.15f};
    for (int k = 0; k < 5; ++k)
        addAt(b, 0, ping(0.26, f[k], d[k], 0.3 * k), g[k], false);
    addAt(b, 0, filtered(noiseBurst(0.01, 0.002, 241), bandpass(2500, 0.8)), 0.7f, false);
    addAt(b, 0, thump(0.1, 180, 110, 0.02, 0.03), 0.5f, false);
    return b;
}

Buffer bounceRubber() {
    Buffer b(size_t(samplesOf(0.24)));
    addAt(b, 0, thump(0.24, 260, 150, 0.03, 0.06), 1.0f, false);
    // Both ends of this glide are double those above and the glide time is the same, so it stays
    // exactly an octave over the first thump.
    addAt(b, 0, thump(0.24, 520, 300, 0.03, 0.035), 0.25f, false);
    addAt(b, 0, filtered(noiseBurst(0.03, 0.006, 251), lowpass(900)), 0.6f, false);
    return b;
}

// ---- the player's voice -------------------------------------------------------------------

Buffer jump() {
    VoiceSpec v;
    v.seconds = 0.28;
    // Falls from 165 to 151 Hz over the 0.28 s, with constant formants, so the short grunt keeps
    // one vowel.
    v.pitch = [](double t) { return 165.0 - 50.0 * t; };
    v.formants = [](double, double* f) { f[0] = 520, f[1] = 1150, f[2] = 2450; };
    v.env = [](double t) { return adsr(t, 0.015, 0.05, 0.05); };
    v.breath = 0.35;
    v.seed = 261;
    Buffer b = voice(v);
    Buffer whoosh = filtered(noiseBurst(0.28, 0.09, 262, 0.05), bandpass(900, 0.7));
    addAt(b, 0, whoosh, 0.5f, false);
    return b;
}

// Here f0 and f1 are the pitch at the start and end, while f1Formant is the starting frequency of
// the first formant. In the table, heavier damage means longer, higher and rougher: 0.26 s from
// 175 Hz at 25, up to 0.65 s from 300 Hz at 100.
Buffer pain(double seconds, double f0, double f1, double f1Formant, double rough, uint64_t seed) {
    VoiceSpec v;
    v.seconds = seconds;
    v.pitch = [=](double t) {
        double x = t / seconds;
        // The vibrato grows with x, from nothing at the start to 12 Hz either way at the end, so
        // the voice loses its steadiness.
        return f0 + (f1 - f0) * x + 12.0 * std::sin(twoPi * 7.0 * t) * x;
    };
    v.formants = [=](double t, double* f) {
        double x = t / seconds;
        f[0] = f1Formant - 120.0 * x;
        f[1] = 1220 - 150.0 * x;
        f[2] = 2600;
    };
    v.env = [=](double t) { return adsr(t, 0.02, seconds * 0.35, seconds * 0.2); };
    v.breath = 0.25;
    v.rough = rough;
    v.seed = seed;
    return voice(v);
}

Buffer death() {
    const double len = 1.4;
    VoiceSpec v;
    // The voice ends at 1.0 s inside a buffer of 1.4 s, which leaves 20 ms of quiet before the
    // fall at 1.02 s. Lengthening it would overlap the impact.
    v.seconds = 1.0;
    v.pitch = [](double t) {
        return 270.0 * std::exp(-t * 1.1) + 60.0 + 15.0 * std::sin(twoPi * 6.0 * t);
    };
    v.formants = [](double t, double* f) {
        f[0] = 820 - 350 * t;
        f[1] = 1250 - 420 * t;
        f[2] = 2600 - 200 * t;
    };
    v.env = [](double t) { return adsr(t, 0.03, 0.35, 0.22); };
    v.breath = 0.3;
    v.rough = 0.5;
    v.seed = 271;
    Buffer b(size_t(samplesOf(len)));
    addAt(b, 0, voice(v), 1.0f, false);
    // the body hits the floor
    addAt(b, samplesOf(1.02), thump(0.35, 90, 45, 0.05, 0.09), 0.8f, false);
    addAt(b, samplesOf(1.02), filtered(noiseBurst(0.3, 0.05, 272), lowpass(700)), 0.6f, false);
    return b;
}

Buffer footsteps() {
    Buffer b(size_t(samplesOf(2.0)));
    for (int k = 0; k < 4; ++k) {
        // The offset shifts a step by at most 12 ms so that the walk is not mechanical. It is zero
        // for the first step, which keeps the start from going negative.
        double at = 0.5 * k + 0.012 * std::sin(k * 2.1);
        // Odd steps are louder and higher pitched than even ones, giving left and right feet their
        // own sound.
        float g = 0.85f + 0.15f * float(k & 1);
        double pitch = (k & 1) ? 1.08 : 0.95;
        int s = samplesOf(at);
        addAt(b, s, thump(0.12, 95 * pitch, 55 * pitch, 0.02, 0.035), 0.9f * g, false);
        addAt(b, s, filtered(noiseBurst(0.08, 0.02, 281 + k), bandpass(380 * pitch, 1.0)), 0.9f * g,
              false);
        // A brighter, softer scuff 50 ms after the heel. Its seeds differ from those of the heel
        // noise, so the bursts do not repeat.
        addAt(b, s + samplesOf(0.05),
              filtered(noiseBurst(0.06, 0.015, 291 + k, 0.005), bandpass(2100 * pitch, 1.5)),
              0.25f * g, false);
    }
    return b;
}

// ---- pickups and interface ------------------------------------------------------------------

Buffer weaponSwitch() {
    Buffer b(size_t(samplesOf(0.35)));
    addAt(b, 0, mechanicalClick(0.9, 301), 1.0f, false);
    // The second click is pitched lower and shares its start with the thump below, so the two are
    // heard as one heavier clunk.
    addAt(b, samplesOf(0.13), mechanicalClick(0.7, 302), 0.9f, false);
    addAt(b, samplesOf(0.13), thump(0.1, 200, 120, 0.02, 0.03), 0.4f, false);
    return b;
}

Buffer emptyClick() {
    Buffer b(size_t(samplesOf(0.1)));
    addAt(b, 0, filtered(noiseBurst(0.02, 0.002, 311), bandpass(1600, 1.0)), 1.0f, false);
    addAt(b, 0, ping(0.1, 900, 0.012), 0.35f, false);
    return b;
}

Buffer bell(double seconds, double freq, double decay) {
    Buffer b = ping(seconds, freq, decay);
    // Higher partials fade faster, as in a struck bell, and the third sits slightly off a whole
    // multiple. All three buffers have the same length, which the loop below depends on.
    Buffer h2 = ping(seconds, freq * 2.0, decay * 0.5, 0.4);
    Buffer h3 = ping(seconds, freq * 3.01, decay * 0.3, 1.1);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] += 0.4f * h2[i] + 0.2f * h3[i];
    return b;
}

Buffer healthPickup() {
    Buffer b(size_t(samplesOf(0.7)));
    const double notes[] = {76, 80, 83, 88}; // E5 G#5 B5 E6
    // The notes start 70 ms apart but ring for 0.45 s, so they overlap into a chord. The last ends
    // at 0.66 s, inside the buffer.
    for (int k = 0; k < 4; ++k)
        addAt(b, samplesOf(0.07 * k), bell(0.45, midiHz(notes[k]), 0.16), 0.6f, false);
    addAt(b, 0, filtered(noiseBurst(0.5, 0.15, 321, 0.05), highpass(6000)), 0.08f, false);
    return b;
}

Buffer square(double seconds, double freq, double decay) {
    Buffer b(size_t(samplesOf(seconds)));
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / rate;
        double ph = fract(float(freq * t));
        b[i] = float((ph < 0.5 ? 1.0 : -1.0) * std::exp(-t / decay) * std::min(1.0, t / 0.003));
    }
    // Rounds off the hard edges of the square wave, which would otherwise sound harsh next to the
    // other sounds.
    return filtered(b, lowpass(4000));
}

Buffer ammoPickup() {
    Buffer b(size_t(samplesOf(0.5)));
    addAt(b, 0, mechanicalClick(1.0, 331), 0.9f, false);
    addAt(b, samplesOf(0.06), mechanicalClick(0.8, 332), 0.8f, false);
    // The two notes are 880 Hz and about 1319 Hz, a rising fifth, placed after the two clicks.
    addAt(b, samplesOf(0.14), square(0.12, midiHz(81), 0.06), 0.3f, false);
    addAt(b, samplesOf(0.24), square(0.2, midiHz(88), 0.08), 0.3f, false);
    return b;
}

// Clock ticking, one tick and one tock per second, as a seamless loop.
Buffer stallTicking() {
    Buffer b(static_cast<size_t>(rate), 0.0f); // 1 s
    for (int k = 0; k < 2; ++k) {
        double f = k == 0 ? 3100 : 2300;
        // The strokes fall at 0.2 and 0.7 s, so the gap across the join, from 0.7 to 1.2 s, is the
        // same half second as the one within the loop.
        int s = samplesOf(0.2 + 0.5 * k); // clear of the loop point
        addAt(b, s, ping(0.06, f, 0.007), 0.8f, true);
        addAt(b, s, ping(0.06, f * 1.47, 0.004, 0.7), 0.4f, true);
        addAt(b, s, filtered(noiseBurst(0.01, 0.0015, 341 + k), highpass(2000)), 0.6f, true);
    }
    // faint hum under it, whole cycles in one second
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / rate;
        // Both 110 Hz and the 2 Hz swell complete whole cycles in the buffer, so the last sample
        // leads into the first. A frequency with a fraction would cause a step at the join.
        b[i] += float(0.08 * std::sin(twoPi * 110.0 * t) * (0.6 + 0.4 * std::sin(twoPi * 2.0 * t)));
    }
    return b;
}

// ---- music ------------------------------------------------------------------------------------

// 8 bars at 120 BPM in A minor: 16 s. Every part is written into the ring.
Buffer music() {
    const double beat = 0.5;
    const int total = samplesOf(16.0);
    // The roots are MIDI notes, one per bar, and thirds is indexed in step with them: 3 semitones
    // make a minor chord, 4 a major one.
    const int roots[8] = {45, 41, 48, 43, 45, 41, 38, 40}; // A F C G A F D E
    const int thirds[8] = {3, 4, 4, 4, 3, 4, 3, 4};        // minor or major
    Buffer bass(size_t(total), 0.0f), pad(size_t(total), 0.0f), arp(size_t(total), 0.0f),
        drums(size_t(total), 0.0f);

    for (int bar = 0; bar < 8; ++bar) {
        int root = roots[bar], third = thirds[bar];
        double barStart = bar * 4 * beat;
        // bass: driving eighths
        const int bassPattern[8] = {0, 0, 12, 0, 0, 7, 12, 0};
        for (int e = 0; e < 8; ++e) {
            double hz = midiHz(root + bassPattern[e]);
            // A note lasts 0.3 s while the eighths are 0.25 s apart, so neighbours overlap
            // slightly and the line has no gaps.
            Buffer note(size_t(samplesOf(0.3)));
            double ph = 0.0;
            for (size_t i = 0; i < note.size(); ++i) {
                double t = double(i) / rate;
                ph += hz / rate;
                double saw = 2.0 * (ph - std::floor(ph)) - 1.0;
                note[i] = float(saw * std::min(1.0, t / 0.004) * std::exp(-t / 0.12));
            }
            addAt(bass, samplesOf(barStart + e * beat * 0.5), note, 1.0f, true);
        }
        // pad: the triad an octave up, slow swell
        const int chord[3] = {root + 12, root + 12 + third, root + 19};
        for (int k = 0; k < 3; ++k) {
            Buffer note(size_t(samplesOf(2.6)));
            for (int voiceN = 0; voiceN < 3; ++voiceN) {
                // Three copies, one in tune and two off by 0.15 percent, beat slowly against each
                // other: at 220 Hz the difference is 0.33 Hz. The unequal starting phases below
                // keep their edges from lining up.
                double hz = midiHz(chord[k]) * (1.0 + 0.0015 * (voiceN - 1));
                double ph = 0.17 * voiceN + 0.31 * k;
                for (size_t i = 0; i < note.size(); ++i) {
                    double t = double(i) / rate;
                    ph += hz / rate;
                    double saw = 2.0 * (ph - std::floor(ph)) - 1.0;
                    double env =
                        std::min(1.0, t / 0.35) * (t < 2.0 ? 1.0 : std::exp(-(t - 2.0) / 0.2));
                    note[i] += float(saw * env / 3.0);
                }
            }
            addAt(pad, samplesOf(barStart), note, 1.0f, true);
        }
        // arpeggio: sixteenths over two octaves of the chord
        const int tones[4] = {0, third, 7, 12};
        const int order[16] = {0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 4, 2};
        for (int s = 0; s < 16; ++s) {
            int idx = order[s];
            // An index past 3 reuses the chord tones an octave higher: 5 gives idx % 4 = 1 and idx
            // / 4 = 1, so over root 45 with a minor third the note is 45 + 24 + 3 + 12 = 84.
            int m = root + 24 + tones[idx % 4] + 12 * (idx / 4);
            double hz = midiHz(m);
            Buffer note(size_t(samplesOf(0.2)));
            for (size_t i = 0; i < note.size(); ++i) {
                double t = double(i) / rate;
                double ph = fract(float(hz * t));
                // High for a quarter of the cycle and at -0.33 for the rest, so the average is
                // close to zero and the notes carry almost no constant offset.
                note[i] = float((ph < 0.25 ? 1.0 : -0.33) * std::min(1.0, t / 0.002) *
                                std::exp(-t / 0.06));
            }
            addAt(arp, samplesOf(barStart + s * beat * 0.25), note, 1.0f, true);
        }
        // drums: kick on every beat, snare on two and four, off-beat hats
        for (int bt = 0; bt < 4; ++bt) {
            double at = barStart + bt * beat;
            addAt(drums, samplesOf(at), thump(0.3, 150, 48, 0.025, 0.12), 0.9f, true);
            if (bt == 1 || bt == 3) {
                // Bar and beat go into the seed, so the snare hits differ from each other; the
                // hats do the same from another base.
                addAt(drums, samplesOf(at),
                      filtered(noiseBurst(0.2, 0.05, 400 + bar * 4 + bt), bandpass(1800, 0.7)),
                      0.6f, true);
                addAt(drums, samplesOf(at), thump(0.15, 230, 180, 0.02, 0.05), 0.3f, true);
            }
            addAt(drums, samplesOf(at + beat * 0.5),
                  filtered(noiseBurst(0.06, 0.012, 500 + bar * 4 + bt), highpass(7000)), 0.35f,
                  true);
        }
    }
    // Filtering has to wait until all bars are written, because the wrapped tails of the last
    // notes are part of what the filter must hear at the start.
    filterLoop(bass, lowpass(700, 1.2));
    filterLoop(pad, lowpass(1400));
    filterLoop(arp, lowpass(3000));
    // dotted-eighth echo on the arpeggio, settled round the ring
    {
        const size_t delay = size_t(samplesOf(0.375));
        Buffer dry = arp, wet = arp;
        // Each pass rebuilds the sum from the dry signal plus 0.38 of the previous result,
        // delayed, which adds one more generation of echo. After ten passes the first one left out
        // has a level of 0.38 to the 11th, about 0.00002.
        for (int pass = 0; pass < 10; ++pass) {
            Buffer next = dry;
            // Adding the size before subtracting the delay keeps the unsigned index from going
            // below zero; the first samples read their echo from the end of the ring.
            for (size_t i = 0; i < next.size(); ++i)
                next[i] += 0.38f * wet[(i + next.size() - delay) % next.size()];
            wet.swap(next);
        }
        arp.swap(wet);
    }
    Buffer mix(size_t(total), 0.0f);
    for (size_t i = 0; i < mix.size(); ++i)
        mix[i] = 0.55f * bass[i] + 0.35f * pad[i] + 0.16f * arp[i] + 0.6f * drums[i];
    // Uses the ring version like the parts above; a plain filter would start from silence and
    // leave a step at the loop point.
    filterLoop(mix, highpass(30));
    return mix;
}

// ---- spoken announcements -----------------------------------------------------------------------

// Reads a 16-bit PCM WAV into floats at its own rate.
bool readWav(const std::string& path, Buffer& out, int& srcRate) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(f);
    // Assemble little-endian values byte by byte, whatever the byte order of the machine. They do
    // not check bounds, so the tests in the loop must come before their use.
    auto u16 = [&](size_t at) { return uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    size_t pos = 12;
    int channels = 0, bits = 0;
    srcRate = 0;
    while (pos + 8 <= bytes.size()) {
        uint32_t size = u32(pos + 4);
        size_t body = pos + 8;
        if (std::memcmp(bytes.data() + pos, "fmt ", 4) == 0 && body + 16 <= bytes.size()) {
            // Format tag 1 means plain PCM; other encodings are refused.
            if (u16(body) != 1) return false;
            channels = int(u16(body + 2));
            srcRate = int(u32(body + 4));
            bits = int(u16(body + 14));
        } else if (std::memcmp(bytes.data() + pos, "data", 4) == 0) {
            // These fields are filled by the format chunk, so a file whose data comes first is
            // refused here.
            if (bits != 16 || channels < 1) return false;
            size_t end =
                std::min(bytes.size(), body + size_t(size)); // streamed headers may overstate
            size_t frame = size_t(channels) * 2;
            for (size_t i = body; i + frame <= end; i += frame)
                out.push_back(float(int16_t(u16(i))) / 32768.0f);
            return srcRate > 0;
        }
        // RIFF chunks are padded to an even length that the size field does not count: a size of 5
        // advances by 8 + 5 + 1 bytes.
        pos = body + size_t(size) + (size & 1);
    }
    return false;
}

// False with the reason on stderr when the word cannot be had.
bool speak(const std::string& speaker, const std::string& dir, const std::string& word,
           Buffer& out) {
    // Both words use the same temporary name. That works because speak waits for the process and
    // removes the file before it returns.
    std::string tmp = dir + "/.speech.tmp.wav";
    std::vector<std::string> args = {speaker, "-v", "en-us", "-s", "135", "-p",
                                     "38",    "-a", "150",   "-w", tmp,   word};
    // These pointers reach into the strings of args, so args must stay unchanged and alive until
    // the process has been started. The list must end in a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // No shell is involved, so the word travels as a single argument. The error comes back as the
    // return value, not in errno, hence strerror(spawned) below.
    const int spawned = posix_spawnp(&pid, speaker.c_str(), nullptr, nullptr, argv.data(), environ);
    if (spawned != 0) {
        std::fprintf(stderr, "assetgen: cannot run %s to speak \"%s\": %s\n", speaker.c_str(),
                     word.c_str(), std::strerror(spawned));
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::remove(tmp.c_str());
        std::fprintf(stderr, "assetgen: %s failed to speak \"%s\" (%s %d)\n", speaker.c_str(),
                     word.c_str(), WIFEXITED(status) ? "exit status" : "signal",
                     WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
        return false;
    }
    Buffer raw;
    int srcRate = 0;
    bool ok = readWav(tmp, raw, srcRate);
    // Deleted before the result is judged, so an unreadable recording leaves no file behind
    // either.
    std::remove(tmp.c_str());
    if (!ok || raw.empty()) {
        std::fprintf(stderr, "assetgen: %s gave no 16-bit WAV sound for \"%s\"\n", speaker.c_str(),
                     word.c_str());
        return false;
    }
    // to our rate, by linear interpolation
    Buffer res;
    double step = double(srcRate) / rate;
    // The condition keeps raw[i + 1] inside the buffer. A source at 44100 Hz gives a step of 2 and
    // takes every second sample; at 11025 Hz the step is 0.5 and every other output is the mean of
    // two neighbours.
    for (double p = 0.0; p + 1.0 < double(raw.size()); p += step) {
        size_t i = size_t(p);
        double fr = p - double(i);
        res.push_back(float(raw[i] * (1.0 - fr) + raw[i + 1] * fr));
    }
    // trim the silence around the word
    float peak = 0.0f;
    for (float s : res)
        peak = std::max(peak, std::fabs(s));
    size_t first = 0, last = res.size();
    // Silence means below 2 percent of the peak. If the whole recording is zero, nothing is below
    // the threshold and nothing is cut.
    while (first < res.size() && std::fabs(res[first]) < peak * 0.02f)
        ++first;
    while (last > first && std::fabs(res[last - 1]) < peak * 0.02f)
        --last;
    // Keeps 10 ms before the word and 20 ms after it so that soft consonants survive. The
    // comparison avoids subtracting below zero in an unsigned type.
    first = first > size_t(samplesOf(0.01)) ? first - size_t(samplesOf(0.01)) : 0;
    last = std::min(res.size(), last + size_t(samplesOf(0.02)));
    Buffer dry(res.begin() + long(first), res.begin() + long(last));
    // the arena answers: two echoes
    const size_t d1 = size_t(samplesOf(0.11)), d2 = size_t(samplesOf(0.23));
    // The length covers the later echo plus 0.1 s of quiet, so the index i + d2 below stays in
    // range. This is the first write to out, so a failed call leaves it as it was.
    out.assign(dry.size() + d2 + size_t(samplesOf(0.1)), 0.0f);
    for (size_t i = 0; i < dry.size(); ++i) {
        out[i] += dry[i];
        out[i + d1] += 0.28f * dry[i];
        out[i + d2] += 0.12f * dry[i];
    }
    return true;
}

// Where the packager chose to build without the speech synthesizer: a
// two-note fanfare stands in.
Buffer fanfare(double lowNote) {
    Buffer b(size_t(samplesOf(0.8)));
    addAt(b, 0, square(0.3, midiHz(lowNote), 0.15), 0.5f, false);
    // The second note is a fifth higher and starts while the first still sounds; 0.2 s + 0.6 s
    // just fills the buffer.
    addAt(b, samplesOf(0.2), square(0.6, midiHz(lowNote + 7), 0.25), 0.5f, false);
    return b;
}

// The recipe is stored as a function and run when its entry is reached, so one rendered sound at a
// time is held. The loop flag only steers the fades in finish.
struct SoundEntry {
    const char* path;
    std::function<Buffer()> make;
    double peakDb;
    bool loop;
};

} // namespace

bool writeSounds(const std::string& dir, const std::string& speaker) {
    // The speech comes first and ends the function on failure, before any sound file is written.
    // Different starting notes keep the two fanfares apart.
    Buffer impressive, excellent;
    if (speaker.empty()) {
        impressive = fanfare(72);
        excellent = fanfare(76);
    } else if (!speak(speaker, dir, "Impressive", impressive) ||
               !speak(speaker, dir, "Excellent", excellent)) {
        return false;
    }
    const SoundEntry entries[] = {
        {"sshotf1b.wav", shotgun, -3.0, false},
        {"machgf1b.wav", machinegunShot, -3.0, false},
        {"ric2.wav", ricochet, -4.0, false},
        {"rocklx1a.wav", explosion, -3.0, false},
        {"hgrenb1a.wav", bounceMetal, -4.0, false},
        {"hgrenb2a.wav", bounceRubber, -4.0, false},
        {"sounds/player/jump1.wav", jump, -4.0, false},
        {"sounds/player/pain25_1.wav", [] { return pain(0.26, 175, 150, 650, 0.1, 351); }, -4.0,
         false},
        {"sounds/player/pain50_1.wav", [] { return pain(0.36, 205, 165, 720, 0.25, 352); }, -3.5,
         false},
        {"sounds/player/pain100_1.wav", [] { return pain(0.65, 300, 190, 850, 0.6, 353); }, -3.0,
         false},
        {"sounds/player/pain75_1.wav", [] { return pain(0.48, 250, 180, 780, 0.4, 354); }, -3.0,
         false},
        {"sounds/player/Footsteps.wav", footsteps, -7.0, false},
        {"sounds/game/impressive_a.wav", [&] { return impressive; }, -3.0, false},
        {"sounds/game/excellent_a.wav", [&] { return excellent; }, -3.0, false},
        {"sounds/background/fla22k_01_loop.wav", music, -3.0, true},
        {"sounds/player/death3.wav", death, -3.0, false},
        {"sounds/game/am_pkup.wav", weaponSwitch, -4.0, false},
        {"sounds/game/use_nothing.wav", emptyClick, -6.0, false},
        {"sounds/game/m_health.wav", healthPickup, -3.0, false},
        {"sounds/game/ar2_pkup.wav", ammoPickup, -3.0, false},
        {"sounds/game/wearoff.wav", stallTicking, -6.0, true},
    };
    bool ok = true;
    // Writing comes before the && ok, so a failed file does not stop the later ones; the result is
    // still false if one of them failed.
    for (const SoundEntry& e : entries)
        ok = writeFile(dir + "/" + e.path, encodeWAV16(finish(e.make(), e.peakDb, e.loop), rate)) &&
             ok;
    return ok;
}

} // namespace gen
