// The glowpike script language and command line.
#include "Options.h"
#include "Script.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>

namespace {

// Feeds small scripts and argument lists to parseScript() and parseOptions() and checks the parsed
// values or the exact error text. A refused script must give no commands at all, while an accepted
// one keeps each command's source line and its numbers as doubles. Number reading is also tried
// under a locale with a decimal comma, which is restored afterwards because the locale belongs to
// the whole process.
struct BadScript {
    const char* source;
    const char* error;
};

class ScriptErrors : public ::testing::TestWithParam<BadScript> {};

TEST_P(ScriptErrors, NameTheLineAndTheFault) {
    const Script s = parseScript(GetParam().source, "s.scn");
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(s.error, GetParam().error);
    // The good launch before the bad line must not survive, or a caller could run half a script.
    EXPECT_TRUE(s.commands.empty());
}

// Which message a number gets depends on how far it came: 1e400 overflows a double and is no
// number, 1e308 is a double but beyond the float range of a coordinate, and -1 reads well but lies
// outside the range of wait. A missing launch is reported at the last line, here 2 for a comment
// and a blank line. Long words are cut to 40 characters before the dots: jump and 36 more.
INSTANTIATE_TEST_SUITE_P(
    Table, ScriptErrors,
    ::testing::Values(BadScript{"launch\njump 1 2\n", "s.scn:2: unknown command 'jump'"},
                      BadScript{"launch\ntap 1\n", "s.scn:2: 'tap' takes 2 arguments (tap X Y), got 1"},
                      BadScript{"launch\ntap 1 2 3\n", "s.scn:2: 'tap' takes 2 arguments (tap X Y), got 3"},
                      BadScript{"launch\nwait soon\n", "s.scn:2: 'wait' needs a number, got 'soon'"},
                      BadScript{"launch\nwait 1s\n", "s.scn:2: 'wait' needs a number, got '1s'"},
                      BadScript{"launch\nwait -1\n", "s.scn:2: 'wait' needs seconds from 0 to 86400, got '-1'"},
                      BadScript{"launch\ntap nan 3\n", "s.scn:2: 'tap' needs a finite number, got 'nan'"},
                      BadScript{"launch\ntap 1e308 1e308\n", "s.scn:2: 'tap' needs a coordinate within the float range, got '1e308'"},
                      BadScript{"launch\ndown 1 -3.5e38\n", "s.scn:2: 'down' needs a coordinate within the float range, got '-3.5e38'"},
                      BadScript{"launch\nmove 3.5e38 1\n", "s.scn:2: 'move' needs a coordinate within the float range, got '3.5e38'"},
                      BadScript{"launch\naccel 1e400 0 0\n", "s.scn:2: 'accel' needs a number, got '1e400'"},
                      BadScript{"launch\nwait +-1\n", "s.scn:2: 'wait' needs a number, got '+-1'"},
                      BadScript{"launch\nwait 0,5\n", "s.scn:2: 'wait' needs a number, got '0,5'"},
                      BadScript{"launch\naccel 1 x 2\n", "s.scn:2: 'accel' needs a number, got 'x'"},
                      BadScript{"launch\nup now\n", "s.scn:2: 'up' takes no arguments (up), got 1"},
                      BadScript{"launch\nshot\n", "s.scn:2: 'shot' takes 1 argument (shot FILE), got 0"},
                      BadScript{"# intro\n\ntap 1 2\nlaunch\n", "s.scn:3: 'tap' before 'launch' (launch must come first)"},
                      BadScript{"launch\nwait 1\nlaunch\n", "s.scn:3: 'launch' given twice (first on line 1)"},
                      BadScript{"# nothing\nwait 1\n", "s.scn:2: 'wait' before 'launch' (launch must come first)"},
                      BadScript{"# only comments\n\n", "s.scn:2: no 'launch' command (a script starts with launch)"},
                      // A word from the file is shown printable and short, so the error stays one clean line.
                      BadScript{"launch\n\xff\xfe 1\n", "s.scn:2: unknown command '\\xFF\\xFE'"},
                      BadScript{"launch\nwait 1\x1b[2J\n", "s.scn:2: 'wait' needs a number, got '1\\x1B[2J'"},
                      BadScript{"launch\nwait 1\xc3\xa4\xc2\x85\n", "s.scn:2: 'wait' needs a number, got '1\xc3\xa4\\xC2\\x85'"},
                      BadScript{"launch\njumpabcdefghijabcdefghijabcdefghijabcdefghijabcdefghij\n",
                                "s.scn:2: unknown command 'jumpabcdefghijabcdefghijabcdefghijabcdef...'"}));

TEST(Script, ANulByteInAWordIsShownNotCutAt) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the bytes after the NUL, which a plain char pointer would lose. The word
    // runs on through the NUL to the space, so the 1 is a second argument. Cut at the NUL, the
    // line would pass as a valid "wait 0".
    EXPECT_EQ(parseScript("launch\nwait 0\0x 1\n"sv, "s.scn").error, "s.scn:2: 'wait' takes 1 argument (wait S), got 2");
    EXPECT_EQ(parseScript("launch\nwait 0\0x\n"sv, "s.scn").error, "s.scn:2: 'wait' needs a number, got '0\\x00x'");
}

