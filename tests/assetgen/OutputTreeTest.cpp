/*
 * Checks on a real temporary folder that writes create missing parent folders and replace earlier
 * contents, and that failed writes and copies throw a runtime_error naming the path at fault. Each
 * test takes its own folder, named by test and process id, and removes it at the end.
 */
#include "OutputTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using assetgen::OutputTree;

namespace {

// Only clears the path and does not create it, so a test that needs the folder must make it first.
fs::path freshFolder(const std::string& name) {
    fs::path p = fs::temp_directory_path() / ("assetgen-output-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(p);
    return p;
}

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(OutputTree, WritesIntoNewFoldersAndReplacesFilesWhole) {
    fs::path root = freshFolder("write");
    OutputTree tree(root);
    tree.write("res/png/sabers/a.txt", std::string("first"));
    tree.write("res/png/sabers/a.txt", std::string("second"));
    EXPECT_EQ(contents(root / "res/png/sabers/a.txt"), "second");
    EXPECT_FALSE(fs::exists(root / "res/png/sabers/a.txt.tmp"));
    fs::remove_all(root);
}

TEST(OutputTree, FailuresNameThePath) {
    fs::path root = freshFolder("blocked");
    fs::create_directories(root);
    // The temporary stream closes at the end of this statement, so res exists as a plain file
    // before the write needs it as a folder.
    std::ofstream(root / "res") << "a file where a folder should be";
    OutputTree tree(root);
    try {
        tree.write("res/png/x.png", std::string("x"));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find((root / "res").string()), std::string::npos) << e.what();
    }
    try {
        // The target is under res2 because res is blocked, which leaves the missing source as the
        // cause of failure.
        tree.copy(root / "missing.ttf", "res2/fonts/x.ttf");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("missing.ttf"), std::string::npos) << e.what();
    }
    fs::remove_all(root);
}
