/*
 * Launches the whole app for a test and searches the running scene's direct children for the
 * SceneMain layer; a return visit writes its profile first, so that the launch finds it.
 */
#include "MainSceneSupport.h"

#include "data/DataProfile.h"
#include "play/SceneMain.h"

#include <engine/scene/Director.h>
#include <engine/scene/SpriteFrameCache.h>

namespace testsupport {

void MainSceneFixture::launchMainScene() {
    launchApp();
    scene = runningMainScene();
    ASSERT_NE(scene, nullptr);
    profile = DataProfile::Instance();
}

void MainSceneFixture::launchReturnVisit(int side, int index) {
    writeProfile(returnVisitProfile(side, index));
    // A fatal failure leaves only the function it occurs in, so this check is needed to stop here
    // too, before the wait.
    ASSERT_NO_FATAL_FAILURE(launchMainScene());
    wait(0.25);
}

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
