#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace engine::mp3 {

/// What an MP3 encoder adds around the sound it was given: a tag frame at the start (Xing or
/// Info), the encoder's delay before the first sample and padding after the last one, as the
/// LAME tag records them. A decoder that reads the tag (mpg123) leaves these out; one that
/// does not (dr_mp3, the web build's) plays them, heard as a silence at every loop point and
/// before every effect.
struct Gapless {
    int sampleRate = 0;
    int samplesPerFrame = 0;
    std::uint32_t frames = 0; ///< audio frames, the tag frame not counted
    int delay = 0;
    int padding = 0;

    /// The number of samples the encoder was given.
    std::size_t encodedSamples() const;
};

/// The MP3 decoder's own delay on top of the encoder's, by the convention LAME writes its tag for.
constexpr int kDecoderDelay = 529;

/// The gapless figures of an MP3 file from its first bytes (an ID3v2 tag may come first), or
/// nothing when the first frame carries no LAME tag.
std::optional<Gapless> readGapless(const unsigned char* data, std::size_t size);

struct Trim {
    std::size_t skip = 0; ///< frames to drop from the start of the decode
    std::size_t keep = 0; ///< frames to keep after those
};

/// Where the sound is in a decode of `decodedFrames` frames at `outputRate`, when the decoder
/// kept the encoder's delay and padding (with or without the tag frame); nothing when the
/// decode is the encoded length already, or a length this cannot explain.
std::optional<Trim> trimOf(const Gapless& g, std::size_t decodedFrames, int outputRate);

} // namespace engine::mp3
