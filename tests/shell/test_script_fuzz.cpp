// Seeded fuzzing of the script language: every generated script is accepted with commands that keep
// the grammar's promises, or refused with one printable "NAME:LINE: what" line naming its first bad
// line; a sample of the accepted ones then runs against the app and ends with a status the shots
// explain. GLOWPIKE_FUZZ_SCRIPTS sets how many scripts are parsed (a soak run sets a large count).
#include "AppHost.h"
#include "Script.h"
#include "ScriptRunner.h"
#include "TestEngine.h"
#include "data/DataProfile.h"

#include <engine/core/Application.h>
#include <engine/core/FileUtils.h>
#include <engine/core/KeyValueStore.h>
#include <engine/core/Utf8.h>
#include <engine/scene/Director.h>
#include <engine/servers/AudioEngine.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;

constexpr std::uint64_t kSeed = 0x5C0FF5EEDull;
constexpr int kDefaultScripts = 5000;
constexpr std::size_t kScriptsRun = 50;
constexpr const char* kFileName = "fz.scn";

/// Draws from a fixed-seed engine with plain modulo, so every standard library makes the same scripts.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : engine_(seed) {}
    std::size_t below(std::size_t n) { return std::size_t(engine_() % n); }
    bool percent(int p) { return int(below(100)) < p; }
    template <class T, std::size_t N> const T& pick(const T (&items)[N]) { return items[below(N)]; }

private:
    std::mt19937_64 engine_;
};

// clang-format off
const std::string_view kOddNumbers[] = {
    "0", "-0", "1", "-1", "0.5", "160", "240", "320", "480", "-320", "319.99999", "0.0001", "1e-300", "-1e-300",
    "1e300", "-1e300", "3.4028234e38", "-3.4028234e38", "3.4028236e38", "1.7976931348623157e308", "4.9e-324",
    "0x1p-1074", "0x1.fffffffffffffp1023", "0x10", "+5", "86400", "86400.0000001", "2147483648", "-2147483649",
    "nan", "-nan", "NaN", "inf", "-inf", "INF", "infinity", "1e400", "-1e400", "1e-400",
    "99999999999999999999999999", ".5", "5."};
const std::string_view kBrokenNumbers[] = {
    "1e", "1e+", "-", ".", "+", ".e1", "0x", "0x.p1", "1..2", "1,5", "12abc", "--1", "+-1", "nan(123)", "1e3x",
    "\xd9\xa3", "\xff" "1", "1\xc3", "0x1p", "1e-", "\x00" "1"sv, "1\x1b[2J"};
const char* const kShortWaits[] = {"0", "0.1", "0.05", "1e-300", "0.25", "0x1p-3", "4.9e-324", "-0"};
const char* const kCommands[] = {"launch", "tap", "down", "move", "up", "accel",
                                 "wait", "background", "foreground", "dump", "shot"};
const std::string_view kStrangers[] = {
    "Tap", "LAUNCH", "tap1", "jump", "wait:", "\xff\xfe", "\xc3", "la\x00unch"sv, "t\xc3\xa4p", "\x1b[31mtap", "-", "0",
    "\xef\xbb\xbf" "launch", "shot.png"};
const char* const kShotNames[] = {"a.png", "sub/b.png", "x", "../out.png", "/tmp/abs.png", "s/../../c.png",
                                  "ok..png", "\xff.png", "c\xc3\xa4.png", "./d.png"};
const char* const kSpaces[] = {" ", "  ", "\t", " \t ", "\v", "\f", "\r"};
// clang-format on

std::string randomNumber(Rng& rng) {
    char text[64];
    const double magnitude = std::ldexp(1.0, int(rng.below(200)) - 100);
    const double value = (double(rng.below(1u << 30)) / double(1u << 30) - 0.5) * magnitude;
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : "0";
}

std::string number(Rng& rng, bool mostlyValid) {
    if (!mostlyValid && rng.percent(15)) return std::string(rng.pick(kBrokenNumbers));
    if (rng.percent(40)) return randomNumber(rng);
    return std::string(rng.pick(kOddNumbers));
}

