/*
 * Turns the text of a preferences file into a list of key-value pairs and back. parse checks the
 * document's root and then its child elements, and stops at the first thing it does not accept, so
 * out may already hold earlier pairs when a problem is returned. Strings, ints and booleans become
 * typed values; float, long and set are carried as Foreign, kept as text, so that write can put
 * them out again. write takes element names from elementName and passes keys and text through
 * appendEscaped.
 */
#include "PreferencesXml.h"

#include "engine/core/Numbers.h"
#include "engine/core/Utf8.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstring>
#include <optional>

namespace engine::PreferencesXml {

namespace {

/// The element a value is written as.
const char* elementName(const KeyValueStore::Value& value) {
    // Follows the order of the variant's alternatives. The names must be ones parse accepts, hence
    // "boolean" where the store's log says "bool".
    switch (value.index()) {
    case 0:
        return "string";
    case 1:
        return "int";
    case 2:
        return "boolean";
    default:
        return std::get<KeyValueStore::Foreign>(value).element.c_str();
    }
}

/// Escapes text for XML. Inside attributes the white-space characters are escaped as well, since a
/// parser turns literal ones into spaces; a carriage return is escaped everywhere, since a parser turns
/// a literal one into a line feed.
void appendEscaped(std::string& out, std::string_view text, bool attribute) {
    // Takes an unsigned char so that the bytes of a multi-byte UTF-8 character, 0x80 and up, are
    // not negative and so not mistaken for control characters.
    auto needsEscape = [attribute](unsigned char c) {
        return c == '&' || c == '<' || c == '>' || c == '\r' || (c < 0x20 && c != '\n' && c != '\t') ||
               (attribute && (c == '"' || c == '\n' || c == '\t'));
    };
    std::size_t plain = 0; // start of the run of characters that go out as they are
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!needsEscape(c)) continue;
        // For "a<b" this appends "a" on reaching the "<" and plain moves to 2; the append after
        // the loop adds "b".
        out.append(text, plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        // A numeric reference: a line feed in an attribute goes out as &#10;, a carriage return as
        // &#13;.
        default:
            out += "&#" + std::to_string(int(c)) + ";";
        }
    }
    out.append(text, plain, std::string_view::npos);
}

