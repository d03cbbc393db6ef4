// The profile: first-run seeding, later-run loading, write-through setters, the saber catalogue and
// the repairs getCurrentProduct makes.

#include "TestEngine.h"
#include "data/DataProfile.h"

#include <engine/core/KeyValueStore.h>
#include <engine/scene/Director.h>
#include <engine/scene/EventDispatcher.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Fixture for tests that need the profile singleton and the key-value store behind it. A test
// prepares the store first and calls DataProfile::Instance() afterwards, because the profile takes
// its values from the store when it is created. To see what was really persisted, a test calls
// restart() and checks the profile that it returns.
class ProfileTest : public testsupport::EngineTest {
protected:
    /// What a new process sees: the store reloaded from its file, a fresh profile.
    DataProfile* restart() {
        // The order matters. The old profile goes first, then the store forgets what it holds and
        // reads its file again, and only then is a new profile created, so a value that was set
        // but never flushed cannot show up in it. Pointers taken from Instance() before this call
        // refer to the destroyed profile and must not be used afterwards.
        DataProfile::destroyInstanceForTests();
        auto* store = engine::KeyValueStore::getInstance();
        store->reset();
        store->open(dataDir + "/profile.xml");
        return DataProfile::Instance();
    }
};

TEST_F(ProfileTest, FirstRunSeedsTheDefaultsInOrderWithOneFlush) {
    DataProfile* profile = DataProfile::Instance();

    // Comparing the whole filtered trace checks three things at once: the six keys, their order,
    // and that a single flush at the end covers them all. The side is seeded as -1, not chosen
    // yet, while a later run that lacks the key loads 0.
    EXPECT_EQ(trace.untimed("store"), (Lines{
                                          "store set name string name",
                                          "store set indexSword int 0",
                                          "store set soundOn bool true",
                                          "store set vibrationOn bool true",
                                          "store set lightOn bool true",
                                          "store set yourSide int -1",
                                          "store flush",
                                      }));
    EXPECT_EQ(profile->indexSword, 0);
    EXPECT_TRUE(profile->soundOn);
    EXPECT_TRUE(profile->vibrationOn);
    EXPECT_TRUE(profile->lightOn);
    EXPECT_EQ(profile->side, -1);
    EXPECT_FALSE(profile->swordOpened);
    EXPECT_FALSE(profile->inTransition);
    EXPECT_FALSE(profile->duelOn);

    // The flush reached the file: a new process takes the later-run path and writes nothing.
    trace.clear();
    DataProfile* again = restart();
    EXPECT_TRUE(trace.untimed("store").empty());
    EXPECT_EQ(again->side, -1);
    EXPECT_TRUE(again->soundOn);
}

TEST_F(ProfileTest, InstanceReturnsTheSameProfileEveryTime) {
    DataProfile* first = DataProfile::Instance();
    trace.clear();
    EXPECT_EQ(DataProfile::Instance(), first);
    // The unfiltered trace is checked here, so a repeated call may not leave a line of any kind,
    // not just no store line.
    EXPECT_TRUE(trace.lines().empty());
}

// One stored profile and the field values it must load as. The body holds only the entries,
// without a surrounding document, and may leave out keys on purpose.
struct LoadCase {
    const char* label;
    const char* body;
    int indexSword;
    bool soundOn, vibrationOn, lightOn;
    int side;
};

// GoogleTest finds this overload through the namespace of its argument and prints the label when a
// case fails. Without it the struct would be shown as raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.label;
}

class ProfileLoadTest : public ProfileTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ProfileLoadTest, LaterRunsReadTheStoredValuesAndDefaultMissingKeys) {
    const LoadCase& c = GetParam();
    // The body has to be in place before the first Instance() call, since that call decides
    // between seeding and loading. Clearing the trace after it leaves only what the load itself
    // records.
    writeProfile(c.body);
    trace.clear();

    DataProfile* profile = DataProfile::Instance();

    EXPECT_TRUE(trace.untimed("store").empty()) << "a later run writes nothing";
    EXPECT_EQ(profile->indexSword, c.indexSword);
    EXPECT_EQ(profile->soundOn, c.soundOn);
    EXPECT_EQ(profile->vibrationOn, c.vibrationOn);
    EXPECT_EQ(profile->lightOn, c.lightOn);
    EXPECT_EQ(profile->side, c.side);
    EXPECT_FALSE(profile->swordOpened);
    EXPECT_FALSE(profile->inTransition);
    EXPECT_FALSE(profile->duelOn);
}

