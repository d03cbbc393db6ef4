#pragma once

#include "data/DataProduct.h"

#include <engine/core/Types.h>
#include <engine/scene/Node.h>

#include <cstdint>
#include <string>
#include <vector>

/// The one profile: the stored side, saber index and options, the runtime flags the scenes share,
/// and the saber catalogue. Every setter writes through to the key-value store and flushes it.
/// It is a node only to reach the event dispatcher; it is never added to a scene.
///
///     auto* profile = DataProfile::Instance();
///     profile->setIndexSword(3);          // writes "yourSide", then "indexSword"
///     profile->getCurrentProduct()->name;
class DataProfile : public engine::Node {
public:
    static DataProfile* Instance();
    /// The picture key of the saber a stored profile shows first, read without changing the store;
    /// empty when the profile still has the quiz ahead.
    static std::string storedSaberImageKey();
    ~DataProfile() override;

    /// Builds the catalogue and loads or seeds the stored values; run once by Instance().
    void initProfile();

    void setSide(int value);
    void setSound(bool on);
    void setVibration(bool on);
    void setLight(bool on);
    /// Writes the side again first, then the index.
    void setIndexSword(int value);

    /// The current saber, never null; repairs and stores a side or index that names none.
    DataProduct* getCurrentProduct();

    /// Post "CallBack-TurnOff" and "CallBack-Active".
    void callBackTurnOff();
    void callBackActive();

    /// Drops the singleton so the next Instance() builds and loads a new one (tests only; the app
    /// keeps one profile for the whole process).
    static void destroyInstanceForTests();

    int32_t indexSword = 0;
    bool soundOn = false;
    bool vibrationOn = false;
    bool lightOn = false;
    /// The blade is lit.
    bool swordOpened = false;
    /// A saber or power change is running; the main scene ignores its controls meanwhile.
    bool inTransition = false;
    bool duelOn = false;
    /// 0 light, 1 dark, -1 not chosen yet.
    int32_t side = -1;

    std::vector<DataProduct*> lightProducts;
    std::vector<DataProduct*> darkProducts;
    std::vector<engine::Color3B> colors;
    std::vector<std::string> colorNames;

private:
    DataProfile() = default;
};