TEST(Script, CommentsBlankLinesAndNumbersAsStrtodReadsThem) {
    const Script s = parseScript("  # hello\nlaunch   # first\n\naccel nan inf -1e300\nwait 0.5\ntap 54.130435 190.21739\n"
                                 "down 1 2\nmove 3 4\nup\nbackground\nforeground\ndump\nshot a/b.png\n",
                                 "x");
    ASSERT_TRUE(s.ok()) << s.error;
    // The checks below index up to 10, so a wrong count has to stop the test here.
    ASSERT_EQ(s.commands.size(), 11u);
    EXPECT_EQ(s.commands[0].kind, ScriptCommand::Kind::Launch);
    EXPECT_EQ(s.commands[0].line, 2);
    // accel takes nan and infinities, which tap refuses in the table above.
    EXPECT_TRUE(std::isnan(s.commands[1].args[0]));
    EXPECT_TRUE(std::isinf(s.commands[1].args[1]));
    EXPECT_EQ(s.commands[1].args[2], -1e300);
    EXPECT_DOUBLE_EQ(s.commands[3].args[0], 54.130435);
    EXPECT_EQ(s.commands[10].text, "a/b.png");
    EXPECT_EQ(s.commands[10].line, 13);
}

TEST(Script, TheLargestFloatIsStillACoordinate) {
    const Script s = parseScript("launch\ntap 3.4028234e38 -3.4028234e38\n", "x");
    ASSERT_TRUE(s.ok()) << s.error;
    // The double 3.4028234e38 lies slightly below FLT_MAX, and the nearest float to it is FLT_MAX
    // itself. Narrowing therefore gives a finite coordinate.
    EXPECT_EQ(float(s.commands[1].args[0]), FLT_MAX);
}

/// Switches LC_NUMERIC for the life of the object, as starting a Java VM does from LANG.
class ScopedNumericLocale {
public:
    // A null name only asks for the current locale. The answer is copied into a string because the
    // later setlocale call may overwrite the buffer it points to.
    explicit ScopedNumericLocale(const char* name) : old_(std::setlocale(LC_NUMERIC, nullptr)) {
        // On failure setlocale returns null and changes nothing, so the destructor then merely
        // sets the same locale again.
        ok_ = std::setlocale(LC_NUMERIC, name) != nullptr;
    }
    ~ScopedNumericLocale() { std::setlocale(LC_NUMERIC, old_.c_str()); }
    bool ok() const { return ok_; }

private:
    std::string old_;
    bool ok_ = false;
};

TEST(Script, NumbersReadTheSameUnderACommaLocale) {
    ScopedNumericLocale german("de_DE.UTF-8");
    // Skipping returns from the test, and the destructor still runs on the way out.
    if (!german.ok()) GTEST_SKIP() << "the de_DE.UTF-8 locale is not generated here";
    const Script s =
        parseScript("launch\nwait 0.5\ntap 54.130435 +190.21739\naccel -1.5e-3 0x1.8p1 -inf\n", "x");
    ASSERT_TRUE(s.ok()) << s.error;
    // Under this locale strtod takes a comma as the decimal mark and would stop at the point,
    // reading 0.5 as 0. Exact comparison also shows that no digits are lost.
    EXPECT_EQ(s.commands[1].args[0], 0.5);
    EXPECT_EQ(s.commands[2].args[0], 54.130435);
    EXPECT_EQ(s.commands[2].args[1], 190.21739);
    EXPECT_EQ(s.commands[3].args[0], -1.5e-3);
    // Hexadecimal 1.8 is 1.5, and p1 doubles it to 3.
    EXPECT_EQ(s.commands[3].args[1], 3.0);
    EXPECT_EQ(s.commands[3].args[2], -INFINITY);
    // The comma stays refused even where the locale would allow it, with the same message as in
    // the table.
    EXPECT_EQ(parseScript("launch\nwait 0,5\n", "s.scn").error, "s.scn:2: 'wait' needs a number, got '0,5'");
}

TEST(OptionsParsing, AcceptsEveryOption) {
    // The list starts with the first option and has no program name in front; the count passed
    // below must match its 12 entries.
    const char* argv[] = {"--script", "f.scn", "--trace", "--data-dir", "D", "--screen", "1536x2048",
                          "--res", "R", "--shots", "S", "--headless"};
    Options o;
    std::string error;
    ASSERT_TRUE(parseOptions(12, argv, o, error)) << error;
    EXPECT_EQ(o.script, "f.scn");
    EXPECT_TRUE(o.trace);
    EXPECT_EQ(o.dataDir, "D");
    EXPECT_EQ(o.screenWidth, 1536);
    EXPECT_EQ(o.screenHeight, 2048);
    EXPECT_EQ(o.resRoot, "R");
    EXPECT_EQ(o.shotsDir, "S");
    EXPECT_TRUE(o.headless);
}

TEST(OptionsParsing, BadOptionsSayWhat) {
    struct Case {
        // A vector lets each case have its own length, from which the argument count is taken.
        std::vector<const char*> argv;
        const char* error;
    };
    for (const Case& c : {Case{{"--frobnicate"}, "unknown option '--frobnicate' (see --help)"},
                          Case{{"--script"}, "option --script needs a value"},
                          Case{{"--screen", "big"}, "option --screen takes WIDTHxHEIGHT in pixels (16 to 16384 each), got 'big'"},
                          Case{{"--screen", "10x10"}, "option --screen takes WIDTHxHEIGHT in pixels (16 to 16384 each), got '10x10'"}}) {
        // Fresh for each case, so neither options nor an error text carry over from the one
        // before.
        Options o;
        std::string error;
        EXPECT_FALSE(parseOptions(int(c.argv.size()), c.argv.data(), o, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(OptionsParsing, HelpNamesTheScriptCommandsAndKeys) {
    const std::string help = usageText();
    for (const char* word : {"launch", "tap X Y", "accel X Y Z", "wait S", "dump", "shot FILE", "--data-dir", "--screen",
                             "Esc", "right mouse"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

} // namespace
