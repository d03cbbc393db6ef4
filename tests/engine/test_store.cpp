// The key-value store: the file format, typed reads and writes, what is traced, and that nothing
// stored is ever lost: bad files are set aside, failed flushes keep the values, and a kill at any
// instant of a flush leaves a whole file.

#include "ChildProcess.h"
#include "TestEngine.h"

#include <engine/core/FileUtils.h>
#include <engine/core/KeyValueStore.h>
#include <engine/core/Trace.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using engine::KeyValueStore;

namespace {

// Only the presence of this variable is tested; its value plays no part.
constexpr const char* kChildEnv = "GLOWPIKE_STORE_TEST_CHILD";

/// The second process of the round trip: the test binary run again with kChildEnv set. It reads the
/// store at the default place (XDG_DATA_HOME is set by the parent), prints what it found, stores new
/// values and flushes them. It runs before main, so it never gets to gtest.
int runAsChildProcessWhenAsked() {
    // In an ordinary run the variable is not set, and the function returns at once so that gtest
    // starts as usual.
    if (!std::getenv(kChildEnv)) return 0;
    auto* store = KeyValueStore::getInstance(); // not opened: the lazy default path is under test too
    const std::string name = store->getStringForKey("name"); // the first read opens the file
    // The default of -99 is not a value the parent stores, so a key that did not arrive shows in
    // the output.
    const int indexSword = store->getIntegerForKey("indexSword", -99);
    const bool soundOn = store->getBoolForKey("soundOn");
    const int yourSide = store->getIntegerForKey("yourSide", -99);
    // One line with fixed separators, which the parent compares as a whole: the path found, the
    // name, the two numbers and the switch.
    std::printf("%s|%s|%d|%s|%d\n", store->getFilePath().c_str(), name.c_str(), indexSword,
                soundOn ? "true" : "false", yourSide);
    store->setIntegerForKey("yourSide", 1);
    store->setStringForKey("name", "from the child");
    // An exit code other than 0 tells the parent that the flush failed even if the printed line is
    // right.
    int code = store->flush() ? 0 : 3;
    // _exit does not flush the C streams, so without this the line could stay in the buffer when
    // stdout is a pipe.
    std::fflush(stdout);
    _exit(code);
}
// Initialising this constant is what runs the function before main. The order of such
// initialisation across source files is not fixed, so the code the child uses must not rely on
// namespace objects of other files being ready.
[[maybe_unused]] const int childProcess = runAsChildProcessWhenAsked();

using testsupport::readFile;
using testsupport::writeFile;

// Sorted, because a directory iterator returns its entries in no particular order and the tests
// compare whole lists.
std::vector<std::string> folderEntries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Serves both as input and as the exact text a flush must produce, so the indentation, the quotes,
// the space before each slash and the final line feed all matter.
const std::string kHandWritten = R"(<?xml version='1.0' encoding='utf-8' standalone='yes' ?>
<map>
    <string name="name">name</string>
    <int name="indexSword" value="3" />
    <boolean name="soundOn" value="true" />
    <int name="yourSide" value="1" />
</map>
)";

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string made = testsupport::makeTempDir("store");
        // Stops before the paths below are built from an empty name, which would place the store
        // in the working directory.
        ASSERT_FALSE(made.empty());
        dir = made;
        // The file has the name the store picks by itself when it is opened lazily in the data
        // folder.
        path = (dir / "profile.xml").string();
        // Some tests install a fixed clock and leave it in place; this takes it away again before
        // the next one.
        engine::Trace::setClock(nullptr);
    }

    void TearDown() override {
        std::error_code ec;
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not turn a finished test into a failure.
        fs::remove_all(dir, ec);
    }

    /// Trace lines of a kind, without the time ("store set ...", "log ...").
    std::vector<std::string> traced(const std::string& prefix) const { return trace.untimed(prefix); }

    fs::path dir;
    std::string path;
    testsupport::TraceCapture trace;
};

TEST_F(StoreTest, HandWrittenFileLoads) {
    writeFile(path, kHandWritten);
    KeyValueStore store;
    store.open(path);
    EXPECT_EQ(store.getStringForKey("name"), "name");
    EXPECT_EQ(store.getIntegerForKey("indexSword"), 3);
    EXPECT_TRUE(store.getBoolForKey("soundOn"));
    EXPECT_EQ(store.getIntegerForKey("yourSide"), 1);
    // Missing keys read as the defaults given.
    EXPECT_FALSE(store.getBoolForKey("vibrationOn"));
    // A default of true tells a default that is passed through apart from a plain false for
    // unknown keys.
    EXPECT_TRUE(store.getBoolForKey("lightOn", true));
    EXPECT_EQ(store.getIntegerForKey("missing", 7), 7);
    EXPECT_EQ(store.getStringForKey("missing", "dflt"), "dflt");
    EXPECT_TRUE(traced("log").empty());
    EXPECT_EQ(readFile(path), kHandWritten) << "reading never rewrites the file";
}

TEST_F(StoreTest, HandWrittenVariantsLoad) {
    // What a person editing the file may write: another quoting, no declaration, comments, CRLF,
    // self-closing tags without a space, an empty string.
    writeFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- edited -->\r\n<map>\r\n"
                    "<string name='name'>Luke</string><int name=\"indexSword\" value=\"-2\"/>\r\n"
                    "<boolean name=\"soundOn\" value=\"false\"/><string name=\"empty\"></string>\r\n</map>");
    KeyValueStore store;
    store.open(path);
    EXPECT_EQ(store.getStringForKey("name"), "Luke");
    EXPECT_EQ(store.getIntegerForKey("indexSword"), -2);
    EXPECT_FALSE(store.getBoolForKey("soundOn", true));
    // The default must not appear here: a stored empty string is a value, not a missing key.
    EXPECT_EQ(store.getStringForKey("empty", "x"), "");
    EXPECT_TRUE(traced("log").empty());
}

