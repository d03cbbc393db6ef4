// The generator's command line: bad input stops it with a clear message before it writes.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string output;
};

// Runs the generator with fixed arguments of our own (no outside input reaches the shell).
Outcome runGenerator(const std::string& arguments) {
    Outcome run;
    std::string command = std::string("'") + ASSETGEN_EXE + "' " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        run.output += buffer;
    int raw = ::pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

struct BadCall {
    const char* name;
    const char* arguments;
    int status;
    const char* message;
};

class GeneratorCli : public ::testing::TestWithParam<BadCall> {};

TEST_P(GeneratorCli, RefusesWithAMessage) {
    const BadCall& c = GetParam();
    fs::path out = fs::temp_directory_path() / ("assetgen-cli-" + std::to_string(::getpid()));
    fs::remove_all(out);
    std::string arguments = c.arguments;
    std::size_t at = arguments.find("OUT");
    if (at != std::string::npos) arguments.replace(at, 3, out.string());
    Outcome run = runGenerator(arguments);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(out / "res/png/textures.png"));
    fs::remove_all(out);
}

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