// A non-empty name, whatever its text, marks a later run. Missing keys then load as 0 or false and
// not as the first-run defaults, so NameOnly ends with side 0 and sound off where seeding would
// give -1 and on. Loading does not clamp either: index -4 and side 7 arrive unchanged, and the
// repair waits until getCurrentProduct is called.
INSTANTIATE_TEST_SUITE_P(Stores, ProfileLoadTest,
                         ::testing::Values(LoadCase{"Full",
                                                    R"(<string name="name">name</string>
                    <int name="indexSword" value="3" />
                    <boolean name="soundOn" value="true" />
                    <boolean name="vibrationOn" value="false" />
                    <boolean name="lightOn" value="true" />
                    <int name="yourSide" value="1" />)",
                                                    3, true, false, true, 1},
                                           LoadCase{"OtherNameText",
                                                    R"(<string name="name">Luke</string>
                    <int name="yourSide" value="0" />
                    <boolean name="soundOn" value="true" />)",
                                                    0, true, false, false, 0},
                                           LoadCase{"NameOnly", R"(<string name="name">name</string>)", 0,
                                                    false, false, false, 0},
                                           LoadCase{"OutOfRangeValuesKept",
                                                    R"(<string name="name">name</string>
                    <int name="indexSword" value="-4" />
                    <int name="yourSide" value="7" />)",
                                                    -4, false, false, false, 7}),
                         [](const auto& tested) { return std::string(tested.param.label); });

TEST_F(ProfileTest, AnEmptyNameCountsAsAFirstRun) {
    // The stored side 1 and index 4 are there to be overwritten. With an empty name they are
    // ignored, and the seeding puts -1 and 0 in their place.
    writeProfile(R"(<string name="name"></string>
                    <int name="yourSide" value="1" />
                    <int name="indexSword" value="4" />)");
    trace.clear();
    DataProfile* profile = DataProfile::Instance();
    EXPECT_EQ(profile->side, -1);
    EXPECT_EQ(profile->indexSword, 0);
    // Seven lines are the full first-run seeding: six keys set and one flush.
    EXPECT_EQ(trace.untimed("store").size(), 7u);
}

TEST_F(ProfileTest, RuntimeFlagsStartFalseWhateverTheLastRunLeft) {
    DataProfile* profile = DataProfile::Instance();
    profile->setSide(0);
    // These three flags are plain fields assigned directly, with no setter that writes them to the
    // store. The setSide call above does write and flush, so the restart has a changed file to
    // load and the flags must still come up false.
    profile->swordOpened = true;
    profile->inTransition = true;
    profile->duelOn = true;

    DataProfile* next = restart();
    EXPECT_FALSE(next->swordOpened);
    EXPECT_FALSE(next->inTransition);
    EXPECT_FALSE(next->duelOn);
}

TEST_F(ProfileTest, EachSetterWritesAndFlushesAndSurvivesARestart) {
    DataProfile* profile = DataProfile::Instance();
    // Instance() has just seeded the store, so its seven lines are dropped here to leave only what
    // the setters write.
    trace.clear();

    profile->setSide(1);
    profile->setSound(false);
    profile->setVibration(false);
    profile->setLight(false);
    // Each setter flushes on its own. Grouping the flushes would break this list, and a crash
    // between two setters could then lose the earlier choice.
    EXPECT_EQ(trace.untimed("store"), (Lines{
                                          "store set yourSide int 1",
                                          "store flush",
                                          "store set soundOn bool false",
                                          "store flush",
                                          "store set vibrationOn bool false",
                                          "store flush",
                                          "store set lightOn bool false",
                                          "store flush",
                                      }));
    EXPECT_EQ(profile->side, 1);
    EXPECT_FALSE(profile->soundOn);
    EXPECT_FALSE(profile->vibrationOn);
    EXPECT_FALSE(profile->lightOn);

    DataProfile* next = restart();
    EXPECT_EQ(next->side, 1);
    EXPECT_FALSE(next->soundOn);
    EXPECT_FALSE(next->vibrationOn);
    EXPECT_FALSE(next->lightOn);
}