TEST_F(StoreTest, FlushWritesTheAndroidFormatInFirstStoreOrder) {
    KeyValueStore store;
    store.open(path);
    store.setStringForKey("name", "name");
    store.setIntegerForKey("indexSword", 0);
    store.setBoolForKey("soundOn", true);
    store.setIntegerForKey("yourSide", -1);
    store.setIntegerForKey("indexSword", 3); // a later write keeps the key's place
    store.setIntegerForKey("yourSide", 1);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(readFile(path), kHandWritten);
}

TEST_F(StoreTest, LoadedKeysKeepTheFileOrderAndNewKeysFollow) {
    writeFile(path, kHandWritten);
    KeyValueStore store;
    store.open(path);
    store.setBoolForKey("lightOn", false);
    // Changes a key in the middle of the file. It must keep its second place while the new lightOn
    // goes behind the last loaded key.
    store.setIntegerForKey("indexSword", 5);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(readFile(path), R"(<?xml version='1.0' encoding='utf-8' standalone='yes' ?>
<map>
    <string name="name">name</string>
    <int name="indexSword" value="5" />
    <boolean name="soundOn" value="true" />
    <int name="yourSide" value="1" />
    <boolean name="lightOn" value="false" />
</map>
)");
}

TEST_F(StoreTest, TracesEverySetAndFlush) {
    KeyValueStore store;
    store.open(path);
    // A fixed clock makes the time stamps predictable: 1.25 is written with three decimals as
    // 1.250.
    engine::Trace::setClock([] { return 1.25; });
    store.setStringForKey("name", "Darth Vader");
    store.setIntegerForKey("indexSword", -3);
    store.setBoolForKey("soundOn", true);
    store.setBoolForKey("soundOn", true); // unchanged, still traced
    store.setBoolForKey("lightOn", false);
    // The value is empty, so the expected trace line ends in the blank that follows the type.
    store.setStringForKey("name", "");
    store.flush();
    EXPECT_EQ(trace.lines(), (std::vector<std::string>{
                                 "1.250 store set name string Darth Vader",
                                 "1.250 store set indexSword int -3",
                                 "1.250 store set soundOn bool true",
                                 "1.250 store set soundOn bool true",
                                 "1.250 store set lightOn bool false",
                                 "1.250 store set name string ",
                                 "1.250 store flush",
                             }));
}

TEST_F(StoreTest, ReadsOfAnotherTypeGiveTheDefaultAndLogOncePerKey) {
    writeFile(path, kHandWritten);
    KeyValueStore store;
    store.open(path);
    EXPECT_FALSE(store.getBoolForKey("indexSword", false));
    // The second of three wrong reads of the same key, two as bool and one as string. Just the
    // first is logged, so the record is kept per key and not per pair of key and type.
    EXPECT_TRUE(store.getBoolForKey("indexSword", true));
    EXPECT_EQ(store.getStringForKey("indexSword", "d"), "d");
    EXPECT_EQ(store.getIntegerForKey("soundOn", 42), 42);
    EXPECT_EQ(store.getIntegerForKey("name", -5), -5);
    // A wrong read must not convert or drop the entry; it can still be read with its own type.
    EXPECT_EQ(store.getIntegerForKey("indexSword"), 3) << "the stored value is untouched";

    // Five wrong reads over three keys give three lines, in the order in which the keys were first
    // misread.
    auto logs = traced("log");
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[0],
              "log store: " + path + ": \"indexSword\" is stored as int, read as bool; using the default");
    EXPECT_EQ(logs[1],
              "log store: " + path + ": \"soundOn\" is stored as bool, read as int; using the default");
    EXPECT_EQ(logs[2],
              "log store: " + path + ": \"name\" is stored as string, read as int; using the default");

    // A write of another type replaces the value, in the same place.
    store.setBoolForKey("indexSword", true);
    EXPECT_TRUE(store.getBoolForKey("indexSword"));
    ASSERT_TRUE(store.flush());
    // A second store on the same file shows that the new type was written out as well as held in
    // memory.
    KeyValueStore again;
    again.open(path);
    EXPECT_TRUE(again.getBoolForKey("indexSword"));
}

// One damaged file for the parameterised test below, with the complaint it must cause. The label
// also becomes the test's name.
struct BadFile {
    const char* label;
    std::string contents;
    std::string problem; // what the log line says after the file name
};

void PrintTo(const BadFile& bad, std::ostream* os) {
    *os << bad.label;
}

// Runs the same checks on each damaged file, inside a fresh folder from the store fixture.
class StoreBadFileTest : public StoreTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(StoreBadFileTest, IsSetAsideWithOneLogLineAndTheStoreStartsEmpty) {
    const BadFile& bad = GetParam();
    writeFile(path, bad.contents);
    KeyValueStore store;
    store.open(path);

    // The folder is new for each case, so the first free number is 1.
    const std::string setAside = path + ".bad-1";
    auto logs = traced("log");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0], "log store: " + path + " " + bad.problem + "; set aside as " + setAside +
                           ", the store starts empty");
    // The damaged file is moved, not copied: nothing may be left at the path the next flush writes
    // to.
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(readFile(setAside), bad.contents) << "the bad file is kept byte for byte";

    // Even the good values of a bad file are not taken: the app sees a first run.
    EXPECT_EQ(store.getStringForKey("name"), "");
    EXPECT_EQ(store.getIntegerForKey("indexSword", -9), -9);

    // Writing a new store must go to the usual place and leave the file set aside as it is.
    store.setStringForKey("name", "name");
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(readFile(setAside), bad.contents);
    KeyValueStore again;
    again.open(path);
    EXPECT_EQ(again.getStringForKey("name"), "name");
    // Still the one line from the first opening, so the new file loaded without a complaint.
    EXPECT_EQ(traced("log").size(), 1u);
}

