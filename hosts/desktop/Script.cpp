#include "Script.h"

#include <engine/core/Numbers.h>
#include <engine/core/Utf8.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>

namespace {

struct Grammar {
    ScriptCommand::Kind kind;
    int numbers;              ///< numeric arguments
    bool finite;              ///< they must be finite numbers
    bool takesName;           ///< one file-name argument instead
    bool coordinates = false; ///< the numbers are a touch position, held as float
};

const std::map<std::string, Grammar, std::less<>>& grammar() {
    using K = ScriptCommand::Kind;
    static const std::map<std::string, Grammar, std::less<>> g{
        {"launch", {K::Launch, 0, true, false}},
        {"tap", {K::Tap, 2, true, false, true}},
        {"down", {K::Down, 2, true, false, true}},
        {"move", {K::Move, 2, true, false, true}},
        {"up", {K::Up, 0, true, false}},
        {"accel", {K::Accel, 3, false, false}},
        {"wait", {K::Wait, 1, true, false}},
        {"background", {K::Background, 0, true, false}},
        {"foreground", {K::Foreground, 0, true, false}},
        {"dump", {K::Dump, 0, true, false}},
        {"shot", {K::Shot, 0, true, true}},
    };
    return g;
}

/// A number as the C library's strtod reads it in the "C" locale, whatever the process locale is
/// (a Java VM sets it from LANG): decimal or 0x hexadecimal, an optional sign, nan and inf. Values
/// beyond the range of double are refused rather than turned into infinities or zeros.
bool readNumber(std::string_view token, double& out) {
    bool negative = false;
    if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
        negative = token.front() == '-';
        token.remove_prefix(1);
    }
    if (token.empty() || token.front() == '+' || token.front() == '-') return false;
    auto format = std::chars_format::general;
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        format = std::chars_format::hex;
        token.remove_prefix(2);
    }
    double v = 0;
    const auto [end, ec] = engine::Numbers::fromChars(token.data(), token.data() + token.size(), v, format);
    if (ec != std::errc() || end != token.data() + token.size()) return false;
    out = negative ? -v : v;
    return true;
}

/// A word of the script as an error line shows it: control bytes and bytes that are not UTF-8 as
/// \xNN, and at most 40 bytes of it, so that the error stays one short printable line whatever the
/// file holds.
std::string shown(std::string_view word) {
    constexpr std::size_t kMaxBytes = 40;
    std::string out;
    for (std::size_t at = 0; at < word.size();) {
        const engine::Utf8::Step step = engine::Utf8::next(word, at);
        const uint32_t c = step.codepoint;
        std::string piece;
        if (step.valid && c >= 0x20 && c != 0x7f && !(c >= 0x80 && c < 0xa0)) {
            piece = word.substr(at, step.length);
        } else {
            for (std::size_t i = 0; i < step.length; ++i) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(static_cast<unsigned char>(word[at + i])));
                piece += hex;
            }
        }
        if (out.size() + piece.size() > kMaxBytes) return out + "...";
        out += piece;
        at += step.length;
    }
    return out;
}

} // namespace

Script parseScript(std::string_view source, const std::string& fileName) {
    Script script;
    int launchLine = 0;
    int lineNo = 0;
    std::istringstream in{std::string(source)};
    std::string raw;
    auto fail = [&](const std::string& what) {
        script.commands.clear();
        script.error = fileName + ":" + std::to_string(lineNo) + ": " + what;
        return script;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
        std::istringstream words(raw);
        std::vector<std::string> tokens;
        for (std::string w; words >> w;)
            tokens.push_back(w);
        if (tokens.empty()) continue;

        const std::string& name = tokens[0];
        auto it = grammar().find(name);
        if (it == grammar().end()) return fail("unknown command '" + shown(name) + "'");
        const Grammar& g = it->second;
        const std::size_t wanted = g.takesName ? 1 : std::size_t(g.numbers);
        if (tokens.size() - 1 != wanted) {
            std::string form = name;
            if (g.takesName) form += " FILE";
            for (int i = 0; i < g.numbers; ++i)
                form += i == 0 && g.numbers == 1 ? " S" : std::string(" ") + "XYZ"[i];
            return fail("'" + name + "' takes " +
                        (wanted == 0 ? "no arguments"
                                     : std::to_string(wanted) + " argument" + (wanted > 1 ? "s" : "")) +
                        " (" + form + "), got " + std::to_string(tokens.size() - 1));
        }

        ScriptCommand cmd{g.kind, lineNo, {0, 0, 0}, {}};
        for (int i = 0; i < g.numbers; ++i) {
            double v = 0;
            if (!readNumber(tokens[std::size_t(i) + 1], v))
                return fail("'" + name + "' needs a number, got '" + shown(tokens[std::size_t(i) + 1]) + "'");
            if (g.finite && !std::isfinite(v))
                return fail("'" + name + "' needs a finite number, got '" +
                            shown(tokens[std::size_t(i) + 1]) + "'");
            // Touches are single precision: a coordinate that float cannot hold is not a place.
            if (g.coordinates && std::fabs(v) > double(FLT_MAX))
                return fail("'" + name + "' needs a coordinate within the float range, got '" +
                            shown(tokens[std::size_t(i) + 1]) + "'");
            cmd.args[i] = v;
        }
        if (g.kind == ScriptCommand::Kind::Wait && (cmd.args[0] < 0 || cmd.args[0] > 86400))
            return fail("'wait' needs seconds from 0 to 86400, got '" + shown(tokens[1]) + "'");
        if (g.takesName) cmd.text = tokens[1];

        if (g.kind == ScriptCommand::Kind::Launch) {
            if (launchLine)
                return fail("'launch' given twice (first on line " + std::to_string(launchLine) + ")");
            launchLine = lineNo;
        } else if (!launchLine) {
            return fail("'" + name + "' before 'launch' (launch must come first)");
        }
        script.commands.push_back(std::move(cmd));
    }
    if (!launchLine) {
        lineNo = std::max(lineNo, 1);
        return fail("no 'launch' command (a script starts with launch)");
    }
    return script;
}
