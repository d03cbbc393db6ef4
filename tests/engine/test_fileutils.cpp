// Resource lookup through ordered search paths, and where the app's data folder is.

#include "TestEngine.h"

#include <engine/core/FileUtils.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using engine::FileUtils;

namespace {

// Gives each test a new temporary folder of small files and the shared FileUtils instance pointed
// at it. That instance outlives a test, so it is reset on both sides: a root or search path left
// over would change what the next test finds.
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string made = testsupport::makeTempDir("files");
        ASSERT_FALSE(made.empty());
        root = made;
        // Some names stand in two folders on purpose: a.txt in res and res/png, b.png in res/png
        // and res/audio. Only the order of the search paths decides which one a bare name gives.
        for (const char* file : {"res/a.txt", "res/png/a.txt", "res/png/b.png", "res/audio/c.mp3",
                                 "res/audio/b.png", "res/png/sabers/hilt.png", "top.txt"}) {
            fs::create_directories((root / file).parent_path());
            // Each file holds its own relative path as its text. The temporary stream closes at
            // the end of the statement, so the text is written before a test reads it.
            std::ofstream(root / file) << file;
        }
        fs::create_directories(root / "res/png/folder.png");
        files->reset();
        files->setResourceRoot(root.string());
    }

    void TearDown() override {
        files->reset();
        // With an error code remove_all reports a failure instead of throwing. It removes a
        // symbolic link itself and does not follow it, which matters for the links back to the
        // root that one test makes.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Not part of SetUp, because some tests need no search path, or paths in another order.
    void addAppPaths() {
        files->addSearchPath("res");
        files->addSearchPath("res/png");
        files->addSearchPath("res/audio");
    }

    fs::path root;
    FileUtils* files = FileUtils::getInstance();
};

TEST_F(FileUtilsTest, ABareNameResolvesToTheFirstSearchPathHoldingIt) {
    addAppPaths();
    const std::pair<const char*, const char*> cases[] = {
        {"a.txt", "res/a.txt"},       // in res and res/png: res comes first
        {"b.png", "res/png/b.png"},   // in res/png and res/audio
        {"c.mp3", "res/audio/c.mp3"}, // only in the last path
        {"sabers/hilt.png", "res/png/sabers/hilt.png"},
        {"missing.png", nullptr},
        {"folder.png", nullptr}, // a folder is not a file
        {"top.txt", nullptr},    // the root itself is not a search path
        {"", nullptr},
    };
    for (const auto& [name, expected] : cases) {
        // An empty string is the answer for a name that is not found, so a null expectation turns
        // into one.
        std::string want = expected ? (root / expected).string() : std::string();
        EXPECT_EQ(files->fullPathForFilename(name), want) << name;
        EXPECT_EQ(files->isFileExist(name), expected != nullptr) << name;
    }
}

TEST_F(FileUtilsTest, PathsKeepTheirOrderAndTheirFirstPlace) {
    addAppPaths();
    files->addSearchPath("res");
    // The trailing slash makes no second entry: it counts as the res/png already listed.
    files->addSearchPath("res/png/");
    EXPECT_EQ(files->getSearchPaths(), (std::vector<std::string>{"res", "res/png", "res/audio"}));

    // Were the entry moved to the front, b.png would come from res/audio instead of res/png.
    files->addSearchPath("res/audio", true); // already there: stays third
    EXPECT_EQ(files->fullPathForFilename("b.png"), (root / "res/png/b.png").string());

    // A path not yet listed does go to the front. Only now does the bare name hilt.png resolve, as
    // the other three paths reach it only as sabers/hilt.png or not at all.
    files->addSearchPath("res/png/sabers", true);
    EXPECT_EQ(files->getSearchPaths(),
              (std::vector<std::string>{"res/png/sabers", "res", "res/png", "res/audio"}));
    EXPECT_EQ(files->fullPathForFilename("hilt.png"), (root / "res/png/sabers/hilt.png").string());
}

TEST_F(FileUtilsTest, AFrontPathWinsOverEarlierOnes) {
    addAppPaths();
    files->addSearchPath("res/audio", false);
    EXPECT_EQ(files->fullPathForFilename("a.txt"), (root / "res/a.txt").string());
    // The reset drops the root along with the paths, so the root has to be set again before the
    // second half.
    files->reset();
    files->setResourceRoot(root.string());
    files->addSearchPath("res");
    // Both folders hold a.txt, so the answer shows that the front path is asked before res, though
    // it was added later.
    files->addSearchPath("res/png", true);
    EXPECT_EQ(files->fullPathForFilename("a.txt"), (root / "res/png/a.txt").string());
}

TEST_F(FileUtilsTest, AnAbsolutePathIsTakenAsItIs) {
    addAppPaths();
    const std::string absolute = (root / "top.txt").string();
    // The bare name top.txt is not found through the search paths; the absolute spelling needs
    // none of them.
    EXPECT_EQ(files->fullPathForFilename(absolute), absolute);
    EXPECT_EQ(files->fullPathForFilename((root / "nothing.txt").string()), "");
    EXPECT_EQ(files->fullPathForFilename(root.string()), "") << "a folder is not a file";
    // An absolute search path does not hang under the root.
    files->addSearchPath((root / "res/png/sabers").string());
    // With this root the three relative paths lead nowhere, so a hit can come only from the
    // absolute one.
    files->setResourceRoot("/nonexistent");
    EXPECT_EQ(files->fullPathForFilename("hilt.png"), (root / "res/png/sabers/hilt.png").string());
}

