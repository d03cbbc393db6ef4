// Strict UTF-8 decoding: every ill-formed part is one U+FFFD and decoding goes on after it.

#include <engine/core/Utf8.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using engine::Utf8;

namespace {

constexpr uint32_t R = Utf8::kReplacement;

struct Case {
    const char* name;
    // A std::string rather than a C string, so that a case can hold a zero byte by giving its
    // length.
    std::string bytes;
    std::vector<uint32_t> decoded;
};

TEST(Utf8Test, DecodesStrictlyReplacingEachIllFormedPart) {
    // A sequence that is well formed so far but cut short counts as one part: E2 80 at the end
    // gives one R. In ED A0 80 the A0 may not follow ED, so each byte stands alone and gives
    // three. Some literals are split because a hex escape would otherwise take in a following
    // letter such as b.
    const Case cases[] = {
        {"ascii", "Az~\x7f", {'A', 'z', '~', 0x7F}},
        {"nul", std::string("a\0b", 3), {'a', 0, 'b'}},
        {"every length", "\xC3\xB1\xE2\x80\x94\xF0\x9F\x97\xA1", {0xF1, 0x2014, 0x1F5E1}},
        {"lowest of each length", "\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80", {0x80, 0x800, 0x10000}},
        {"highest", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
        {"around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", {0xD7FF, 0xE000}},
        {"noncharacters are characters", "\xEF\xBF\xBE\xEF\xBF\xBF", {0xFFFE, 0xFFFF}},
        {"overlong two bytes", "\xC0\xAF\xC1\xBF", {R, R, R, R}},
        {"overlong three bytes", "\xE0\x80\xAF", {R, R, R}},
        {"overlong four bytes", "\xF0\x80\x80\xAF", {R, R, R, R}},
        {"surrogate", "\xED\xA0\x80", {R, R, R}},
        {"surrogate pair as CESU", "\xED\xA0\xBD\xED\xB7\xA1", {R, R, R, R, R, R}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"lead bytes that never start one", "\xF5\x80\xF8\xFF", {R, R, R, R}},
        {"stray continuation",
         "a\x80"
         "b\xBF",
         {'a', R, 'b', R}},
        {"cut short at the end", "a\xE2\x80", {'a', R}},
        {"cut short by a character",
         "\xF0\x9F\x97"
         "A\xC3"
         "B",
         {R, 'A', R, 'B'}},
        {"latin-1", "caf\xE9", {'c', 'a', 'f', R}},
        {"latin-1 before ascii", "caf\xE9s", {'c', 'a', 'f', R, 's'}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8::decode(c.bytes), c.decoded) << c.name;
        // Sanitizing writes the same code points as UTF-8, and what it writes decodes to itself.
        std::string expected;
        // The expected text is built with append, so this also checks that append and sanitize
        // agree on the encoding.
        for (uint32_t cp : c.decoded)
            Utf8::append(expected, cp);
        const std::string clean = Utf8::sanitize(c.bytes);
        EXPECT_EQ(clean, expected) << c.name;
        // The replacement characters written are themselves valid UTF-8, so a second pass must
        // change nothing.
        EXPECT_EQ(Utf8::sanitize(clean), clean) << c.name;
    }
}

TEST(Utf8Test, ValidTextIsLeftAsItIs) {
    // Mixes ASCII, a newline and sequences of three and four bytes.
    const std::string text = "Darth \xE2\x80\x94 \xE5\x85\x89\xE5\x89\xA3 \xF0\x9F\x97\xA1\n";
    EXPECT_EQ(Utf8::sanitize(text), text);
}

} // namespace
