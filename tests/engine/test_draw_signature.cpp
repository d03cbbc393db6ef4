// The drawing signature: a window skips presenting a frame whose signature has not changed, so it
// must change exactly when something on screen does.

#include "RenderTestKit.h"
#include "TestEngine.h"

#include <engine/core/FileUtils.h>
#include <engine/core/GLView.h>
#include <engine/platform/DrawSignature.h>
#include <engine/scene/Director.h>
#include <engine/scene/Node.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/SpriteFrame.h>

#include <filesystem>
#include <functional>
#include <iterator>

using namespace engine;
using namespace rendertest;

namespace {

class DrawSignatureTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        folder = dataDir + "/art";
        std::filesystem::create_directories(folder);
        FileUtils::getInstance()->addSearchPath(folder);
        scene = Scene::create();
    }

    /// A w x h screen showing a w x h canvas, with art made for `artScale` pixels per unit.
    void screen(int w, int h, float artScale) {
        setScreen(w, h);
        Director::getInstance()->getOpenGLView()->setDesignResolutionSize(float(w), float(h),
                                                                          ResolutionPolicy::FixedHeight);
        Director::getInstance()->setContentScaleFactor(artScale);
    }

    std::string art(const std::string& name, const Picture& p) {
        p.writePng(folder + "/" + name);
        return name;
    }

    Sprite* place(Sprite* s, float x, float y) {
        s->setAnchorPoint({0.f, 0.f});
        s->setPosition(x, y);
        scene->addChild(s);
        return s;
    }

    uint64_t signature() {
        DrawSignature sig(40, 40);
        scene->visit(sig, sig.canvasToPixels(Director::getInstance()->getOpenGLView()), 255);
        return sig.value();
    }

    std::string folder;
    Scene* scene = nullptr;
};

TEST_F(DrawSignatureTest, ChangesExactlyWhenWhatIsDrawnChanges) {
    screen(40, 40, 1.f);
    Sprite* a = place(Sprite::create(art("a.png", Picture(4, 4, kWhite))), 0.f, 0.f);
    Sprite* hidden = place(Sprite::create(art("b.png", Picture(4, 4, kRed))), 10.f, 0.f);
    hidden->setVisible(false);
    const uint64_t first = signature();
    EXPECT_EQ(signature(), first);

    // A hidden node fading (as the glow's flicker does while the saber is off) changes nothing.
    hidden->setOpacity(180);
    hidden->setPosition(12.f, 3.f);
    EXPECT_EQ(signature(), first);

    const std::function<void()> changes[] = {
        [&] { a->setOpacity(254); },
        [&] {
            a->setColor({255, 255, 254});
        },
        [&] { a->setPosition(0.f, 0.5f); },
        [&] { a->setScale(1.01f); },
        [&] { a->setRotation(1.f); },
        [&] { a->setSpriteFrame(SpriteFrame::createWithTexture(hidden->getSpriteFrame()->getTexture())); },
        [&] { hidden->setVisible(true); },
        [&] { place(Sprite::create("a.png"), 20.f, 20.f); },
    };
    uint64_t last = first;
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        changes[i]();
        const uint64_t now = signature();
        EXPECT_NE(now, last) << "change " << i;
        last = now;
    }
}

} // namespace
