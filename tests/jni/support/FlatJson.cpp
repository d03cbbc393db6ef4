/*
 * Parses a single flat JSON object in one forward pass over the text. The parser keeps one
 * position that its helpers move on as they accept characters, and nothing ever steps back, so the
 * first mismatch ends the parse with nullopt. Keys and values go through the same string reader,
 * which decodes escapes to UTF-8 as it goes. Numbers, nested objects, arrays and literals are
 * therefore refused as values.
 */
#include "FlatJson.h"

#include <cstdint>

namespace jnitest {

namespace {

class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    std::optional<FlatJson::Object> object() {
        FlatJson::Object out;
        skipSpace();
        if (!eat('{')) return std::nullopt;
        skipSpace();
        // The empty object is handled apart, so that inside the loop a key must follow each comma
        // and a trailing comma is refused.
        if (eat('}')) return finish(out);
        for (;;) {
            skipSpace();
            auto key = string();
            if (!key) return std::nullopt;
            skipSpace();
            if (!eat(':')) return std::nullopt;
            skipSpace();
            auto value = string();
            // A repeated key is refused rather than letting one value silently win.
            if (!value || out.count(*key) != 0) return std::nullopt;
            out.emplace(std::move(*key), std::move(*value));
            skipSpace();
            if (eat('}')) return finish(out);
            if (!eat(',')) return std::nullopt;
        }
    }

private:
    // Both closing braces lead here, so only white space may follow the object.
    std::optional<FlatJson::Object> finish(FlatJson::Object& out) {
        skipSpace();
        if (i_ != s_.size()) return std::nullopt;
        return std::move(out);
    }

    void skipSpace() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }

    // Moves on only when the character matches; on a mismatch or at the end the position stays
    // where it was.
    bool eat(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }

    std::optional<std::uint32_t> hex4() {
        // The position never passes the end of the text, so this subtraction cannot wrap around.
        if (s_.size() - i_ < 4) return std::nullopt;
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= std::uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= std::uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= std::uint32_t(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return v;
    }

    // Writes one to four bytes by the size of the code point: 0x1F5E1 becomes F0 9F 97 A1. The
    // caller has already ruled out lone surrogates.
    static void utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    std::optional<std::string> string() {
        if (!eat('"')) return std::nullopt;
        std::string out;
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"') return out;
            // The cast matters where char is signed: bytes of 0x80 and above would be negative and
            // be refused as control characters. They are copied through without a check that they
            // form valid UTF-8.
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return std::nullopt;
            switch (s_[i_++]) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                auto cp = hex4();
                if (!cp) return std::nullopt;
                // A high surrogate must be followed at once by an escaped low one, and the two
                // make one code point: D83D and DDE1 give 0x10000 + (0x3D << 10) + 0x1E1 =
                // 0x1F5E1.
                if (*cp >= 0xD800 && *cp < 0xDC00) {
                    if (!eat('\\') || !eat('u')) return std::nullopt;
                    auto low = hex4();
                    if (!low || *low < 0xDC00 || *low >= 0xE000) return std::nullopt;
                    *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
                } else if (*cp >= 0xDC00 && *cp < 0xE000) {
                    // A low surrogate with no high one before it stands for no character.
                    return std::nullopt;
                }
                utf8(out, *cp);
                break;
            }
            default:
                return std::nullopt;
            }
        }
        // The text ended before the closing quote.
        return std::nullopt;
    }

    // Only a view: the caller's text must outlive the parser, while the strings in the result are
    // copies.
    std::string_view s_;
    std::size_t i_ = 0;
};

} // namespace

std::optional<FlatJson::Object> FlatJson::parse(std::string_view text) {
    return Parser(text).object();
}

} // namespace jnitest
