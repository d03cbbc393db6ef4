// The Java VM sets the process locale from the environment when it starts; the host puts the
// number format back to C at once, so that nothing printed or parsed afterwards takes a comma.
#include "JvmEnvironment.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The environment of a desktop in Germany, in place before the VM starts.
const bool germanDesktop = [] {
    setenv("LANG", "de_DE.UTF-8", 1);
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    return true;
}();

auto* const jvm =
    ::testing::AddGlobalTestEnvironment(new jnitest::JvmEnvironment(GLOWPIKE_TEST_HOST_JAR, ""));

TEST(JavaHostLocale, TheVmTakesTheLocaleFromTheEnvironmentAndNumbersKeepThePoint) {
    ASSERT_TRUE(germanDesktop);
    locale_t comma = newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t(0));
    ASSERT_NE(comma, locale_t(0)) << "the de_DE.UTF-8 locale is not generated (scripts/setup.sh makes it)";
    freelocale(comma);
    // Without this the test would prove nothing: the VM did set the locale from LANG.
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "de_DE.UTF-8");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", 4.25);
    EXPECT_STREQ(text, "4.25");
    EXPECT_EQ(std::strtod("4,4", nullptr), 4.0);
}

} // namespace
