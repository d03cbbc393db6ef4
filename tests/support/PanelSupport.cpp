/*
 * Gives a panel test an empty running scene on the app's canvas and compares sprites with the
 * sheet's frames by pointer.
 */
#include "PanelSupport.h"

#include <engine/scene/Director.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/SpriteFrameCache.h>

namespace testsupport {

void PanelTest::TearDown() {
    scene = nullptr;
    EngineTest::TearDown();
}

void PanelTest::startCanvas(int pixelsWide, int pixelsHigh) {
    setUpAppCanvas(pixelsWide, pixelsHigh);
    scene = engine::Scene::create();
    engine::Director::getInstance()->runWithScene(scene);
}

engine::SpriteFrame* PanelTest::frame(const std::string& name) {
    engine::SpriteFrame* found = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    EXPECT_NE(found, nullptr) << "the sprite sheet has no frame " << name;
    return found;
}

bool PanelTest::shows(const engine::Sprite* sprite, const std::string& name) {
    engine::SpriteFrame* expected = frame(name);
    // An unknown name has already failed the test in frame(); the null check keeps a sprite
    // without a frame from matching it.
    return expected && sprite && sprite->getSpriteFrame() == expected;
}

} // namespace testsupport
