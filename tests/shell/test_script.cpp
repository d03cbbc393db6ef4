// The glowpike script language and command line.
#include "Options.h"
#include "Script.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct BadScript {
    const char* source;
    const char* error;
};

class ScriptErrors : public ::testing::TestWithParam<BadScript> {};

TEST_P(ScriptErrors, NameTheLineAndTheFault) {
    const Script s = parseScript(GetParam().source, "s.scn");
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(s.error, GetParam().error);
    EXPECT_TRUE(s.commands.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptErrors,
    ::testing::Values(BadScript{"launch\njump 1 2\n", "s.scn:2: unknown command 'jump'"},
                      BadScript{"launch\ntap 1\n", "s.scn:2: 'tap' takes 2 arguments (tap X Y), got 1"},
                      BadScript{"launch\ntap 1 2 3\n", "s.scn:2: 'tap' takes 2 arguments (tap X Y), got 3"},
                      BadScript{"launch\nwait soon\n", "s.scn:2: 'wait' needs a number, got 'soon'"},
                      BadScript{"launch\nwait 1s\n", "s.scn:2: 'wait' needs a number, got '1s'"},
                      BadScript{"launch\nwait -1\n", "s.scn:2: 'wait' needs seconds from 0 to 86400, got '-1'"},
                      BadScript{"launch\ntap nan 3\n", "s.scn:2: 'tap' needs a finite number, got 'nan'"},
                      BadScript{"launch\naccel 1 x 2\n", "s.scn:2: 'accel' needs a number, got 'x'"},
                      BadScript{"launch\nup now\n", "s.scn:2: 'up' takes no arguments (up), got 1"},
                      BadScript{"launch\nshot\n", "s.scn:2: 'shot' takes 1 argument (shot FILE), got 0"},
                      BadScript{"# intro\n\ntap 1 2\nlaunch\n", "s.scn:3: 'tap' before 'launch' (launch must come first)"},
                      BadScript{"launch\nwait 1\nlaunch\n", "s.scn:3: 'launch' given twice (first on line 1)"},
                      BadScript{"# nothing\nwait 1\n", "s.scn:2: 'wait' before 'launch' (launch must come first)"},
                      BadScript{"# only comments\n\n", "s.scn:2: no 'launch' command (a script starts with launch)"}));

TEST(Script, CommentsBlankLinesAndNumbersAsStrtodReadsThem) {
    const Script s = parseScript("  # hello\nlaunch   # first\n\naccel nan inf -1e300\nwait 0.5\ntap 54.130435 190.21739\n"
                                 "down 1 2\nmove 3 4\nup\nbackground\nforeground\ndump\nshot a/b.png\n",
                                 "x");
    ASSERT_TRUE(s.ok()) << s.error;
    ASSERT_EQ(s.commands.size(), 11u);
    EXPECT_EQ(s.commands[0].kind, ScriptCommand::Kind::Launch);
    EXPECT_EQ(s.commands[0].line, 2);
    EXPECT_TRUE(std::isnan(s.commands[1].args[0]));
    EXPECT_TRUE(std::isinf(s.commands[1].args[1]));
    EXPECT_EQ(s.commands[1].args[2], -1e300);
    EXPECT_DOUBLE_EQ(s.commands[3].args[0], 54.130435);
    EXPECT_EQ(s.commands[10].text, "a/b.png");
    EXPECT_EQ(s.commands[10].line, 13);
}

TEST(OptionsParsing, AcceptsEveryOption) {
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
        std::vector<const char*> argv;
        const char* error;
    };
    for (const Case& c : {Case{{"--frobnicate"}, "unknown option '--frobnicate' (see --help)"},
                          Case{{"--script"}, "option --script needs a value"},
                          Case{{"--screen", "big"}, "option --screen takes WIDTHxHEIGHT in pixels (16 to 16384 each), got 'big'"},
                          Case{{"--screen", "10x10"}, "option --screen takes WIDTHxHEIGHT in pixels (16 to 16384 each), got '10x10'"}}) {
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