// A valid beginning that already holds a good value. It makes the cases built on it prove that the
// entries in front of the damage are not taken over either.
const std::string kHead = "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<map>\n"
                          "    <string name=\"name\">name</string>\n";
// Ends in a complete line but lacks the closing tag of the map, as a write that was cut short
// would.
const std::string kTruncated = kHead + "    <int name=\"indexSword\" value=\"3\" />\n";

// The number cases sit just past the limits: 2147483648 is one more than a 32-bit int holds and
// 9223372036854775808 one more than a 64-bit long. An attribute that is absent is reported like an
// empty one, and "1,5" fails because the decimal mark must be a point.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreBadFileTest,
    ::testing::Values(
        // The parser names the last byte it read: the final line feed.
        BadFile{"Truncated", kTruncated,
                "is not well-formed XML (Start-end tags mismatch at byte " +
                    std::to_string(kTruncated.size() - 1) + ")"},
        BadFile{"Empty", "", "is not well-formed XML (No document element found at byte 0)"},
        BadFile{"NotAnInteger", kHead + "    <int name=\"indexSword\" value=\"abc\" />\n</map>\n",
                "has \"indexSword\" = \"abc\", which is not an integer"},
        BadFile{"IntegerTooLarge", kHead + "    <int name=\"indexSword\" value=\"2147483648\" />\n</map>\n",
                "has \"indexSword\" = \"2147483648\", which is not an integer"},
        BadFile{"IntegerWithoutValue", kHead + "    <int name=\"indexSword\" />\n</map>\n",
                "has \"indexSword\" = \"\", which is not an integer"},
        BadFile{"NotABoolean", kHead + "    <boolean name=\"soundOn\" value=\"maybe\" />\n</map>\n",
                "has \"soundOn\" = \"maybe\", which is not true or false"},
        BadFile{"UnknownElement", kHead + "    <double name=\"time\" value=\"12\" />\n</map>\n",
                "has an unknown element <double>"},
        BadFile{"NotAFloat", kHead + "    <float name=\"gain\" value=\"1,5\" />\n</map>\n",
                "has \"gain\" = \"1,5\", which is not a number"},
        BadFile{"FloatWithoutValue", kHead + "    <float name=\"gain\" />\n</map>\n",
                "has \"gain\" = \"\", which is not a number"},
        BadFile{"LongTooLarge", kHead + "    <long name=\"time\" value=\"9223372036854775808\" />\n</map>\n",
                "has \"time\" = \"9223372036854775808\", which is not an integer"},
        BadFile{"SetOfSomethingElse",
                kHead + "    <set name=\"tags\">\n        <int value=\"1\" />\n    </set>\n</map>\n",
                "has a set \"tags\" holding <int>, not <string>"},
        BadFile{"SetWithStrayText", kHead + "    <set name=\"tags\">loose</set>\n</map>\n",
                "has text outside any value"},
        BadFile{"NoName", kHead + "    <int value=\"1\" />\n</map>\n", "has an <int> without a name"},
        BadFile{"WrongRoot", "<prefs><int name=\"a\" value=\"1\" /></prefs>",
                "has the root element <prefs>, not <map>"},
        BadFile{"StrayText", kHead + "    soundOn=true\n</map>\n", "has text outside any value"}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

TEST_F(StoreTest, FloatsLongsAndSetsAreKeptAndWrittenBackUnchanged) {
    // What the phone's store holds beside the app's own values, in the phone's own layout.
    const std::string stored = "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<map>\n"
                               "    <string name=\"name\">name</string>\n"
                               "    <float name=\"gain\" value=\"0.75\" />\n"
                               "    <long name=\"firstRun\" value=\"1718000000000\" />\n"
                               "    <set name=\"seen\">\n"
                               "        <string>quiz</string>\n"
                               "        <string>a &amp; b</string>\n"
                               "    </set>\n"
                               "    <int name=\"indexSword\" value=\"3\" />\n"
                               "    <set name=\"none\" />\n"
                               "    <float name=\"far\" value=\"-Infinity\" />\n"
                               "    <float name=\"tiny\" value=\"1.0E-5\" />\n"
                               "</map>\n";
    writeFile(path, stored);
    KeyValueStore store;
    store.open(path);
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(traced("log").empty()) << traced("log").front();
    EXPECT_EQ(store.getStringForKey("name"), "name");
    EXPECT_EQ(store.getIntegerForKey("indexSword"), 3);
    // The app reads none of them: a read gives the default and says what is stored.
    EXPECT_EQ(store.getIntegerForKey("firstRun", -1), -1);
    EXPECT_EQ(store.getStringForKey("seen", "d"), "d");
    EXPECT_EQ(traced("log"),
              (std::vector<std::string>{
                  "log store: " + path + ": \"firstRun\" is stored as long, read as int; using the default",
                  "log store: " + path + ": \"seen\" is stored as set, read as string; using the default"}));

    store.setIntegerForKey("indexSword", 4);
    ASSERT_TRUE(store.flush());
    std::string expected = stored;
    // The pattern value="3" is 9 characters long and occurs once in this text, in the indexSword
    // entry. The rest of the expected file stays as it was read, including spellings such as
    // 1.0E-5 and -Infinity, so the store may not reformat these numbers.
    expected.replace(expected.find("value=\"3\""), 9, "value=\"4\"");
    EXPECT_EQ(readFile(path), expected);

    // A value of the app's own type written over one of them takes its place.
    store.setIntegerForKey("gain", 1);
    ASSERT_TRUE(store.flush());
    const std::string gain = "<float name=\"gain\" value=\"0.75\"";
    // Only the front of the element is exchanged; the closing slash and bracket after it are the
    // same for both types.
    expected.replace(expected.find(gain), gain.size(), "<int name=\"gain\" value=\"1\"");
    EXPECT_EQ(readFile(path), expected);
}

TEST_F(StoreTest, BytesThatAreNotUtf8AreWrittenAsReplacementCharacters) {
    // A Latin-1 name and a surrogate written by some other tool, and the escapes the phone writes for
    // control characters.
    writeFile(path, "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<map>\n"
                    "    <string name=\"name\">Jos\xE9 \xED\xA0\x80!</string>\n"
                    "    <string name=\"k\xFF\">bell&#7;</string>\n"
                    "    <set name=\"seen\">\n        <string>\xC0\xAF</string>\n    </set>\n"
                    "</map>\n");
    KeyValueStore store;
    store.open(path);
    // The lone Latin-1 byte gives one replacement character. The three bytes of the encoded
    // surrogate give three, one for each byte, as no part of them is valid UTF-8.
    EXPECT_EQ(store.getStringForKey("name"), "Jos\uFFFD \uFFFD\uFFFD\uFFFD!");
    store.setStringForKey("typed", "caf\xE9");
    // The replacement happens when the value is set, not when it is written, so a read before the
    // flush and the trace line show the same text as the file will.
    EXPECT_EQ(store.getStringForKey("typed"), "caf\uFFFD");
    ASSERT_TRUE(store.flush());
    // Keys and the members of sets are cleaned like values: the byte in the key becomes one
    // replacement character and the two bytes C0 AF, an overlong form, become two. The escape for
    // the bell character is written back as an escape.
    EXPECT_EQ(readFile(path), "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<map>\n"
                              "    <string name=\"name\">Jos\uFFFD \uFFFD\uFFFD\uFFFD!</string>\n"
                              "    <string name=\"k\uFFFD\">bell&#7;</string>\n"
                              "    <set name=\"seen\">\n        <string>\uFFFD\uFFFD</string>\n    </set>\n"
                              "    <string name=\"typed\">caf\uFFFD</string>\n"
                              "</map>\n");
    EXPECT_EQ(traced("store set"), std::vector<std::string>{"store set typed string caf\uFFFD"});
}

TEST_F(StoreTest, NumbersKeepThePointUnderADecimalCommaLocale) {
    // Has to be in force before the store opens the file, so that both reading and writing run
    // under the comma locale.
    const testsupport::CommaLocale comma;
    // Without the locale the checks below would pass without testing anything, so its absence is a
    // failure.
    ASSERT_TRUE(comma.active()) << "the de_DE.UTF-8 locale is not generated (scripts/setup.sh makes it)";
    const std::string stored = "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<map>\n"
                               "    <float name=\"gain\" value=\"0.75\" />\n"
                               "    <int name=\"indexSword\" value=\"-1000000\" />\n"
                               "</map>\n";
    writeFile(path, stored);
    KeyValueStore store;
    store.open(path);
    EXPECT_TRUE(traced("log").empty()) << traced("log").front();
    EXPECT_EQ(store.getIntegerForKey("indexSword"), -1000000);
    // A time with a fraction, so the trace line would show 1,500 if it were formatted with the
    // locale.
    engine::Trace::setClock([] { return 1.5; });
    // Seven digits, long enough to show a grouping mark if one were put in: the file and the trace
    // must both hold 1234567.
    store.setIntegerForKey("yourSide", 1234567);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(readFile(path), "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<map>\n"
                              "    <float name=\"gain\" value=\"0.75\" />\n"
                              "    <int name=\"indexSword\" value=\"-1000000\" />\n"
                              "    <int name=\"yourSide\" value=\"1234567\" />\n"
                              "</map>\n");
    EXPECT_EQ(trace.lines(),
              (std::vector<std::string>{"1.500 store set yourSide int 1234567", "1.500 store flush"}));
}

TEST_F(StoreTest, EveryCutOfAStoreLoadsOrIsSetAsideWholeAndNothingIsLost) {
    // A store of every kind of entry, cut at each byte, as a full disk or another tool may leave it.
    const std::string whole = "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<map>\n"
                              "    <string name=\"name\">Jos\xC3\xA9 &amp; &#7;</string>\n"
                              "    <int name=\"indexSword\" value=\"-3\" />\n"
                              "    <boolean name=\"soundOn\" value=\"true\" />\n"
                              "    <float name=\"gain\" value=\"0.75\" />\n"
                              "    <long name=\"firstRun\" value=\"1718000000000\" />\n"
                              "    <set name=\"seen\">\n        <string>quiz</string>\n    </set>\n"
                              "</map>\n";
    int loaded = 0, setAside = 0;
    // Runs from the empty file up to and including the whole text, so there is one cut more than
    // the text has bytes. One of the cuts falls between the two bytes of the accented letter.
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        const std::string contents = whole.substr(0, cut);
        // An empty folder for each cut; otherwise the files set aside earlier would take up the
        // numbers and .bad-1 would be the wrong name to look for.
        fs::remove_all(dir);
        fs::create_directories(dir);
        writeFile(path, contents);
        trace.clear();
        KeyValueStore store;
        store.open(path);
        const auto logs = traced("log");
        // One complaint at the utmost, and the two branches below cover both outcomes: the file
        // still in place unchanged, or moved away with its bytes intact.
        ASSERT_LE(logs.size(), 1u) << "cut at " << cut;
        if (logs.empty()) {
            ++loaded;
            EXPECT_EQ(readFile(path), contents) << "cut at " << cut;
        } else {
            ++setAside;
            EXPECT_EQ(readFile(path + ".bad-1"), contents) << "cut at " << cut;
            EXPECT_FALSE(fs::exists(path)) << "cut at " << cut;
        }
    }
    // Only the whole file, and the whole file without its last line feed, are whole stores.
    EXPECT_EQ(loaded, 2);
    // There are size + 1 cuts and 2 of them load, which leaves size - 1 that are set aside.
    EXPECT_EQ(setAside, int(whole.size()) - 1);
}

