/*
 * Turns mono float samples into the bytes of a complete MP3 or WAV file in memory. The two methods
 * share no state: one takes LAME through its settings, encoding, flush and info frame in that
 * order, the other writes a 44-byte header followed by 16-bit samples. Both expect samples between
 * -1 and 1.
 */
#include "AudioEncoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace assetgen {

std::vector<std::uint8_t> AudioEncoder::mp3(const std::vector<float>& samples, int sampleRate) {
    // The deleter closes the encoder on every way out, including the throws below.
    std::unique_ptr<lame_global_flags, int (*)(lame_global_flags*)> lame(lame_init(), lame_close);
    if (!lame) throw std::runtime_error("cannot start the MP3 encoder");
    lame_set_in_samplerate(lame.get(), sampleRate);
    // The same rate in and out keeps LAME from resampling.
    lame_set_out_samplerate(lame.get(), sampleRate);
    lame_set_num_channels(lame.get(), 1);
    lame_set_mode(lame.get(), MONO);
    lame_set_brate(lame.get(), kMp3Kbps);
    lame_set_VBR(lame.get(), vbr_off);
    lame_set_quality(lame.get(), 2);
    lame_set_bWriteVbrTag(lame.get(), 1);
    if (lame_init_params(lame.get()) < 0) throw std::runtime_error("MP3 encoder rejected its settings");

    std::vector<std::uint8_t> out;
    // LAME's worst case for one call is 1.25 bytes per sample plus 7200, or 17440 for a full chunk
    // of 8192. The rest is spare room, also for the flush.
    std::vector<unsigned char> buffer(samples.size() * 5 / 4 + 7200 + 16384);
    const std::size_t chunk = 8192;
    for (std::size_t start = 0; start < samples.size(); start += chunk) {
        int count = static_cast<int>(std::min(chunk, samples.size() - start));
        int written = lame_encode_buffer_ieee_float(lame.get(), samples.data() + start, nullptr, count,
                                                    buffer.data(), static_cast<int>(buffer.size()));
        // Zero is a normal result: LAME holds samples back until it has enough for a frame, and
        // the flush delivers the remainder.
        if (written < 0) throw std::runtime_error("MP3 encoding failed");
        out.insert(out.end(), buffer.begin(), buffer.begin() + written);
    }
    int flushed = lame_encode_flush(lame.get(), buffer.data(), static_cast<int>(buffer.size()));
    if (flushed < 0) throw std::runtime_error("MP3 encoder flush failed");
    out.insert(out.end(), buffer.begin(), buffer.begin() + flushed);

    // LAME left an empty first frame for the info tag; fill it in now that the totals are known.
    std::vector<unsigned char> tag(4096);
    std::size_t tagSize = lame_get_lametag_frame(lame.get(), tag.data(), tag.size());
    // LAME returns the size it needs when the buffer is too small, so this check has to come
    // before the copy.
    if (tagSize > tag.size() || tagSize > out.size()) throw std::runtime_error("MP3 info frame does not fit");
    std::copy_n(tag.begin(), tagSize, out.begin());
    return out;
}

std::vector<std::uint8_t> AudioEncoder::wav(const std::vector<float>& samples, int sampleRate) {
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> out(44 + static_cast<std::size_t>(dataBytes), 0);
    std::size_t at = 0;
    // Writes the low byte first, as WAV requires, whatever the host's byte order.
    auto put16 = [&out, &at](std::uint32_t v) {
        out[at++] = static_cast<std::uint8_t>(v & 0xff);
        out[at++] = static_cast<std::uint8_t>((v >> 8) & 0xff);
    };
    auto put32 = [&put16](std::uint32_t v) {
        put16(v & 0xffff);
        put16(v >> 16);
    };
    auto tag = [&out, &at](const char* t) {
        for (int i = 0; i < 4; ++i)
            out[at++] = static_cast<std::uint8_t>(t[i]);
    };
    tag("RIFF");
    // Counts everything after this field: the 44-byte header less its first 8 bytes, plus the
    // data. 100 samples give 236.
    put32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(static_cast<std::uint32_t>(sampleRate));
    // Bytes per second, from one channel of 2 bytes per sample; the next two fields are bytes per
    // sample frame and bits per sample.
    put32(static_cast<std::uint32_t>(sampleRate) * 2);
    put16(2);
    put16(16);
    tag("data");
    put32(dataBytes);
    for (float v : samples) {
        // Clamped first, since a larger value would wrap round in 16 bits. 0.5 gives 16383.5 and
        // rounds to 16384, and -1 gives -32767.
        long s = std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
        put16(static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(s))));
    }
    return out;
}

} // namespace assetgen
