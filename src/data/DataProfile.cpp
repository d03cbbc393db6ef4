/*
 * Keeps the player's side, saber index and options in memory and mirrors them to the key-value
 * store, beside a saber catalogue built from the constant tables. The first Instance() call builds
 * the catalogue, then seeds the store or loads from it, taking a non-empty "name" key as the mark
 * of an earlier run. Setters change the field, then write and flush. Loading does not check the
 * side or index: getCurrentProduct corrects them on use, while storedSaberImageKey applies the
 * same fallbacks straight from the tables, without a profile and without writing.
 */
#include "data/DataProfile.h"

#include "app/Events.h"

#include <engine/core/KeyValueStore.h>
#include <engine/scene/Director.h>
#include <engine/scene/EventDispatcher.h>

namespace {

DataProfile* instance = nullptr;

struct CatalogueEntry {
    const char* name;
    const char* imageKey;
    int32_t colorIndex;
};

// A row's position is the saber index that gets stored, so moving rows or inserting one before the
// end makes an existing stored index name another saber. The two "qui gon" rows differ only in
// their image key.
constexpr CatalogueEntry kLightSide[] = {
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

constexpr CatalogueEntry kDarkSide[] = {
    {"kylo ren", "kylo_ren", 0},           {"darth maul", "darth_maul", 0},
    {"darth vader", "darth_vader", 0},     {"count dooku", "count_dooku", 0},
    {"darth nihilus", "darth_nihilus", 0}, {"darth gayder", "gay_vader", 3},
};

// Runs parallel to kColors: colour index 4, which mace windu has, picks "violet" here and {203, 5,
// 255} there, so both tables need the same length and order.
constexpr const char* kColorNames[] = {"red", "green", "blue", "gay", "violet"};

constexpr engine::Color3B kColors[] = {
    {223, 52, 106}, {113, 148, 176}, {113, 148, 176}, {223, 52, 106}, {203, 5, 255},
};

engine::KeyValueStore* store() {
    return engine::KeyValueStore::getInstance();
}

void post(const char* name) {
    engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(name);
}

} // namespace

DataProfile* DataProfile::Instance() {
    if (!instance) {
        // Stored before loading, so that anything initProfile reaches already sees the one profile.
        instance = new DataProfile();
        instance->initProfile();
    }
    return instance;
}

void DataProfile::destroyInstanceForTests() {
    if (!instance) return;
    DataProfile* old = instance;
    // Cleared before the release, so the pointer never refers to a profile that is being
    // destroyed.
    instance = nullptr;
    old->release();
}

// The catalogue records are plain objects without a reference count, so they are deleted, not
// released.
DataProfile::~DataProfile() {
    for (DataProduct* product : lightProducts)
        delete product;
    for (DataProduct* product : darkProducts)
        delete product;
}

void DataProfile::initProfile() {
    inTransition = false;
    duelOn = false;

    for (const auto& entry : kLightSide)
        lightProducts.push_back(DataProduct::CreateProduct(entry.name, "", entry.imageKey, entry.colorIndex));
    for (const auto& entry : kDarkSide)
        darkProducts.push_back(DataProduct::CreateProduct(entry.name, "", entry.imageKey, entry.colorIndex));
    for (const char* colorName : kColorNames)
        colorNames.emplace_back(colorName);
    for (const auto& color : kColors)
        colors.push_back(color);

    swordOpened = false;

    auto* kv = store();
    if (kv->getStringForKey("name", "").empty()) {
        indexSword = 0;
        soundOn = true;
        vibrationOn = true;
        lightOn = true;
        side = -1;
        // Writing "name" makes the next start take the loading branch below instead of seeding
        // again.
        kv->setStringForKey("name", "name");
        kv->setIntegerForKey("indexSword", indexSword);
        kv->setBoolForKey("soundOn", soundOn);
        kv->setBoolForKey("vibrationOn", vibrationOn);
        kv->setBoolForKey("lightOn", lightOn);
        kv->setIntegerForKey("yourSide", side);
        kv->flush();
        return;
    }
    // The fallbacks differ from the seeded defaults: if "name" is stored but an option is missing,
    // the option loads as off, and a missing side loads as 0 (light), not as -1.
    indexSword = kv->getIntegerForKey("indexSword", 0);
    soundOn = kv->getBoolForKey("soundOn", false);
    vibrationOn = kv->getBoolForKey("vibrationOn", false);
    lightOn = kv->getBoolForKey("lightOn", false);
    side = kv->getIntegerForKey("yourSide", 0);
}

std::string DataProfile::storedSaberImageKey() {
    auto* kv = store();
    if (kv->getStringForKey("name", "").empty()) return {};
    const int storedSide = kv->getIntegerForKey("yourSide", 0);
    if (storedSide == -1) return {};
    // As getCurrentProduct: an index out of range shows the side's first saber, an unknown side
    // the first light one.
    const auto index = static_cast<uint32_t>(kv->getIntegerForKey("indexSword", 0));
    // Stored index 8 gives yoda on the light side, which has nine sabers, but is past the six dark
    // ones and gives kylo_ren there. A stored -1 turns into 4294967295 and falls back to the first
    // saber as well.
    if (storedSide == 1) return kDarkSide[index < std::size(kDarkSide) ? index : 0].imageKey;
    return kLightSide[storedSide == 0 && index < std::size(kLightSide) ? index : 0].imageKey;
}

void DataProfile::setSide(int value) {
    side = value;
    store()->setIntegerForKey("yourSide", side);
    store()->flush();
}

void DataProfile::setSound(bool on) {
    soundOn = on;
    store()->setBoolForKey("soundOn", soundOn);
    store()->flush();
}

void DataProfile::setVibration(bool on) {
    vibrationOn = on;
    store()->setBoolForKey("vibrationOn", vibrationOn);
    store()->flush();
}

void DataProfile::setLight(bool on) {
    lightOn = on;
    store()->setBoolForKey("lightOn", lightOn);
    store()->flush();
}

void DataProfile::setIndexSword(int value) {
    setSide(side);
    indexSword = value;
    store()->setIntegerForKey("indexSword", indexSword);
    store()->flush();
}

DataProduct* DataProfile::getCurrentProduct() {
    // The index is compared unsigned, so a negative stored index counts as past the end.
    const auto index = static_cast<uint32_t>(indexSword);
    if (side == 0) {
        if (index < lightProducts.size()) return lightProducts[index];
        setIndexSword(0);
        return lightProducts[0];
    }
    if (side == 1) {
        if (index < darkProducts.size()) return darkProducts[index];
        // Index 7 fits the light side but not the six dark sabers: it becomes 0, in the store too,
        // and kylo ren is returned.
        setIndexSword(0);
        return darkProducts[0];
    }
    // Side -1 ends here as well, so asking for the current saber before a side is chosen stores
    // the light side. A caller that must know whether a choice was made has to read side first.
    setSide(0);
    setIndexSword(0);
    return lightProducts[0];
}

void DataProfile::callBackTurnOff() {
    post(events::kCallBackTurnOff);
}

void DataProfile::callBackActive() {
    post(events::kCallBackActive);
}