TEST_F(StoreTest, AFifoWhereTheFileShouldBeIsSetAsideWithoutWaiting) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    KeyValueStore store;
    store.open(path); // would block forever reading a FIFO that no one writes
    EXPECT_EQ(traced("log"),
              std::vector<std::string>{"log store: " + path + " is not a regular file; set aside as " + path +
                                       ".bad-1, the store starts empty"});
    store.setIntegerForKey("yourSide", 0);
    ASSERT_TRUE(store.flush());
    // It is the FIFO itself that was renamed, and the flush made a regular file in its old place
    // instead of writing into it.
    EXPECT_TRUE(fs::is_fifo(path + ".bad-1"));
    EXPECT_TRUE(fs::is_regular_file(path));
}

TEST_F(StoreTest, SetAsideNeverReplacesAnEarlierOne) {
    writeFile(path + ".bad-1", "first");
    writeFile(path + ".bad-2", "second");
    // Not an integer, so this file must be set aside. The numbers 1 and 2 are taken, which leaves
    // 3 as the first free one.
    writeFile(path, "<map><int name=\"a\" value=\"x\" /></map>");
    KeyValueStore store;
    store.open(path);
    EXPECT_EQ(readFile(path + ".bad-1"), "first");
    EXPECT_EQ(readFile(path + ".bad-2"), "second");
    EXPECT_EQ(readFile(path + ".bad-3"), "<map><int name=\"a\" value=\"x\" /></map>");
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(StoreTest, AFolderWhereTheFileShouldBeIsSetAside) {
    fs::create_directory(path);
    // The file inside shows that the folder is moved along with what it holds.
    writeFile(fs::path(path) / "keep.txt", "mine");
    KeyValueStore store;
    store.open(path);
    auto logs = traced("log");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0], "log store: " + path + " is a folder, not a file; set aside as " + path +
                           ".bad-1, the store starts empty");
    EXPECT_EQ(readFile(fs::path(path + ".bad-1") / "keep.txt"), "mine");

    store.setIntegerForKey("yourSide", 0);
    ASSERT_TRUE(store.flush());
    EXPECT_TRUE(fs::is_regular_file(path));
    KeyValueStore again;
    again.open(path);
    // The default of -1 tells the stored 0 apart from a key that was lost.
    EXPECT_EQ(again.getIntegerForKey("yourSide", -1), 0);
}

