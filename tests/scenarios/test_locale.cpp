// The app under a decimal-comma locale runs exactly as under C: the Java VM it starts takes the
// process locale from the environment, and nothing the engine reads or writes may follow it.
#include "ScenarioRunner.h"
#include "TestEngine.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

struct LocaleRun {
    scenario::Result result;
    std::string png;
};

/// A return visit (the main scene from the sprite sheet), the power button tapped, a dump and a
/// screenshot, in a fresh data folder, with LANG and LC_ALL set to `locale`.
LocaleRun runUnder(const std::string& locale, const std::string& dir) {
    const std::string data = dir + "/data-" + locale;
    std::filesystem::create_directories(data);
    writeFile(data + "/profile.xml", testsupport::profileXml(testsupport::returnVisitProfile(1, 0)));
    const std::string shots = dir + "/shots-" + locale;
    LocaleRun run;
    run.result = scenario::runScript(dir,
                                     "launch\nwait 0.5\ntap 54.130435 190.21739\nwait 0.75\naccel 0 0 1\n"
                                     "dump\nshot lit.png\n",
                                     {"--trace", "--data-dir", data, "--shots", shots},
                                     {"LANG=" + locale, "LC_ALL=" + locale, "LC_NUMERIC=" + locale});
    run.png = readFile(shots + "/lit.png");
    return run;
}

TEST(Locale, CommaLocaleRunsAsTheCLocaleDoes) {
    // The locale must exist, or the child would quietly run under C and prove nothing.
    locale_t comma = newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t(0));
    ASSERT_NE(comma, locale_t(0)) << "the de_DE.UTF-8 locale is not generated (scripts/setup.sh makes it)";
    freelocale(comma);

    const std::string dir = testsupport::makeTempDir("locale");
    const LocaleRun c = runUnder("C", dir);
    const LocaleRun de = runUnder("de_DE.UTF-8", dir);
    std::filesystem::remove_all(dir);

    ASSERT_EQ(c.result.status, 0) << c.result.err;
    ASSERT_EQ(de.result.status, 0) << de.result.err;
    // The run really hosted a VM, the one that sets the process locale.
    EXPECT_NE(de.result.out.find(" host AnalyticsInit "), std::string::npos) << de.result.out;
    // The whole sheet loaded: no refused atlas, no placeholder frame, and the tap lit the blade.
    EXPECT_EQ(c.result.out.find("SpriteFrameCache"), std::string::npos) << c.result.out;
    EXPECT_NE(c.result.out.find(" state side=1 indexSword=0 soundOn=true vibrationOn=true lightOn=true "
                                "swordOpened=true "),
              std::string::npos)
        << c.result.out;
    EXPECT_EQ(de.result.out, c.result.out);
    ASSERT_GT(c.png.size(), 1000u);
    EXPECT_TRUE(de.png == c.png) << "the screenshots differ (" << de.png.size() << " and " << c.png.size()
                                 << " bytes)";
}

} // namespace
