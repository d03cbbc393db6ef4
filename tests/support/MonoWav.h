#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <utility>

namespace testsupport {

/// The sample rate of the wavs that the audio tests and benchmarks write.
inline constexpr std::uint32_t kMonoWavRate = 22050;

/// Writes `seconds` of 16-bit mono PCM at kMonoWavRate; sample(i) is frame i as an std::int16_t.
/// Header-only, so that the benchmarks can use it without the test support library.
template <class Sample> void writeMonoWav(const std::filesystem::path& path, double seconds, Sample sample) {
    const std::uint32_t rate = kMonoWavRate;
    const auto frames = std::uint32_t(seconds * rate);
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.put(char((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](std::uint16_t v) {
        out.put(char(v & 0xff));
        out.put(char(v >> 8));
    };
    out.write("RIFF", 4);
    u32(36 + frames * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(frames * 2);
    for (std::uint32_t i = 0; i < frames; ++i)
        u16(std::uint16_t(std::int16_t(sample(i))));
}

/// `seconds` of a quiet 440 Hz tone: the sound the audio tests play.
inline void writeToneWav(const std::filesystem::path& path, double seconds) {
    writeMonoWav(path, seconds, [](std::uint32_t i) {
        return std::int16_t(3000 * std::sin(2 * M_PI * 440.0 * i / kMonoWavRate));
    });
}

/// The audio tests' sound folder: `dir`/sounds holding a 440 Hz tone of the given length under each
/// name, and broken.wav, a RIFF header over junk that no decoder takes.
inline void writeSoundFolder(const std::filesystem::path& dir,
                             std::initializer_list<std::pair<const char*, double>> tones) {
    std::filesystem::create_directories(dir / "sounds");
    for (const auto& [name, seconds] : tones)
        writeToneWav(dir / "sounds" / name, seconds);
    std::ofstream(dir / "sounds/broken.wav", std::ios::binary) << "RIFF\x10\0\0\0WAVEjunkjunkjunk";
}

} // namespace testsupport