TEST_F(StoreTest, AFolderThatCannotBeCreatedKeepsTheValuesUntilAFlushSucceeds) {
    // A plain file in the way makes the folder impossible to create, even for root.
    const fs::path blocker = dir / "blocker";
    const std::string target = (blocker / "data" / "profile.xml").string();
    writeFile(blocker, "in the way");
    KeyValueStore store;
    // Opening raises no complaint although the path cannot exist; the one line expected below
    // comes from the first failing flush.
    store.open(target);
    store.setStringForKey("name", "name");
    store.setIntegerForKey("indexSword", 4);
    EXPECT_FALSE(store.flush());
    store.setBoolForKey("soundOn", true);
    EXPECT_FALSE(store.flush());
    EXPECT_FALSE(store.flush());

    auto logs = traced("log");
    ASSERT_EQ(logs.size(), 1u) << "one line for the whole failing streak";
    EXPECT_EQ(logs[0], "log store: cannot write " + target + " (cannot create folder " +
                           (blocker / "data").string() +
                           ": Not a directory); the values are kept in memory until a later flush succeeds");
    // A flush is traced as an attempt, whatever its outcome, even though the failure itself is
    // logged just once.
    EXPECT_EQ(traced("store flush").size(), 3u);
    EXPECT_EQ(store.getIntegerForKey("indexSword"), 4);

    // With the plain file gone, the same store can create both folders and write the values it has
    // held since the first failure, including the one set between two failing flushes.
    fs::remove(blocker);
    ASSERT_TRUE(store.flush()) << "the folder and its parents are created";
    KeyValueStore again;
    again.open(target);
    EXPECT_EQ(again.getStringForKey("name"), "name");
    EXPECT_EQ(again.getIntegerForKey("indexSword"), 4);
    EXPECT_TRUE(again.getBoolForKey("soundOn"));

    // A new failing streak is reported again.
    fs::remove_all(blocker);
    writeFile(blocker, "in the way again");
    EXPECT_FALSE(store.flush());
    // One line for each streak: the success in between ended the first, so this failure counts as
    // new.
    EXPECT_EQ(traced("log").size(), 2u);
}

