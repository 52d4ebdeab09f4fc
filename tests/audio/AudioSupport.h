// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Helpers shared by the sound tests: tiny WAV files, an OpenAL Soft
// configuration that records into a wave file, and sox's statistics of it.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace audiotest {

// 16-bit mono PCM sine tone.
inline void writeToneWav(const std::filesystem::path& path, double seconds, double hz = 440.0,
                         double amplitude = 0.5, int rate = 22050) {
    std::filesystem::create_directories(path.parent_path());
    const uint32_t frames = static_cast<uint32_t>(seconds * rate);
    std::vector<int16_t> pcm(frames);
    for (uint32_t i = 0; i < frames; ++i)
        pcm[i] = static_cast<int16_t>(32767.0 * amplitude * std::sin(2.0 * M_PI * hz * i / rate));
    const uint32_t dataBytes = frames * 2;
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + dataBytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate) * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(dataBytes);
    f.write(reinterpret_cast<const char*>(pcm.data()), dataBytes);
}

// alsoft.conf that sends the mix to a wave file (or, with an empty file
// name, makes every device open fail: a machine without a sound card).
inline void writeAlsoftConf(const std::filesystem::path& conf, const std::string& waveFile) {
    std::ofstream f(conf);
    f << "[general]\ndrivers=wave\n";
    if (!waveFile.empty()) f << "[wave]\nfile=" << waveFile << "\n";
}

// Seconds of sound a wave file being recorded holds so far (its header's byte
// rate against its size); 0 while it has no header yet.
inline double recordedSeconds(const std::filesystem::path& wav) {
    std::ifstream f(wav, std::ios::binary);
    char header[32] = {};
    if (!f.read(header, sizeof header)) return 0;
    uint32_t byteRate = 0;
    for (int i = 3; i >= 0; --i)
        byteRate = byteRate << 8 | (uint8_t)header[28 + i];
    std::error_code ec;
    const auto size = std::filesystem::file_size(wav, ec);
    if (ec || byteRate == 0 || size < 44) return 0;
    return (double)(size - 44) / byteRate;
}

struct SoxStat {
    bool ok = false;
    double seconds = 0;
    double maxAmplitude = 0;
    double rmsAmplitude = 0;
    std::string text;
};

inline double soxField(const std::string& text, const std::string& name) {
    const size_t at = text.find(name);
    if (at == std::string::npos) return -1;
    const size_t colon = text.find(':', at);
    return std::atof(text.c_str() + colon + 1);
}

// `sox file -n stat`, optionally of the part from `fromSeconds` on.
inline SoxStat soxStat(const std::filesystem::path& wav, double fromSeconds = 0) {
    SoxStat s;
    std::string cmd = "sox '" + wav.string() + "' -n";
    if (fromSeconds > 0) cmd += " trim " + std::to_string(fromSeconds);
    cmd += " stat 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return s;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p))
        s.text += buf;
    s.ok = pclose(p) == 0 && s.text.find("RMS     amplitude") != std::string::npos;
    s.seconds = soxField(s.text, "Length (seconds)");
    s.maxAmplitude = soxField(s.text, "Maximum amplitude");
    s.rmsAmplitude = soxField(s.text, "RMS     amplitude");
    return s;
}

} // namespace audiotest
