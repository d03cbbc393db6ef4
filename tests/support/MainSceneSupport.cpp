#include "MainSceneSupport.h"

#include "play/SceneMain.h"

#include <engine/Director.h>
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

} // namespace testsupport