TEST_F(StoreTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    KeyValueStore store;
    store.open(path);
    store.setStringForKey("name", "old");
    ASSERT_TRUE(store.flush());
    const std::string before = readFile(path);

    // A file-size limit makes the write fail midway, as a full disk would, even for root.
    store.setStringForKey("name", std::string(64 * 1024, 'n'));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process. Ignored, it lets the write fail with the error
    // "File too large", which the store can handle and report.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be put back
    // without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool flushed = store.flush();
    // The limit holds for the whole process, including the output of gtest. It is lifted before
    // anything is checked, which is why the result of the flush is kept in a variable.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(flushed);
    EXPECT_EQ(readFile(path), before);
    // The old file stays whole because the new text goes to another file first, and that file has
    // been removed again after the failure.
    EXPECT_EQ(folderEntries(dir), std::vector<std::string>{"profile.xml"});
    auto logs = traced("log");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("File too large"), std::string::npos) << logs[0];

    // The long value stayed in memory through the failure, so the same store can write it once
    // there is room.
    ASSERT_TRUE(store.flush());
    KeyValueStore again;
    again.open(path);
    EXPECT_EQ(again.getStringForKey("name"), std::string(64 * 1024, 'n'));
}

TEST_F(StoreTest, TextRoundTripsWhateverItHolds) {
    // Some literals are split because a hex escape takes in every hex digit that follows: in
    // "\x07" "escape" the e would otherwise become part of the number.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"markup", "<Darth & \"Vader\"> it's </string>"},
        {"entities", "&amp; &lt; &#65; ]]> <![CDATA[x]]>"},
        {"utf8", "\xc3\xb1"
                 "and\xc3\xba \xe2\x80\x94 \xe5\x85\x89\xe5\x89\xa3 \xf0\x9f\x97\xa1"},
        {"spaces", "  leading and trailing  "},
        {"only spaces", "   "},
        {"lines", "one\ntwo\r\nthree\rfour\tfive"},
        {"control", "bell\x07"
                    "escape\x1b"},
        {"empty", ""},
        {"key with \"quotes\" & <angles>\tand\nbreaks", "value"},
    };
    KeyValueStore store;
    store.open(path);
    for (const auto& [key, value] : cases)
        store.setStringForKey(key.c_str(), value);
    // A plain copy of these texts would not survive. An XML parser turns a carriage return into a
    // line feed, and tabs and line feeds inside an attribute, where the keys are, into blanks,
    // unless they are written as character references.
    ASSERT_TRUE(store.flush());

    KeyValueStore again;
    again.open(path);
    for (const auto& [key, value] : cases) {
        // The unusual default makes a lost key differ from the case whose value is empty.
        EXPECT_EQ(again.getStringForKey(key.c_str(), "<missing>"), value) << key;
    }
    EXPECT_TRUE(traced("log").empty());
}

TEST_F(StoreTest, WhatAFailedFlushDidNotKeepIsKnownUntilAFlushKeepsIt) {
    writeFile(path, kHandWritten);
    KeyValueStore store;
    store.open(path);
    EXPECT_TRUE(store.unsavedKeys().empty()) << "as read";
    // Unsaved means different from what the file holds, not merely set again since the last flush.
    store.setIntegerForKey("indexSword", 3); // the value it holds already
    EXPECT_TRUE(store.unsavedKeys().empty());

    // A file-size limit fails the write, as a full disk would, even for root.
    store.setStringForKey("name", std::string(64 * 1024, 'n'));
    // A key the file does not have yet, beside one whose value changes. Both must be named after
    // the failure, while indexSword, set to the value it had, must not.
    store.setBoolForKey("duel", true);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool flushed = store.flush();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    ASSERT_FALSE(flushed);
    EXPECT_EQ(store.unsavedKeys(), (std::vector<std::string>{"name", "duel"}));
    EXPECT_NE(store.notKeptReason().find("File too large"), std::string::npos) << store.notKeptReason();

    ASSERT_TRUE(store.flush());
    EXPECT_TRUE(store.unsavedKeys().empty());
    // The successful flush clears the reason together with the list of keys.
    EXPECT_EQ(store.notKeptReason(), "");
}

TEST_F(StoreTest, KeptInMemoryItReadsTheFileAndNeverWritesIt) {
    writeFile(path, kHandWritten);
    KeyValueStore store;
    store.open(path);
    // Called after the file has been read, so the stored values remain readable. From here on
    // flush returns false and leaves the file alone.
    store.keepInMemory("the folder is read-only");
    EXPECT_EQ(store.getIntegerForKey("indexSword"), 3);
    store.setIntegerForKey("indexSword", 4);
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(store.getIntegerForKey("indexSword"), 4) << "held for the run";
    EXPECT_EQ(readFile(path), kHandWritten);
    EXPECT_EQ(store.unsavedKeys(), std::vector<std::string>{"indexSword"});
    EXPECT_EQ(store.notKeptReason(), "the folder is read-only");
    EXPECT_TRUE(traced("log").empty()) << "whoever chose it says it, once";

    // Opening ends the memory-only mode and clears its reason, so the flush below reaches the
    // file.
    store.open(path); // a new start writes again
    EXPECT_EQ(store.notKeptReason(), "");
    store.setIntegerForKey("indexSword", 4);
    EXPECT_TRUE(store.flush());
}

/// The pid of a process that has just ended.
pid_t deadPid() {
    // Waiting for the child also reaps it, so its number no longer belongs to a process. A made-up
    // number might belong to one that is running.
    testsupport::ChildProcess child([] { return 0; }, false);
    child.finish(30, "a child that only exits");
    return child.pid();
}