TEST_F(ProfileTest, SetIndexSwordWritesTheSideFirstThenTheIndex) {
    DataProfile* profile = DataProfile::Instance();
    profile->setSide(1);
    trace.clear();

    profile->setIndexSword(3);

    // The side is stored again although it is already 1 and did not change. The repair cases of
    // getCurrentProduct expect the same pattern of four lines, so a change to this order shows up
    // there too.
    EXPECT_EQ(trace.untimed("store"), (Lines{
                                          "store set yourSide int 1",
                                          "store flush",
                                          "store set indexSword int 3",
                                          "store flush",
                                      }));
    EXPECT_EQ(profile->indexSword, 3);
    // This restart destroys the object that profile points to, which is why it comes after the
    // last use of that pointer.
    EXPECT_EQ(restart()->indexSword, 3);
}

TEST_F(ProfileTest, TheCatalogueHoldsTheTablesInOrder) {
    DataProfile* profile = DataProfile::Instance();
    struct Entry {
        const char* name;
        const char* imageKey;
        int colorIndex;
    };
    // The position in the list is what indexSword stores: side 0 with index 3 means luke
    // skywalker. Reordering or inserting entries would therefore change the saber that an existing
    // profile names.
    const std::vector<Entry> light = {
        {"anakin skywalker", "anakin_skywalker", 2},
        {"obi wan kenobi", "obi_wan_kenobi", 2},
        {"qui gon", "qui_gon_2", 1},
        {"luke skywalker", "luke_skywalker", 1},
        {"adi gallia", "adi_gallia", 2},
        {"kit fisto", "kit_fisto", 1},
        {"mace windu", "mace_windu", 4},
        {"qui gon", "qui_gon", 1},
        {"yoda", "yoda", 1},
    };
    const std::vector<Entry> dark = {
        {"kylo ren", "kylo_ren", 0},           {"darth maul", "darth_maul", 0},
        {"darth vader", "darth_vader", 0},     {"count dooku", "count_dooku", 0},
        {"darth nihilus", "darth_nihilus", 0}, {"darth gayder", "gay_vader", 3},
    };
    // The size check must be fatal, because the loop indexes actual by the length of expected. A
    // fatal assertion only leaves the lambda, so the second list is still compared when the first
    // has the wrong length.
    auto expectList = [](const std::vector<DataProduct*>& actual, const std::vector<Entry>& expected) {
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(actual[i]->name, expected[i].name);
            EXPECT_EQ(actual[i]->reserved, "");
            EXPECT_EQ(actual[i]->imageKey, expected[i].imageKey);
            EXPECT_EQ(actual[i]->colorIndex, expected[i].colorIndex);
        }
    };
    expectList(profile->lightProducts, light);
    expectList(profile->darkProducts, dark);
    // A name is not a unique key: entries 2 and 7 share it and differ in their image key. Code
    // that must tell them apart has to use the index or the image key.
    EXPECT_NE(profile->lightProducts[2], profile->lightProducts[7]) << "two separate \"qui gon\" records";

    // Both lists have five entries, and two pairs of colours are equal: entries 0 and 3, and
    // entries 1 and 2. A colour value alone therefore does not lead back to one name.
    EXPECT_EQ(profile->colorNames, (Lines{"red", "green", "blue", "gay", "violet"}));
    EXPECT_EQ(profile->colors,
              (std::vector<engine::Color3B>{
                  {223, 52, 106}, {113, 148, 176}, {113, 148, 176}, {223, 52, 106}, {203, 5, 255}}));
}

TEST_F(ProfileTest, CreateProductCopiesItsArguments) {
    std::string name = "test saber";
    DataProduct* product = DataProduct::CreateProduct(name, "x", "key", 4);
    // Changing the source string after creation shows that the product keeps its own copy and does
    // not refer to the caller's string.
    name = "changed";
    EXPECT_EQ(product->name, "test saber");
    EXPECT_EQ(product->reserved, "x");
    EXPECT_EQ(product->imageKey, "key");
    EXPECT_EQ(product->colorIndex, 4);
    // The product was made outside the profile's lists, so the test owns it and deletes it.
    delete product;
}

// A stored side and index, the saber they must give, the store lines the call may write, and the
// state left afterwards. An empty expectedStore means the pair was valid and nothing may be
// written.
struct CurrentCase {
    const char* label;
    int side, index;
    const char* expectedName;
    const char* expectedImageKey;
    Lines expectedStore;
    int sideAfter, indexAfter;
};