std::optional<int> parseInt(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be the number: "12x" stops before the end, "2147483648" is out of
    // range for a 32-bit int and "+5" is not accepted by from_chars, so all three give nothing.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<long long> parseInt64(std::string_view text) {
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

/// A decimal number as Java writes a float ("1.5", "1.0E-5", "NaN", "-Infinity"); one too large for a
/// double still is one, as Java reads it as infinity.
bool isNumber(std::string_view text) {
    double value = 0;
    const auto [end, ec] = Numbers::fromChars(text.data(), text.data() + text.size(), value);
    // Text left over, as in "1.5f", makes it no number; the parsed value itself is not used.
    return !text.empty() && end == text.data() + text.size() &&
           (ec == std::errc() || ec == std::errc::result_out_of_range);
}

std::optional<bool> parseBool(std::string_view text) {
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

bool isBlank(std::string_view text) {
    // Empty text counts as blank.
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

} // namespace

/// Reads the `<map>` into `out` in document order; on the first bad thing returns what it is.
std::string parse(const std::string& contents, Entries& out) {
    // Owns the text that the names and values below point into, so what goes into out is copied.
    pugi::xml_document doc;
    // Whitespace that is a string's whole value is kept ("  " must read back as "  ").
    auto parsed = doc.load_buffer(contents.data(), contents.size(),
                                  pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_auto);
    if (!parsed) {
        return std::string("is not well-formed XML (") + parsed.description() + " at byte " +
               std::to_string(parsed.offset) + ")";
    }
    pugi::xml_node map;
    for (pugi::xml_node node : doc.children()) {
        if (node.type() != pugi::node_element) continue;
        if (map) return "has more than one root element";
        map = node;
    }
    if (!map) return "has no root element";
    if (std::strcmp(map.name(), "map") != 0) {
        return std::string("has the root element <") + map.name() + ">, not <map>";
    }
    for (pugi::xml_node node : map.children()) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            // Reached for a map holding nothing but white space, which the parse option above
            // keeps; it counts as empty.
            if (isBlank(node.value())) continue;
            return "has text outside any value";
        }
        if (node.type() != pugi::node_element) continue;
        std::string_view element = node.name();
        pugi::xml_attribute name = node.attribute("name");
        // An unknown element refuses the whole file instead of being skipped: the next write holds
        // only what was read, so a skipped one would be lost.
        if (element != "string" && element != "int" && element != "boolean" && element != "float" &&
            element != "long" && element != "set") {
            return "has an unknown element <" + std::string(element) + ">";
        }
        if (!name) return "has an <" + std::string(element) + "> without a name";
        // What another writer stored is read as valid UTF-8, since it is written back as such.
        std::string key = Utf8::sanitize(name.value());
        if (element == "string") {
            // An element without text gives an empty string, not a problem.
            out.emplace_back(key, Utf8::sanitize(node.text().get()));
            continue;
        }
        if (element == "set") {
            KeyValueStore::Foreign set{"set", {}, {}};
            for (pugi::xml_node item : node.children()) {
                if (item.type() == pugi::node_pcdata || item.type() == pugi::node_cdata) {
                    if (isBlank(item.value())) continue;
                    return "has text outside any value";
                }
                if (item.type() != pugi::node_element) continue;
                if (std::strcmp(item.name(), "string") != 0) {
                    return "has a set \"" + key + "\" holding <" + item.name() + ">, not <string>";
                }
                set.items.push_back(Utf8::sanitize(item.text().get()));
            }
            out.emplace_back(key, std::move(set));
            continue;
        }
        pugi::xml_attribute valueAttribute = node.attribute("value");
        std::string_view value = valueAttribute.value();
        if (element == "float" || element == "long") {
            // Only a check: the text itself is what gets stored, so "1.0E-5" is written back
            // letter for letter instead of being reformatted.
            const bool ok = element == "float" ? isNumber(value) : parseInt64(value).has_value();
            if (!valueAttribute || !ok) {
                return "has \"" + key + "\" = \"" + std::string(value) + "\", which is not " +
                       (element == "float" ? "a number" : "an integer");
            }
            out.emplace_back(key, KeyValueStore::Foreign{std::string(element), std::string(value), {}});
        } else if (element == "int") {
            auto number = parseInt(value);
            // A missing attribute reads as empty text, which parseInt refuses as well.
            if (!valueAttribute || !number) {
                return "has \"" + key + "\" = \"" + std::string(value) + "\", which is not an integer";
            }
            out.emplace_back(key, *number);
        } else {
            auto flag = parseBool(value);
            if (!valueAttribute || !flag) {
                return "has \"" + key + "\" = \"" + std::string(value) + "\", which is not true or false";
            }
            out.emplace_back(key, *flag);
        }
    }
    return {};
}

std::string write(const Entries& entries) {
    std::string out = "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n";
    // parse reads this as a map without children, and so as an empty list.
    if (entries.empty()) return out + "<map />\n";
    out += "<map>\n";
    for (const auto& [key, value] : entries) {
        out += "    <";
        out += elementName(value);
        out += " name=\"";
        appendEscaped(out, key, true);
        out += '"';
        if (const auto* text = std::get_if<std::string>(&value)) {
            // Nothing is put between the tags but the text: a line break or indentation there
            // would read back as part of the value.
            out += '>';
            appendEscaped(out, *text, false);
            out += "</string>\n";
        } else if (const auto* number = std::get_if<int>(&value)) {
            out += " value=\"" + std::to_string(*number) + "\" />\n";
        } else if (const auto* flag = std::get_if<bool>(&value)) {
            out += *flag ? " value=\"true\" />\n" : " value=\"false\" />\n";
        } else if (const auto& foreign = std::get<KeyValueStore::Foreign>(value); foreign.element != "set") {
            // A float or a long: one value attribute, holding the text as parse stored it.
            out += " value=\"";
            appendEscaped(out, foreign.value, true);
            out += "\" />\n";
        } else if (foreign.items.empty()) {
            // A set without items still has to be written, or its key would be gone after a
            // restart.
            out += " />\n";
        } else {
            out += ">\n";
            for (const std::string& item : foreign.items) {
                out += "        <string>";
                appendEscaped(out, item, false);
                out += "</string>\n";
            }
            out += "    </set>\n";
        }
    }
    out += "</map>\n";
    return out;
}

} // namespace engine::PreferencesXml
