#include "PanelSupport.h"

#include "device/DeviceCallLog.h"

#include <engine/Director.h>
#include <engine/FileUtils.h>
#include <engine/GLView.h>
#include <engine/Sprite.h>
#include <engine/SpriteFrameCache.h>

namespace testsupport {

void PanelTest::SetUp() {
    EngineTest::SetUp();
    deviceCalls.clear();
    DeviceCallLog::setObserver([this](const std::string& call) { deviceCalls.push_back(call); });
}

void PanelTest::TearDown() {
    DeviceCallLog::setObserver(nullptr);
    scene = nullptr;
    EngineTest::TearDown();
}

void PanelTest::startCanvas(int pixelsWide, int pixelsHigh) {
    setScreen(pixelsWide, pixelsHigh);
    auto* director = engine::Director::getInstance();
    director->getOpenGLView()->setDesignResolutionSize(320.f, 480.f, engine::ResolutionPolicy::FixedHeight);
    director->setContentScaleFactor(1920.f / 480.f);
    director->setAnimationInterval(1.f / 60.f);
    auto* files = engine::FileUtils::getInstance();
    files->addSearchPath("res");
    files->addSearchPath("res/png");
    files->addSearchPath("res/audio");
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("textures.plist", "textures.png");
    scene = engine::Scene::create();
    director->runWithScene(scene);
}

engine::SpriteFrame* PanelTest::frame(const std::string& name) {
    engine::SpriteFrame* found = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    EXPECT_NE(found, nullptr) << "the sprite sheet has no frame " << name;
    return found;
}

bool PanelTest::shows(const engine::Sprite* sprite, const std::string& name) {
    engine::SpriteFrame* expected = frame(name);
    return expected && sprite && sprite->getSpriteFrame() == expected;
}

} // namespace testsupport
