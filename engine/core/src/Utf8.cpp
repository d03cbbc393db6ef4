/*
 * Reads UTF-8 one step at a time and writes code points back out as UTF-8. Both decode() and
 * sanitize() walk the text by the length next() reports, which is at least 1 even for malformed
 * bytes, so their loops end. Bad input becomes kReplacement instead of an error, and no state is
 * kept between calls.
 */
#include "engine/core/Utf8.h"

namespace engine {

// `at` must be below text.size(): the lead byte is read without a check.
Utf8::Step Utf8::next(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    if (lead < 0x80) return {lead, 1, true};
    // The well-formed sequences: the lead byte fixes the length and the range of the second byte,
    // which is what rules out overlong forms, surrogates and code points above U+10FFFF.
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {kReplacement, 1, false};
    }
    // Keeps the lead's payload bits: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
    uint32_t codepoint = lead & (0xFFu >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        if (at + k >= text.size()) return {kReplacement, k, false};
        const unsigned c = byte(at + k);
        // The offending byte is left for the next step: E2 82 41 fails at k = 2 with length 2, and
        // 41 is then read as 'A'.
        if (c < low || c > high) return {kReplacement, k, false};
        codepoint = (codepoint << 6) | (c & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {codepoint, length, true};
}

std::vector<uint32_t> Utf8::decode(std::string_view text) {
    std::vector<uint32_t> out;
    // A step yields one code point from at least one byte, so this is enough room.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Step s = next(text, i);
        out.push_back(s.codepoint);
        i += s.length;
    }
    return out;
}

std::string Utf8::sanitize(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const Step s = next(text, i);
        if (!s.valid) break;
        i += s.length;
    }
    if (i == text.size()) return std::string(text);
    // The prefix is already checked, so the second loop resumes at the first bad byte.
    std::string out(text.substr(0, i));
    while (i < text.size()) {
        const Step s = next(text, i);
        if (s.valid) {
            out.append(text, i, s.length);
        } else {
            append(out, kReplacement);
        }
        i += s.length;
    }
    return out;
}

void Utf8::append(std::string& out, uint32_t codepoint) {
    // Surrogates and values past the Unicode range have no UTF-8 form. Otherwise the size picks
    // the branch: 0x20AC becomes E2 82 AC.
    if (codepoint > 0x10FFFF || (codepoint >= 0xD800 && codepoint <= 0xDFFF)) codepoint = kReplacement;
    if (codepoint < 0x80) {
        out += char(codepoint);
    } else if (codepoint < 0x800) {
        out += char(0xC0 | (codepoint >> 6));
        out += char(0x80 | (codepoint & 0x3F));
    } else if (codepoint < 0x10000) {
        out += char(0xE0 | (codepoint >> 12));
        out += char(0x80 | ((codepoint >> 6) & 0x3F));
        out += char(0x80 | (codepoint & 0x3F));
    } else {
        out += char(0xF0 | (codepoint >> 18));
        out += char(0x80 | ((codepoint >> 12) & 0x3F));
        out += char(0x80 | ((codepoint >> 6) & 0x3F));
        out += char(0x80 | (codepoint & 0x3F));
    }
}

} // namespace engine
