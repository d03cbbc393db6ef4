// The analytics access keys come from the environment, checked for their form; a bad one is named
// in one log line, never shown, and replaced by the empty text.
#include "TraceLines.h"

#include "device/AnalyticsKeys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using jnitest::TraceLines;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

constexpr const char* kGameKey = "0123456789abcdef0123456789abcdef";
constexpr const char* kSecretKey = "fedcba9876543210fedcba9876543210deadbeef";

// Changes only a to f, so a key keeps its length and digits and can fail only the check of its
// characters.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
    return s;
}

// Both forms are the start of the message's last part, which goes on with " (0-9, a-f)"; the table
// test therefore compares prefixes.
const char* const kGameForm = "it must be 32 lowercase hexadecimal characters";
const char* const kSecretForm = "it must be 40 lowercase hexadecimal characters";

class AnalyticsKeysTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so a variable left set here would reach the
    // next test.
    void TearDown() override {
        ::unsetenv(AnalyticsKeys::kGameKeyVariable);
        ::unsetenv(AnalyticsKeys::kSecretKeyVariable);
    }
    // No value unsets the variable, while "" sets it to the empty text; the table needs both, as
    // they are reported differently. The final 1 lets setenv replace a value from an earlier case.
    static void set(const char* variable, const std::optional<std::string>& value) {
        if (value)
            ::setenv(variable, value->c_str(), 1);
        else
            ::unsetenv(variable);
    }
    TraceLines trace;
};

TEST_F(AnalyticsKeysTest, ValidKeysAreTakenAsTheyAreWithoutALogLine) {
    set(AnalyticsKeys::kGameKeyVariable, kGameKey);
    set(AnalyticsKeys::kSecretKeyVariable, kSecretKey);
    const AnalyticsKeys keys = AnalyticsKeys::fromEnvironment();
    EXPECT_EQ(keys.gameKey, kGameKey);
    EXPECT_EQ(keys.secretKey, kSecretKey);
    EXPECT_THAT(trace.all(), IsEmpty());
}

TEST_F(AnalyticsKeysTest, EachBadKeyIsNamedWithItsFormAndBecomesEmpty) {
    // Each case is tried as the game key (the secret one valid) and as the secret key (the game one valid).
    const std::string game(kGameKey);
    const std::string secret(kSecretKey);
    std::string gameNotHex = game, secretNotHex = secret;
    // 'g' is the first letter past the hexadecimal digits, and replacing one character keeps the
    // lengths at 32 and 40.
    gameNotHex[0] = secretNotHex[0] = 'g';
    struct Case {
        const char* name;
        std::optional<std::string> game, secret;
        // Null stands for a wrong length, whose text depends on which key is bad: one short is
        // "has 31 characters" for the game key and "has 39 characters" for the secret one.
        const char* problem; // what the one log line says is wrong, after the variable's name
    };
    // The inner space replaces a character instead of adding one: 15 + 1 + 16 is still 32 and 19 +
    // 1 + 20 is still 40, so the character is the only thing wrong.
    const std::vector<Case> table = {
        {"missing", std::nullopt, std::nullopt, "is not set"},
        {"empty", "", "", "is empty"},
        {"one short", game.substr(1), secret.substr(1), nullptr},
        {"one long", game + "0", secret + "0", nullptr},
        {"uppercase hex", upper(game), upper(secret), "has a character other than 0-9 and a-f"},
        {"not hex", gameNotHex, secretNotHex, "has a character other than 0-9 and a-f"},
        {"inner space", game.substr(0, 15) + " " + game.substr(16),
         secret.substr(0, 19) + " " + secret.substr(20), "has a character other than 0-9 and a-f"},
    };
    for (const Case& c : table) {
        for (const bool badGame : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (badGame ? " game key" : " secret key"));
            // One collector serves the whole table, so the lines of the case before must go or the
            // count of one below fails.
            trace.clear();
            set(AnalyticsKeys::kGameKeyVariable, badGame ? c.game : game);
            set(AnalyticsKeys::kSecretKeyVariable, badGame ? secret : c.secret);
            const AnalyticsKeys keys = AnalyticsKeys::fromEnvironment();

            const char* variable =
                badGame ? AnalyticsKeys::kGameKeyVariable : AnalyticsKeys::kSecretKeyVariable;
            const std::optional<std::string>& bad = badGame ? c.game : c.secret;
            // Reading bad->size() needs a value; the "missing" case has none, but it brings its
            // own problem text and never gets here.
            const std::string problem =
                c.problem != nullptr ? c.problem : "has " + std::to_string(bad->size()) + " characters";
            const std::string form = badGame ? kGameForm : kSecretForm;
            // This must be fatal, since the next line reads element 0.
            ASSERT_EQ(trace.all().size(), 1u);
            const std::string& line = trace.all()[0];
            // Searching backwards from position 0 can match only at the start, so a result of 0
            // means that the line begins with this text.
            EXPECT_EQ(
                line.rfind(std::string("log AnalyticsKeys : ") + variable + " " + problem + "; " + form, 0),
                0u)
                << line;
            // Every string contains the empty text, so the check would fail for "" and has no
            // value to look for when the variable is unset.
            if (bad && !bad->empty()) {
                EXPECT_THAT(line, Not(HasSubstr(*bad)));
            }
            // A bad key empties only its own field; the valid one beside it must come through
            // unchanged.
            EXPECT_EQ(keys.gameKey, badGame ? "" : game);
            EXPECT_EQ(keys.secretKey, badGame ? secret : "");
        }
    }
}

TEST_F(AnalyticsKeysTest, TheGameKeyInTheSecretSettingIsTheWrongLength) {
    // Swapped settings: both are reported, in setting order, and neither value is shown.
    set(AnalyticsKeys::kGameKeyVariable, kSecretKey);
    set(AnalyticsKeys::kSecretKeyVariable, kGameKey);
    const AnalyticsKeys keys = AnalyticsKeys::fromEnvironment();
    EXPECT_EQ(keys.gameKey, "");
    EXPECT_EQ(keys.secretKey, "");
    EXPECT_THAT(
        trace.all(),
        ElementsAre(
            "log AnalyticsKeys : GLOWPIKE_ANALYTICS_GAME_KEY has 40 characters; it must be 32 lowercase "
            "hexadecimal characters (0-9, a-f)",
            "log AnalyticsKeys : GLOWPIKE_ANALYTICS_SECRET_KEY has 32 characters; it must be 40 "
            "lowercase hexadecimal characters (0-9, a-f)"));
}

} // namespace
