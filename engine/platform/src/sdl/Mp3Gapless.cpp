#include "engine/platform/sdl/Mp3Gapless.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace engine::mp3 {

namespace {

std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::size_t scaled(std::size_t frames, int from, int to) {
    return std::size_t(std::llround(double(frames) * double(to) / double(from)));
}

} // namespace

std::size_t Gapless::encodedSamples() const {
    const std::size_t all = std::size_t(frames) * std::size_t(samplesPerFrame);
    const std::size_t extra = std::size_t(delay) + std::size_t(padding);
    return all > extra ? all - extra : 0;
}

std::optional<Gapless> readGapless(const unsigned char* data, std::size_t size) {
    std::size_t at = 0;
    // An ID3v2 tag: "ID3", version, flags, then its size in four 7-bit bytes.
    if (size >= 10 && std::memcmp(data, "ID3", 3) == 0) {
        at = 10 + ((std::size_t(data[6] & 0x7f) << 21) | (std::size_t(data[7] & 0x7f) << 14) |
                   (std::size_t(data[8] & 0x7f) << 7) | std::size_t(data[9] & 0x7f));
        if (data[5] & 0x10) at += 10; // a footer
    }
    if (at + 4 > size) return std::nullopt;
    const unsigned char* h = data + at;
    if (h[0] != 0xff || (h[1] & 0xe0) != 0xe0) return std::nullopt;
    const int version = (h[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int layer = (h[1] >> 1) & 3;   // 1 is layer III
    const int rateIndex = (h[2] >> 2) & 3;
    if (version == 1 || layer != 1 || rateIndex == 3) return std::nullopt;
    static constexpr int kRates[3] = {44100, 48000, 32000};
    const int rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const bool mono = ((h[3] >> 6) & 3) == 3;
    const std::size_t sideInfo = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    std::size_t p = at + 4 + sideInfo;
    if (p + 8 > size) return std::nullopt;
    if (std::memcmp(data + p, "Xing", 4) != 0 && std::memcmp(data + p, "Info", 4) != 0) return std::nullopt;
    const std::uint32_t flags = be32(data + p + 4);
    p += 8;
    Gapless g;
    g.sampleRate = rate;
    g.samplesPerFrame = version == 3 ? 1152 : 576;
    if (!(flags & 1)) return std::nullopt; // no frame count: the length is unknown
    if (p + 4 > size) return std::nullopt;
    g.frames = be32(data + p);
    p += 4;
    if (flags & 2) p += 4;   // bytes
    if (flags & 4) p += 100; // seek table
    if (flags & 8) p += 4;   // quality
    // The LAME tag: a 9-byte encoder version, then 12 bytes, then delay and padding in 12 bits each.
    if (p + 24 > size) return std::nullopt;
    const unsigned char* lame = data + p;
    if (std::memcmp(lame, "LAME", 4) != 0 && std::memcmp(lame, "Lavc", 4) != 0 &&
        std::memcmp(lame, "Lavf", 4) != 0)
        return std::nullopt;
    g.delay = (lame[21] << 4) | (lame[22] >> 4);
    g.padding = ((lame[22] & 0x0f) << 8) | lame[23];
    if (g.frames == 0 || g.encodedSamples() == 0) return std::nullopt;
    return g;
}

std::optional<Trim> trimOf(const Gapless& g, std::size_t decodedFrames, int outputRate) {
    if (g.sampleRate <= 0 || outputRate <= 0) return std::nullopt;
    const std::size_t spf = std::size_t(g.samplesPerFrame);
    const std::size_t lead = std::size_t(g.delay) + kDecoderDelay;
    const std::size_t keep = scaled(g.encodedSamples(), g.sampleRate, outputRate);
    // A resampled decode may be a few frames off the exact ratio; an untrimmed one is always
    // more than a thousand frames longer than a trimmed one.
    const std::size_t tolerance = 2 + std::size_t(std::ceil(double(outputRate) / double(g.sampleRate))) * 4;
    const auto near = [&](std::size_t frames) {
        const std::size_t want = scaled(frames, g.sampleRate, outputRate);
        return (decodedFrames > want ? decodedFrames - want : want - decodedFrames) <= tolerance;
    };
    std::size_t skip;
    if (near((std::size_t(g.frames) + 1) * spf))
        skip = spf + lead; // the tag frame decoded as silence
    else if (near(std::size_t(g.frames) * spf))
        skip = lead;
    else
        return std::nullopt;
    skip = scaled(skip, g.sampleRate, outputRate);
    if (skip >= decodedFrames) return std::nullopt;
    Trim t;
    t.skip = skip;
    t.keep = std::min(keep, decodedFrames - skip);
    return t;
}

} // namespace engine::mp3