/// Changes the working folder for the life of the object.
class ScopedWorkingFolder {
public:
    // The old folder is stored before the change. The working folder belongs to the whole process,
    // so objects of this class must nest, the last one made going first.
    explicit ScopedWorkingFolder(const fs::path& to) : old_(fs::current_path()) { fs::current_path(to); }
    ~ScopedWorkingFolder() { fs::current_path(old_); }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

private:
    fs::path old_;
};

TEST_F(FileUtilsTest, ARelativeRootIsResolvedOnceToTheFolderItNamed) {
    addAppPaths();
    const fs::path parent = root.parent_path();
    const std::string name = root.filename().string();
    fs::create_directory_symlink("../" + name, root / "link"); // relative, to the root itself
    fs::create_directories(root / "deep/inner");
    // The system follows the link first: jump is deep/inner, one ".." gives deep, the next gives
    // the root. Shortening "jump/../.." as text would end in the root's parent instead.
    fs::create_directory_symlink("deep/inner", root / "jump"); // ".." after it leaves deep/inner
    fs::create_directories(root / "elsewhere");
    // The canonical form is expected because the temporary folder may itself be reached through a
    // link.
    const std::string want = (fs::canonical(root) / "res/png/b.png").string();
    // Each spelling is given from `from`; the lookups then run from another working folder, as a
    // path found once is looked up again later (an atlas's texture, a font's page image).
    const std::pair<fs::path, std::string> cases[] = {
        {parent, name}, {parent, "./" + name},           {parent, name + "/"}, {parent, name + "/link"},
        {root, "."},    {root / "elsewhere", "../link"}, {root, "jump/../.."},
    };
    for (const auto& [from, spelling] : cases) {
        {
            // The inner block ends before the lookup, so a root kept as the relative text would
            // now be read from a different folder.
            ScopedWorkingFolder cd(from);
            files->setResourceRoot(spelling);
        }
        ScopedWorkingFolder cd(root / "res/audio");
        const std::string found = files->fullPathForFilename("b.png");
        EXPECT_EQ(found, want) << spelling << " from " << from;
        EXPECT_EQ(files->fullPathForFilename(found), want) << "a found path finds itself: " << spelling;
        EXPECT_EQ(files->getResourceRoot(), fs::canonical(root).string()) << spelling;
    }
}

TEST_F(FileUtilsTest, WithoutARootAFoundPathIsStillAbsolute) {
    // SetUp has set a root, which must go first for this case.
    files->reset();
    files->addSearchPath("res/png");
    std::string found;
    {
        ScopedWorkingFolder cd(root);
        // With no root, the relative search path is taken from the working folder at the time of
        // the lookup. The result is checked after that folder has been left.
        found = files->fullPathForFilename("b.png");
    }
    EXPECT_EQ(found, (root / "res/png/b.png").string());
    EXPECT_EQ(files->fullPathForFilename(found), found);
}

TEST_F(FileUtilsTest, ReadsAWholeFileOrNothing) {
    addAppPaths();
    // The length of 5 is given because the text has a zero byte inside; without it the string
    // would end after "a". The newline is there to show that reading does not stop at a line's
    // end.
    std::ofstream(root / "res/png/binary.bin", std::ios::binary) << std::string("a\0b\nc", 5);
    EXPECT_EQ(files->getStringFromFile("binary.bin"), std::string("a\0b\nc", 5));
    EXPECT_EQ(files->getStringFromFile("c.mp3"), "res/audio/c.mp3");
    EXPECT_EQ(files->getStringFromFile("missing.txt"), "");
}

TEST_F(FileUtilsTest, ResetForgetsRootPathsAndDataFolder) {
    addAppPaths();
    files->setWritablePath("/somewhere");
    files->reset();
    EXPECT_EQ(files->getResourceRoot(), "");
    EXPECT_TRUE(files->getSearchPaths().empty());
    EXPECT_EQ(files->getWritablePath(), FileUtils::defaultDataDir());
    EXPECT_EQ(files->fullPathForFilename("a.txt"), "");
}

/// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied, since the pointer from getenv may not survive the setenv below.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // An empty optional means the variable was unset, which differs from set but empty; each
        // is put back as it was.
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the callers here pass
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DataFolder, FollowsXdgDataHomeOrTheHomeFolder) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/xdg/data", "/home/u", "/xdg/data/glowpike"},
        {"/xdg/data/", "/home/u", "/xdg/data/glowpike"},
        {nullptr, "/home/u", "/home/u/.local/share/glowpike"},
        {"", "/home/u", "/home/u/.local/share/glowpike"},              // empty counts as unset
        {"relative/data", "/home/u", "/home/u/.local/share/glowpike"}, // relative is to be ignored
    };
    for (const auto& c : cases) {
        // Both variables are put back at the end of each round, so no case sees the values of the
        // one before.
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        // Compared in normal form, so that a doubled slash after "/xdg/data/" makes no difference.
        EXPECT_EQ(fs::path(FileUtils::defaultDataDir()).lexically_normal(), fs::path(c.expected))
            << (c.xdg ? c.xdg : "(unset)");
        auto* files = FileUtils::getInstance();
        files->reset();
        EXPECT_EQ(files->getWritablePath(), FileUtils::defaultDataDir());
        files->setWritablePath("/chosen/dir");
        EXPECT_EQ(files->getWritablePath(), "/chosen/dir");
        // Keeps the chosen folder from reaching the next case or a later test.
        files->reset();
    }
}

} // namespace
