// Whole runs of the glowpike executable.
#include "ScenarioRunner.h"
#include "TestEngine.h"

#include <gtest/gtest.h>

#include <filesystem>

using scenario::readFile;
using scenario::runScript;
using scenario::writeFile;
using Lines = std::vector<std::string>;

namespace {

class Scenario : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::makeTempDir("scenario");
        data = dir + "/data";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    scenario::Result go(const std::string& script, std::vector<std::string> args = {},
                        const std::vector<std::string>& env = {}) {
        args.insert(args.begin(), {"--trace", "--data-dir", data});
        return runScript(dir, script, args, env);
    }
    std::string dir, data;
};

const char* firstRunState =
    "state side=-1 indexSword=0 soundOn=true vibrationOn=true lightOn=true swordOpened=false inTransition=false "
    "duelOn=false saber=-";

TEST_F(Scenario, FirstRunSeedsTheStoreOnceAndASecondRunWritesNothing) {
    auto first = go("launch\ndump\n");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.untimed("store"), (Lines{"store set name string name", "store set indexSword int 0",
                                             "store set soundOn bool true", "store set vibrationOn bool true",
                                             "store set lightOn bool true", "store set yourSide int -1",
                                             "store flush"}));
    EXPECT_EQ(first.untimed("state"), Lines{firstRunState});

    auto second = go("launch\ndump\n");
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(second.untimed("store").empty());
    EXPECT_EQ(second.untimed("state"), Lines{firstRunState});
}

TEST_F(Scenario, HandWrittenProfileLoads) {
    std::filesystem::create_directories(data);
    writeFile(data + "/profile.xml", R"(<?xml version='1.0' encoding='utf-8' standalone='yes' ?>
<map>
    <string name="name">name</string>
    <int name="indexSword" value="3" />
    <boolean name="soundOn" value="true" />
    <int name="yourSide" value="1" />
</map>
)");
    auto r = go("launch\ndump\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.untimed("state"), (Lines{"state side=1 indexSword=3 soundOn=true vibrationOn=false lightOn=false "
                                         "swordOpened=false inTransition=true duelOn=false saber=count dooku"}));
}

TEST_F(Scenario, BadScriptLineExitsTwoNamingTheLine) {
    auto r = go("launch\nwait 1\nfly 3\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("script.scn:3: unknown command 'fly'"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << "nothing runs before the script is checked";
}

TEST_F(Scenario, BadOptionAndHelp) {
    auto bad = scenario::run({"--colour"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("unknown option '--colour'"), std::string::npos);
    auto help = scenario::run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: glowpike"), std::string::npos);
}

TEST_F(Scenario, BackgroundDuringTheQuizLogsAndStopsTheClock) {
    auto r = go("launch\nwait 0.5\nbackground\nwait 2\ndump\nforeground\nwait 0.5\ndump\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto logs = r.untimed("log callBack");
    EXPECT_EQ(logs, Lines{"log callBackTurnOff-1"});
    auto lines = r.lines();
    std::vector<std::string> states;
    for (auto& l : lines)
        if (l.find(" state ") != std::string::npos) states.push_back(l.substr(0, l.find(' ')));
    EXPECT_EQ(states, (Lines{"0.500", "1.000"})) << "no frames run in the background";
}

} // namespace