std::string longText(Rng& rng, char fill) {
    return std::string(1000 + rng.below(100000), fill);
}

/// One line of a command with arguments of its kind; mostlyValid keeps the count right and the
/// waits short, so that a good share of such scripts is accepted and quick to run.
std::string commandLine(Rng& rng, const std::string& name, bool mostlyValid) {
    int args = name == "tap" || name == "down" || name == "move" ? 2
               : name == "accel"                                 ? 3
               : name == "wait"                                  ? 1
                                                                 : 0;
    if (!mostlyValid && rng.percent(20)) args = int(rng.below(5));
    std::string line = name;
    const auto gap = [&] { return rng.percent(85) ? std::string(" ") : std::string(rng.pick(kSpaces)); };
    if (name == "shot" && (mostlyValid || rng.percent(80))) return line + gap() + rng.pick(kShotNames);
    for (int i = 0; i < args; ++i) {
        line += gap();
        if (name == "wait" && mostlyValid && rng.percent(97))
            line += rng.pick(kShortWaits);
        else if (name == "accel" || !mostlyValid || rng.percent(70))
            line += number(rng, mostlyValid);
        else
            line += randomNumber(rng);
    }
    return line;
}

std::string noiseLine(Rng& rng) {
    switch (rng.below(9)) {
    case 0:
        return "";
    case 1:
        return rng.pick(kSpaces);
    case 2:
        return "# " + randomNumber(rng) + " \xff comment";
    case 3:
        return std::string(rng.pick(kStrangers)) + " 1 2";
    case 4:
        return std::string("\xfe\xff\x80\xc0\xaf", 5) + std::string(1, char(rng.below(256)));
    case 5:
        return "#" + longText(rng, 'x');
    case 6:
        return "tap 1" + std::string(5000 + rng.below(5000), '0') + " 2";
    case 7:
        return std::string("wait 0\x00", 7) + "junk";
    default:
        return longText(rng, 'q');
    }
}

/// Half the scripts are mostly valid (odd arguments, a rare bad line), half are wild.
std::string generateScript(Rng& rng) {
    const bool mostlyValid = rng.percent(50);
    std::vector<std::string> lines;
    if (rng.percent(30)) lines.push_back("# fuzz");
    if (mostlyValid || rng.percent(70)) lines.push_back(rng.percent(80) ? "launch" : "launch   # go");
    const std::size_t count = rng.below(40);
    for (std::size_t i = 0; i < count; ++i) {
        const int roll = int(rng.below(100));
        if (mostlyValid ? roll < 90 : roll < 55) {
            std::string name = rng.pick(kCommands);
            if (mostlyValid && name == "launch") name = "dump";
            std::string line = commandLine(rng, name, mostlyValid);
            if (rng.percent(10)) line += rng.percent(50) ? " # note" : "#glued";
            lines.push_back(line);
        } else if (mostlyValid && roll < 99) {
            lines.push_back(rng.percent(50) ? "" : "  # between");
        } else {
            lines.push_back(noiseLine(rng));
        }
    }
    std::string source;
    const char* eol = rng.percent(10) ? "\r\n" : "\n";
    for (const std::string& line : lines)
        source += line + eol;
    // A file cut short: the last newline, or the end of a line, is missing.
    if (!source.empty() && rng.percent(10))
        source.resize(source.size() - 1 - rng.below(std::min<std::size_t>(source.size(), 6)));
    return source;
}

/// Lines as the parser counts them: one for each newline, and one for a last line without one.
int lineCount(std::string_view source) {
    int n = 0;
    for (const char *at = source.data(), *end = at + source.size();
         (at = static_cast<const char*>(std::memchr(at, '\n', std::size_t(end - at)))); ++at)
        ++n;
    return n + (!source.empty() && source.back() != '\n');
}

