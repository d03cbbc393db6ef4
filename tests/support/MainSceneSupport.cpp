#include "MainSceneSupport.h"

#include "device/DeviceCallLog.h"
#include "play/SceneMain.h"

#include <engine/Director.h>
#include <engine/FileUtils.h>
#include <engine/SpriteFrameCache.h>

namespace testsupport {

SceneMain* runningMainScene() {
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (!scene) return nullptr;
    for (engine::Node* child : scene->getChildren())
        if (auto* layer = dynamic_cast<SceneMain*>(child)) return layer;
    return nullptr;
}

bool showsFrame(const engine::Sprite* sprite, const std::string& frameName) {
    if (!sprite) return false;
    engine::SpriteFrame* frame = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    return frame && sprite->getSpriteFrame() == frame;
}

void loadAppSpriteSheet() {
    auto* files = engine::FileUtils::getInstance();
    files->addSearchPath("res");
    files->addSearchPath("res/png");
    files->addSearchPath("res/audio");
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("textures.plist", "textures.png");
}

DeviceCalls::DeviceCalls() {
    DeviceCallLog::setObserver([this](const std::string& call) { calls_.push_back(call); });
}

DeviceCalls::~DeviceCalls() {
    DeviceCallLog::setObserver(nullptr);
}

} // namespace testsupport
