// The built-in demo's steps: a step that cannot be done or does not reach its state stops the part
// and is named.
#include "AppHost.h"
#include "Demo.h"
#include "TestEngine.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

/// The first step of the demo's part that does `what`.
const DemoStep& demoStep(std::size_t part, const std::string& what) {
    for (const DemoStep& step : demoParts().at(part).steps)
        if (step.what == what) return step;
    throw std::runtime_error("no demo step '" + what + "'");
}

TEST(Demo, TheFirstStepThatMissesItsStateStopsThePartAndIsNamed) {
    const std::string dir = testsupport::makeTempDir("demo");
    AppHost::Config config;
    config.resRoot = testsupport::resourceRoot();
    config.dataDir = dir + "/data";
    config.javaHost = false;
    AppHost host(config);
    std::vector<std::string> shots;

    // The launch and a real answer reach their states; answering question 2 does not show a result.
    DemoStep resultTooEarly = demoStep(0, "tap answer 2 of question 5");
    resultTooEarly.what = "tap answer 2 of question 2";
    resultTooEarly.shot = "never.png";
    const DemoPart quiz{"quiz",
                        {demoStep(0, "launch"), demoStep(0, "tap answer 2 of question 1"), resultTooEarly,
                         demoStep(0, "tap answer 2 of question 3")}};
    EXPECT_EQ(
        runDemoPart(host, quiz, dir, shots),
        "quiz, step 3 (tap answer 2 of question 2): did not reach its expected state: the result shows the "
        "light side");
    EXPECT_EQ(shots,
              (std::vector<std::string>{dir + "/01-quiz-question-1.png", dir + "/02-quiz-question-2.png"}));
    EXPECT_FALSE(std::filesystem::exists(dir + "/never.png"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/04-quiz-question-4.png"))
        << "nothing runs after the failed step";

    // During the quiz there are no play controls to tap.
    const DemoPart power{"power", {demoStep(1, "tap the power button")}};
    EXPECT_EQ(runDemoPart(host, power, dir, shots),
              "power, step 1 (tap the power button): there is no power button on the screen");
    std::filesystem::remove_all(dir);
}

} // namespace