/// The first `lines` lines of the source.
std::string_view firstLines(std::string_view source, int lines) {
    std::size_t at = 0;
    for (int i = 0; i < lines && at < source.size(); ++i) {
        const std::size_t eol = source.find('\n', at);
        at = eol == std::string_view::npos ? source.size() : eol + 1;
    }
    return source.substr(0, at);
}

/// Why the error is not one printable "fz.scn:LINE: what" line naming a line of the script; empty
/// when it is, with its line number in `line`.
std::string errorShapeFault(const std::string& error, int lines, int& line) {
    const std::string head = std::string(kFileName) + ":";
    if (error.rfind(head, 0) != 0) return "it does not start with the file name";
    const char* digits = error.data() + head.size();
    const char* end = error.data() + error.size();
    const auto [after, ec] = std::from_chars(digits, end, line);
    if (ec != std::errc() || *digits == '0') return "no line number";
    if (line < 1 || line > std::max(lines, 1))
        return "line " + std::to_string(line) + " is not in the script";
    if (std::string_view(after, std::size_t(end - after)).rfind(": ", 0) != 0 || end - after < 3)
        return "no ': what' after the line number";
    for (unsigned char c : error)
        if (c < 0x20 || c == 0x7f) return "a control byte " + std::to_string(int(c)) + " in the line";
    if (engine::Utf8::sanitize(error) != error) return "it is not UTF-8";
    if (error.size() > 300) return "it is " + std::to_string(error.size()) + " bytes long";
    return {};
}

/// Why an accepted script's commands break the grammar's promises; empty when they keep them.
std::string commandsFault(const Script& s, int lines) {
    using K = ScriptCommand::Kind;
    if (s.commands.empty() || s.commands.front().kind != K::Launch) return "it does not start with launch";
    int previous = 0;
    for (std::size_t i = 0; i < s.commands.size(); ++i) {
        const ScriptCommand& c = s.commands[i];
        const std::string at = "command " + std::to_string(i) + " (line " + std::to_string(c.line) + ")";
        if (c.line <= previous || c.line > lines) return at + " is out of order";
        previous = c.line;
        if (i > 0 && c.kind == K::Launch) return at + " is a second launch";
        if (c.kind == K::Tap || c.kind == K::Down || c.kind == K::Move)
            for (int a = 0; a < 2; ++a)
                if (!std::isfinite(c.args[a]) || std::fabs(c.args[a]) > double(FLT_MAX))
                    return at + " is no place";
        if (c.kind == K::Wait && !(c.args[0] >= 0 && c.args[0] <= 86400)) return at + " waits out of range";
        if (c.kind == K::Shot && c.text.empty()) return at + " has no file name";
    }
    return {};
}

/// What the runner must answer for the script: 1 when a shot names a place outside the shots
/// folder (or a name no folder takes), else 0.
int expectedStatus(const Script& s) {
    for (const ScriptCommand& c : s.commands) {
        if (c.kind != ScriptCommand::Kind::Shot) continue;
        const std::filesystem::path p(c.text);
        if (p.is_absolute() || c.text.size() > 200) return 1;
        for (const auto& part : p)
            if (part == "..") return 1;
    }
    return 0;
}

double waitSeconds(const Script& s) {
    double total = 0;
    for (const ScriptCommand& c : s.commands)
        if (c.kind == ScriptCommand::Kind::Wait) total += c.args[0];
    return total;
}

int scriptCount() {
    const char* text = std::getenv("GLOWPIKE_FUZZ_SCRIPTS");
    int n = 0;
    if (!text) return kDefaultScripts;
    const auto [end, ec] = std::from_chars(text, text + std::char_traits<char>::length(text), n);
    return ec == std::errc() && *end == '\0' && n > 0 ? n : kDefaultScripts;
}

class ScriptFuzz : public testsupport::EngineTest {
protected:
    /// The app's state as a new process of the shell finds it, with the decoded images kept in their
    /// caches: decoding them again for each run would be most of this test's time.
    void restartApp() {
        engine::Director::getInstance()->reset();
        DataProfile::destroyInstanceForTests();
        delete engine::Application::getInstance();
        engine::KeyValueStore::getInstance()->reset();
        engine::AudioEngine::getInstance()->reset();
        engine::FileUtils::getInstance()->reset();
    }
};

