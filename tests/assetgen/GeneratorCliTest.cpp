// The generator's command line: bad input stops it with a clear message before it writes.

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string output;
};

// Runs the generator with fixed arguments of our own, split at spaces.
Outcome runGenerator(const std::string& arguments) {
    std::vector<std::string> argv{ASSETGEN_EXE};
    std::istringstream words(arguments);
    for (std::string word; words >> word;)
        argv.push_back(word);
    testsupport::ChildProcess generator(argv);
    const testsupport::ChildResult ended = generator.finish(120, "assetgen " + arguments);
    // A timed-out run becomes -1, a status no case expects, so a hang fails the test. Both streams
    // are joined, so a message is found whichever one it went to.
    return {ended.timedOut ? -1 : ended.status, ended.out + ended.err};
}

struct BadCall {
    const char* name;
    // The first OUT in here is replaced by the test's temporary folder. The search is
    // case-sensitive, so in "--out OUT --threads many" only the value changes.
    const char* arguments;
    int status;
    const char* message;
};

class GeneratorCli : public ::testing::TestWithParam<BadCall> {};

TEST_P(GeneratorCli, RefusesWithAMessage) {
    const BadCall& c = GetParam();
    fs::path out = fs::temp_directory_path() / ("assetgen-cli-" + std::to_string(::getpid()));
    // A folder left by an earlier process with the same id could hold an old textures.png and fail
    // the check below.
    fs::remove_all(out);
    std::string arguments = c.arguments;
    std::size_t at = arguments.find("OUT");
    // This comes before the split at spaces, so the temporary path must not contain one.
    if (at != std::string::npos) arguments.replace(at, 3, out.string());
    Outcome run = runGenerator(arguments);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(out / "res/png/textures.png"));
    fs::remove_all(out);
}

// Status 2 goes with a malformed command line, 1 with a well-formed one whose font cannot be
// opened or used. Case names become part of the test names, so they must be unique, with only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeneratorCli,
    ::testing::Values(BadCall{"no_output", "", 2, "--out is required"},
                      BadCall{"unknown_option", "--out OUT --colour red", 2, "unknown option --colour"},
                      BadCall{"missing_value", "--out", 2, "--out needs a value"},
                      BadCall{"bad_threads", "--out OUT --threads many", 2, "--threads wants a number"},
                      BadCall{"missing_font", "--out OUT --display-font /nonexistent/face.otf", 1,
                              "cannot open font file /nonexistent/face.otf"},
                      BadCall{"not_a_font", "--out OUT --sans-font /etc/hostname", 1, "not a usable"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(GeneratorCliHelp, PrintsUsage) {
    Outcome run = runGenerator("--help");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("usage: assetgen --out DIR"), std::string::npos);
}

} // namespace