TEST_F(StoreTest, OnlyTemporaryFilesWhoseWriterIsGoneAreRemovedAtOpen) {
    writeFile(path, kHandWritten);
    // The name of a temporary file carries the pid of its writer, then a random part. Opening the
    // store uses the pid to tell a leftover from a file that is still being written.
    const std::string dead = std::to_string(deadPid());
    const std::string alive = std::to_string(getpid());
    const std::string half = "<map><string name=\"name\">half";
    writeFile(dir / ("profile.xml.tmp-" + dead + "-a1B2c3"), half);  // its writer was killed
    writeFile(dir / ("profile.xml.tmp-" + alive + "-d4E5f6"), half); // its writer is running
    // A lock held means a writer at work, whatever the name says (another pid namespace, say).
    writeFile(dir / ("profile.xml.tmp-" + dead + "-g7H8i9"), half);
    // The lock belongs to this descriptor, not to the process. When the store opens the file by
    // itself, it therefore meets the lock as if another process held it.
    const int held = open((dir / ("profile.xml.tmp-" + dead + "-g7H8i9")).c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    // Without a pid: from an earlier version, removed once it has been left alone for a while.
    writeFile(dir / "profile.xml.tmp-j1K2l3", half);
    // Two minutes old, against the file of the same form written just after it. The age is the
    // sole difference between them, and only the older one may be removed.
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
    fs::last_write_time(dir / "profile.xml.tmp-j1K2l3", old);
    writeFile(dir / "profile.xml.tmp-m4N5o6", half);
    // Not ours.
    writeFile(dir / "profile.xml.tmp-notes.txt", "someone's file");
    writeFile(dir / ("other.xml.tmp-" + dead + "-a1B2c3"), "another store's");
    // Named like a leftover of a dead writer, but it is a folder and not a file, so it must stay.
    fs::create_directory(dir / ("profile.xml.tmp-" + dead + "-p7Q8r9"));

    KeyValueStore store;
    store.open(path);
    // The lock is kept until the store has been opened; closing the descriptor lets go of it.
    close(held);
    EXPECT_EQ(store.getStringForKey("name"), "name");
    // Two names from above are absent: the unlocked file of the dead writer and the old one
    // without a pid.
    std::vector<std::string> kept = {"other.xml.tmp-" + dead + "-a1B2c3",
                                     "profile.xml",
                                     "profile.xml.tmp-" + alive + "-d4E5f6",
                                     "profile.xml.tmp-" + dead + "-g7H8i9",
                                     "profile.xml.tmp-" + dead + "-p7Q8r9",
                                     "profile.xml.tmp-m4N5o6",
                                     "profile.xml.tmp-notes.txt"};
    // The pids differ from run to run, and with them the order of the names.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(folderEntries(dir), kept);
}

TEST_F(StoreTest, OpeningBesideALiveWriterNeverTakesItsTemporaryFile) {
    // A second process flushes over and over while this one opens the store again and again, as an
    // app starting on the same data folder does: every flush of the writer must land.
    constexpr int kFlushes = 300;
    // The lambda runs in a second process and what it returns becomes that process's exit status.
    // Switching the trace off there does not touch the trace of this one.
    testsupport::ChildProcess writer([&] {
        engine::Trace::setEnabled(false);
        KeyValueStore store;
        store.open(path);
        int failed = 0;
        for (int i = 1; i <= kFlushes; ++i) {
            store.setStringForKey("blade", std::string(16 * 1024, char('A' + i % 26)));
            store.setIntegerForKey("generation", i);
            if (!store.flush()) ++failed;
        }
        // An exit status has eight bits, so the count is capped at 100. The offset of 10 keeps it
        // apart from small codes with other meanings: 3 failed flushes end as 13, and 10 is taken
        // off again in the message below.
        return failed == 0 ? 0 : 10 + std::min(failed, 100);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int opens = 0;
    // Each opening looks for leftover temporary files while the writer may be in the middle of
    // one. The deadline keeps a writer that hangs from holding up the test run.
    for (; !writer.ended() && std::chrono::steady_clock::now() < deadline; ++opens) {
        KeyValueStore store;
        store.open(path);
    }
    const int status = writer.finish(0, "the writer").status;
    EXPECT_EQ(status, 0) << "flushes of the writer failed: " << status - 10;
    EXPECT_TRUE(traced("log").empty()) << traced("log").front();
    KeyValueStore store;
    store.open(path);
    // The last generation can be in the file only if the writer's final flush landed.
    EXPECT_EQ(store.getIntegerForKey("generation"), kFlushes) << "after " << opens << " opens";
    EXPECT_EQ(folderEntries(dir), std::vector<std::string>{"profile.xml"});
}

TEST_F(StoreTest, OpensLazilyInTheDataFolderAndResetForgetsEverything) {
    auto* files = engine::FileUtils::getInstance();
    // Neither of the two folders exists yet; the flush below has to create them.
    files->setWritablePath((dir / "deep" / "glowpike").string());
    KeyValueStore store;
    store.setIntegerForKey("indexSword", 2); // first use opens <data folder>/profile.xml
    EXPECT_EQ(store.getFilePath(), (dir / "deep" / "glowpike").string() + "/profile.xml");
    ASSERT_TRUE(store.flush());
    EXPECT_TRUE(fs::is_regular_file(dir / "deep" / "glowpike" / "profile.xml"));

    // Forgets the path as well as the values, so the next use asks for the data folder again and
    // finds the one set below.
    store.reset();
    EXPECT_EQ(store.getFilePath(), "");
    files->setWritablePath(dir.string());
    EXPECT_EQ(store.getIntegerForKey("indexSword", -1), -1) << "a new folder, nothing stored there";
    EXPECT_EQ(store.getFilePath(), dir.string() + "/profile.xml");
    // The file utilities are shared by the whole process. Without this, later tests would be sent
    // to a folder that has been removed.
    files->reset();
}

TEST_F(StoreTest, RoundTripAcrossProcesses) {
    // This process writes at the default place under XDG_DATA_HOME; a second process reads it there
    // lazily, stores new values and flushes; this one reads them back.
    const std::string xdg = (dir / "xdg").string();
    // Must be the place the child works out by itself from XDG_DATA_HOME. The path it prints is
    // compared with this one.
    const std::string target = xdg + "/glowpike/profile.xml";
    {
        KeyValueStore store;
        store.open(target);
        store.setStringForKey("name", "name");
        store.setIntegerForKey("indexSword", 3);
        store.setBoolForKey("soundOn", true);
        store.setIntegerForKey("yourSide", -1);
        // The values must be on disk before the child starts, and the store is gone by then, so
        // nothing can pass between the two processes except through the file.
        ASSERT_TRUE(store.flush());
    }

    // Starts this same test binary again. The variable makes it act as the child before main, and
    // both variables are given to the child alone.
    testsupport::ChildProcess child({"/proc/self/exe"},
                                    {std::string(kChildEnv) + "=1", "XDG_DATA_HOME=" + xdg});
    const auto ended = child.finish(60, "the reading child");
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(ended.out, target + "|name|3|true|-1\n");

    KeyValueStore store;
    store.open(target);
    EXPECT_EQ(store.getStringForKey("name"), "from the child");
    // The child did not set this key or soundOn, so they show that its flush wrote back what it
    // had loaded beside what it changed.
    EXPECT_EQ(store.getIntegerForKey("indexSword"), 3);
    EXPECT_TRUE(store.getBoolForKey("soundOn"));
    EXPECT_EQ(store.getIntegerForKey("yourSide"), 1);
}

/// A child that flushes two large values in turn, forever, until it is killed.
int flushAlternately(const std::string& path, std::size_t size) {
    engine::Trace::setEnabled(false);
    KeyValueStore store;
    store.open(path);
    const std::string values[2] = {std::string(size, 'A'), std::string(size, 'B')};
    // Continues from the generation found in the file, so the number keeps rising from one killed
    // child to the next. The upper bound only keeps the loop finite.
    for (int generation = store.getIntegerForKey("generation") + 1; generation < 1000000; ++generation) {
        // Odd generations store B and even ones A. The letter can thus be worked out from the
        // number, and a file that mixes two flushes would give itself away.
        store.setStringForKey("blade", values[generation % 2]);
        store.setIntegerForKey("generation", generation);
        store.flush();
    }
    return 0;
}

TEST_F(StoreTest, AKillAtAnyInstantOfAFlushLeavesAWholeFile) {
    constexpr int kKills = 200;
    constexpr std::size_t kSize = 64 * 1024;
    using Clock = std::chrono::steady_clock;

    // The first file, and how long a flush of it takes here: kills are spread over a few flushes.
    std::vector<Clock::duration> took;
    {
        KeyValueStore store;
        store.open(path);
        store.setStringForKey("blade", std::string(kSize, 'A'));
        // Generation 0 goes with the letter A, which follows the parity rule of the children and
        // makes the first check hold even if a kill comes before their first flush.
        store.setIntegerForKey("generation", 0);
        for (int i = 0; i < 5; ++i) {
            auto start = Clock::now();
            ASSERT_TRUE(store.flush());
            took.push_back(Clock::now() - start);
        }
    }
    std::sort(took.begin(), took.end());
    // The middle one of five sorted times, so a single slow or fast flush does not set the scale.
    const auto flushMicros = std::chrono::duration_cast<std::chrono::microseconds>(took[2]).count();
    // The fixed seed repeats the same random sequence in each run; where a kill lands still
    // depends on the machine.
    std::mt19937 random(20240611);
    // From no wait at all to three flushes and one millisecond: for a flush of 2000 microseconds
    // that is up to 7000. The extra millisecond gives the child time to start when flushes are
    // very short.
    std::uniform_int_distribution<long> delayMicros(0, 3 * flushMicros + 1000);

    const auto deadline = Clock::now() + std::chrono::seconds(20);
    int kills = 0, sawOld = 0, sawNew = 0, lastGeneration = 0;
    for (; kills < kKills && Clock::now() < deadline; ++kills) {
        {
            // Forked anew for each kill, with the child working on the file the one before it left
            // behind.
            testsupport::ChildProcess child([&] { return flushAlternately(path, kSize); }, false);
            std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
            child.signal(SIGKILL);
            // Waits until the child is really gone, so the opening below can treat its temporary
            // file as a leftover.
            child.finish(30, "the flushing child");
        }

        KeyValueStore store;
        store.open(path);
        // A torn file would be set aside with a log line, so a silent opening already means that
        // the file was whole XML.
        ASSERT_TRUE(traced("log").empty()) << "kill " << kills << ": " << traced("log").front();
        const int generation = store.getIntegerForKey("generation", -1);
        const std::string blade = store.getStringForKey("blade");
        // Checks the length and every byte of the value, and that it belongs to the generation
        // stored with it.
        ASSERT_EQ(blade, std::string(kSize, generation % 2 ? 'B' : 'A'))
            << "kill " << kills << ": generation " << generation << " holds " << blade.size() << " bytes";
        // A flush that once reached the file may not be undone by a later kill.
        ASSERT_GE(generation, lastGeneration) << "kill " << kills;
        (generation == lastGeneration ? sawOld : sawNew)++;
        lastGeneration = generation;
    }
    // The time bound may end the loop early on a slow machine; fewer than 50 kills would say too
    // little about the moments in between.
    EXPECT_GE(kills, 50) << "too few kills before the time bound";
    // Both outcomes must have come up. If one of them did not, the kills were all too early or all
    // too late to test the moment at which the file is replaced.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
    // The last open cleaned whatever temporary file the last kill left.
    EXPECT_EQ(folderEntries(dir), std::vector<std::string>{"profile.xml"});
    std::printf("%d kills (flush %ld us): %d found the old file, %d a new one\n", kills, long(flushMicros),
                sawOld, sawNew);
}

} // namespace