void PrintTo(const CurrentCase& c, std::ostream* os) {
    *os << c.label;
}

class CurrentProductTest : public ProfileTest, public ::testing::WithParamInterface<CurrentCase> {};

TEST_P(CurrentProductTest, ReturnsTheSaberAndRepairsWhatNamesNone) {
    const CurrentCase& c = GetParam();
    // The non-empty name makes the profile load these values. Without it the side and index under
    // test would be replaced by the first-run defaults.
    writeProfile("<string name=\"name\">name</string>\n<int name=\"yourSide\" value=\"" +
                 std::to_string(c.side) + "\" />\n<int name=\"indexSword\" value=\"" +
                 std::to_string(c.index) + "\" />\n");
    DataProfile* profile = DataProfile::Instance();
    trace.clear();

    DataProduct* product = profile->getCurrentProduct();

    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->name, c.expectedName);
    EXPECT_EQ(product->imageKey, c.expectedImageKey);
    EXPECT_EQ(trace.untimed("store"), c.expectedStore);
    EXPECT_EQ(profile->side, c.sideAfter);
    EXPECT_EQ(profile->indexSword, c.indexAfter);

    // A repaired profile is valid: asking again stores nothing, and the repair was persisted.
    trace.clear();
    // Comparing pointers shows that the second call returns the same catalogue record and not an
    // equal copy.
    EXPECT_EQ(profile->getCurrentProduct(), product);
    EXPECT_TRUE(trace.untimed("store").empty());
    DataProfile* next = restart();
    EXPECT_EQ(next->side, c.sideAfter);
    EXPECT_EQ(next->indexSword, c.indexAfter);
}

// Store lines expected when the side is valid but the index is not. They match what
// setIndexSword(0) writes: the unchanged side with its flush, then the index with its flush.
Lines indexRepair(int side) {
    return {"store set yourSide int " + std::to_string(side), "store flush", "store set indexSword int 0",
            "store flush"};
}

// The light list has nine entries and the dark list six, so 8 and 5 are the last valid indices and
// 9 and 6 the first invalid ones. An unknown side is stored as 0 and then written again along with
// the index, which gives two identical side writes. The index also returns to 0, so side -1 with
// index 4 gives anakin skywalker, although 4 would be valid in the light list.
INSTANTIATE_TEST_SUITE_P(
    Cases, CurrentProductTest,
    ::testing::Values(
        CurrentCase{"LightValid", 0, 3, "luke skywalker", "luke_skywalker", {}, 0, 3},
        CurrentCase{"LightQuiGon2", 0, 2, "qui gon", "qui_gon_2", {}, 0, 2},
        CurrentCase{"LightQuiGon7", 0, 7, "qui gon", "qui_gon", {}, 0, 7},
        CurrentCase{"LightLast", 0, 8, "yoda", "yoda", {}, 0, 8},
        CurrentCase{"LightPastEnd", 0, 9, "anakin skywalker", "anakin_skywalker", indexRepair(0), 0, 0},
        CurrentCase{"LightNegative", 0, -1, "anakin skywalker", "anakin_skywalker", indexRepair(0), 0, 0},
        CurrentCase{"DarkLast", 1, 5, "darth gayder", "gay_vader", {}, 1, 5},
        CurrentCase{"DarkPastEnd", 1, 6, "kylo ren", "kylo_ren", indexRepair(1), 1, 0},
        CurrentCase{"DarkNegative", 1, -7, "kylo ren", "kylo_ren", indexRepair(1), 1, 0},
        CurrentCase{"SideUnchosen",
                    -1,
                    4,
                    "anakin skywalker",
                    "anakin_skywalker",
                    {"store set yourSide int 0", "store flush", "store set yourSide int 0", "store flush",
                     "store set indexSword int 0", "store flush"},
                    0,
                    0},
        CurrentCase{"SideUnknown",
                    2,
                    0,
                    "anakin skywalker",
                    "anakin_skywalker",
                    {"store set yourSide int 0", "store flush", "store set yourSide int 0", "store flush",
                     "store set indexSword int 0", "store flush"},
                    0,
                    0}),
    [](const auto& tested) { return std::string(tested.param.label); });

