#pragma once

#include <cstdint>
#include <vector>

namespace assetgen {

/// Writes mono sample buffers (-1..1) as the app's sound files: MP3 through LAME (constant bit
/// rate, with the LAME info frame that lets players drop the encoder's padding) and 16-bit PCM WAV.
class AudioEncoder {
public:
    static constexpr int kMp3Kbps = 128;

    /// Throws std::runtime_error when the encoder fails.
    static std::vector<std::uint8_t> mp3(const std::vector<float>& samples, int sampleRate);
    static std::vector<std::uint8_t> wav(const std::vector<float>& samples, int sampleRate);
};

} // namespace assetgen