TEST_F(ScriptFuzz, GeneratedScriptsAreAcceptedWholeOrRefusedInOneLineAndAcceptedOnesRun) {
    Rng rng(kSeed);
    const int total = scriptCount();
    int accepted = 0;
    int refused = 0;
    std::vector<Script> toRun;
    for (int i = 0; i < total; ++i) {
        const std::string source = generateScript(rng);
        const int lines = lineCount(source);
        const Script s = parseScript(source, kFileName);
        if (s.ok()) {
            ++accepted;
            const std::string fault = commandsFault(s, lines);
            ASSERT_EQ(fault, "") << "script " << i << ":\n" << source;
            if (toRun.size() < kScriptsRun && waitSeconds(s) <= 1.0) toRun.push_back(s);
            continue;
        }
        ++refused;
        ASSERT_TRUE(s.commands.empty()) << "script " << i;
        int line = 0;
        const std::string fault = errorShapeFault(s.error, lines, line);
        ASSERT_EQ(fault, "") << "script " << i << " refused with '" << s.error << "':\n" << source;
        // The line named is the first bad one: the lines before it parse, short of a launch at most.
        const Script before = parseScript(firstLines(source, line - 1), kFileName);
        if (!before.ok()) {
            ASSERT_NE(before.error.find(": no 'launch' command"), std::string::npos)
                << "script " << i << " refused at line " << line << " but already '" << before.error << "'";
        }
    }
    std::printf("[ fuzz ] %d scripts parsed (seed %#llx): %d accepted, %d refused\n", total,
                static_cast<unsigned long long>(kSeed), accepted, refused);
    ASSERT_EQ(toRun.size(), kScriptsRun) << "the generator makes too few short accepted scripts";

    int shots = 0;
    int refusedShots = 0;
    const int indexes[] = {0, 3, 8, 99, -1};
    for (std::size_t i = 0; i < toRun.size(); ++i) {
        restartApp();
        // Every other run is a return visit, so that the play controls take the taps too.
        const std::string runDir = dataDir + "/run" + std::to_string(i);
        std::filesystem::create_directories(runDir);
        if (i % 2)
            testsupport::writeFile(runDir + "/profile.xml",
                                   testsupport::profileXml(testsupport::returnVisitProfile(
                                       int(i / 2 % 2), indexes[i / 4 % std::size(indexes)])));
        AppHost::Config config;
        config.resRoot = testsupport::resourceRoot();
        config.dataDir = runDir;
        // A small screen keeps the shots quick to encode.
        config.width = 180;
        config.height = 320;
        config.javaHost = false;
        AppHost host(config);
        ScriptRunner runner(host, runDir + "/shots");
        const int status = runner.run(toRun[i]);
        EXPECT_EQ(status, expectedStatus(toRun[i])) << "run " << i;
        ASSERT_TRUE(host.isLaunched());
        const DataProfile* profile = DataProfile::Instance();
        EXPECT_GE(profile->side, -1) << "run " << i;
        EXPECT_LE(profile->side, 1) << "run " << i;
        if (profile->side != -1) {
            const std::size_t sabers =
                (profile->side ? profile->darkProducts : profile->lightProducts).size();
            EXPECT_LT(std::size_t(std::uint32_t(profile->indexSword)), sabers) << "run " << i;
        }
        EXPECT_EQ(host.stateLine().rfind("side=", 0), 0u) << "run " << i;
        for (const std::string& shot : runner.shots())
            EXPECT_TRUE(std::filesystem::is_regular_file(shot)) << shot;
        for (const ScriptCommand& c : toRun[i].commands)
            shots += c.kind == ScriptCommand::Kind::Shot;
        refusedShots += status;
    }
    std::printf("[ fuzz ] %zu accepted scripts run, %d shots asked, %d runs with a refused shot\n",
                toRun.size(), shots, refusedShots);
}

} // namespace