TEST_F(ProfileTest, EventsArePostedSynchronouslyAndChangeNothingWhenNobodyListens) {
    DataProfile* profile = DataProfile::Instance();
    trace.clear();

    profile->callBackTurnOff();
    profile->callBackActive();
    // The trace is not filtered by category, so this also shows that posting touches neither the
    // store nor anything else that is traced.
    EXPECT_EQ(trace.untimed(), (Lines{"event CallBack-TurnOff", "event CallBack-Active"}));
    EXPECT_EQ(profile->side, -1);
    EXPECT_FALSE(profile->swordOpened);

    std::vector<std::string> heard;
    auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    dispatcher->addCustomEventListener("CallBack-TurnOff",
                                       [&](engine::EventCustom* e) { heard.push_back(e->getEventName()); });
    dispatcher->addCustomEventListener("CallBack-Active", [&](engine::EventCustom* e) {
        EXPECT_EQ(e->getUserData(), nullptr);
        heard.push_back(e->getEventName());
    });
    profile->callBackTurnOff();
    // The check sits between the two posts on purpose. If events were queued, the list would still
    // be empty here.
    EXPECT_EQ(heard, (Lines{"CallBack-TurnOff"})) << "heard before the call returns";
    profile->callBackActive();
    EXPECT_EQ(heard, (Lines{"CallBack-TurnOff", "CallBack-Active"}));
}

// A stored profile and the image key expected from it. An empty key means that there is no saber
// to show.
struct StoredSaberCase {
    const char* label;
    const char* body; // null: no stored profile at all
    const char* imageKey;
};

void PrintTo(const StoredSaberCase& c, std::ostream* os) {
    *os << c.label;
}

class StoredSaberTest : public ProfileTest, public ::testing::WithParamInterface<StoredSaberCase> {};

TEST_P(StoredSaberTest, NamesThePictureTheFirstSaberShowsAndWritesNothing) {
    const StoredSaberCase& c = GetParam();
    if (c.body) writeProfile(c.body);
    trace.clear();

    // This static call must come before Instance(), which would seed an empty store and leave
    // trace lines of its own.
    EXPECT_EQ(DataProfile::storedSaberImageKey(), c.imageKey);
    EXPECT_TRUE(trace.lines().empty()) << "read before the profile exists, it must leave no mark";
    // The same saber the profile itself goes on to show (the quiz shows none).
    DataProfile* profile = DataProfile::Instance();
    // An empty key is skipped because getCurrentProduct never answers with none: for side -1 it
    // repairs the profile and returns anakin skywalker, which would not match the empty key.
    if (*c.imageKey) {
        EXPECT_EQ(profile->getCurrentProduct()->imageKey, c.imageKey);
    }
}

// The expected keys follow the same repair rules as getCurrentProduct, but nothing is written.
// Dark index 6 is past the end and falls back to entry 0, kylo_ren. Side 7 falls back to light and
// also drops its index 2, so the key is anakin_skywalker and not qui_gon_2.
INSTANTIATE_TEST_SUITE_P(
    Profiles, StoredSaberTest,
    ::testing::Values(
        StoredSaberCase{"NoProfile", nullptr, ""},
        StoredSaberCase{"Quiz", R"(<string name="name">name</string><int name="yourSide" value="-1" />)", ""},
        StoredSaberCase{"DarkFirst",
                        R"(<string name="name">name</string><int name="yourSide" value="1" />
                           <int name="indexSword" value="0" />)",
                        "kylo_ren"},
        StoredSaberCase{"DarkLast",
                        R"(<string name="name">name</string><int name="yourSide" value="1" />
                           <int name="indexSword" value="5" />)",
                        "gay_vader"},
        StoredSaberCase{"DarkPastTheEnd",
                        R"(<string name="name">name</string><int name="yourSide" value="1" />
                           <int name="indexSword" value="6" />)",
                        "kylo_ren"},
        StoredSaberCase{"LightLast",
                        R"(<string name="name">name</string><int name="yourSide" value="0" />
                           <int name="indexSword" value="8" />)",
                        "yoda"},
        StoredSaberCase{"LightNegative",
                        R"(<string name="name">name</string><int name="yourSide" value="0" />
                           <int name="indexSword" value="-1" />)",
                        "anakin_skywalker"},
        StoredSaberCase{"UnknownSide",
                        R"(<string name="name">name</string><int name="yourSide" value="7" />
                           <int name="indexSword" value="2" />)",
                        "anakin_skywalker"}),
    [](const ::testing::TestParamInfo<StoredSaberCase>& param) { return std::string(param.param.label); });

} // namespace
