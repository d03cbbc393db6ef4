// Action timelines on the 1/60 s frame grid.
#include "TestEngine.h"

#include <engine/scene/Action.h>
#include <engine/scene/Director.h>
#include <engine/scene/Node.h>

#include <vector>

using namespace engine;

namespace {

class Actions : public testsupport::EngineTest {
protected:
    // The 1/60 s interval is what turns the durations below into frame counts, such as 0.2 s into
    // 12. The node goes under the running scene because actions wait while their node is outside
    // it.
    void SetUp() override {
        EngineTest::SetUp();
        Director::getInstance()->setAnimationInterval(1.0f / 60);
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        node = Node::create();
        scene->addChild(node);
    }
    // Tests compare this with absolute numbers, so the count has to start from zero in each test.
    uint64_t frame() const { return Director::getInstance()->getFrameCount(); }
    Scene* scene = nullptr;
    Node* node = nullptr;
};

TEST_F(Actions, DelayOfTwoTenthsCallsBackOnTheTwelfthFrame) {
    uint64_t calledAt = 0;
    node->runAction(
        Sequence::create({DelayTime::create(0.2f), CallFunc::create([&] { calledAt = frame(); })}));
    // One frame short of the delay, so a call that comes early fails here and a late one fails
    // after the next frame.
    frames(11);
    EXPECT_EQ(calledAt, 0u);
    frames(1);
    EXPECT_EQ(calledAt, 12u);
}

TEST_F(Actions, DelayStartedMidTimelineEndsAtStartPlusDuration) {
    frames(60); // t = 1.0
    // A time the clock cannot show, so a callback that never ran fails the check.
    double calledAt = -1;
    node->runAction(Sequence::create(
        {DelayTime::create(0.2f), CallFunc::create([&] { calledAt = Director::getInstance()->getTime(); })}));
    frames(12);
    // The tolerance absorbs rounding but is far below a frame's 0.0167 s, so being one frame off
    // still fails.
    EXPECT_NEAR(calledAt, 1.2, 1e-5);
}

TEST_F(Actions, SequenceChainsWithoutLosingAFrame) {
    std::vector<uint64_t> calls;
    auto mark = [&] { calls.push_back(frame()); };
    node->runAction(
        Sequence::create({DelayTime::create(0.5f), CallFunc::create(mark), FadeOut::create(0.2f),
                          CallFunc::create(mark), DelayTime::create(0.1f), CallFunc::create(mark)}));
    frames(60);
    // 0.5 s is 30 frames, then 0.2 s adds 12 and 0.1 s adds 6. The calls between take no frame of
    // their own.
    EXPECT_EQ(calls, (std::vector<uint64_t>{30, 42, 48}));
    EXPECT_EQ(node->getOpacity(), 0);
}

TEST_F(Actions, FadeInterpolatesAndLandsExactly) {
    node->setOpacity(0);
    node->runAction(FadeIn::create(0.2f));
    frames(6);
    // Halfway is 127.5, so rounding either way is accepted.
    EXPECT_NEAR(node->getOpacity(), 127, 1);
    frames(6);
    EXPECT_EQ(node->getOpacity(), 255);
    // A finished action leaves the node in the frame that completes it.
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(Actions, MoveAndScaleRunTogetherOnOneNode) {
    node->setPosition(0, -480);
    node->runAction(MoveTo::create(0.2f, {0, 0}));
    node->runAction(ScaleTo::create(0.1f, 1.12f));
    EXPECT_EQ(node->getNumberOfRunningActions(), 2u);
    // Six frames complete the scale but only half of the move, from -480 to -240, so the two must
    // keep separate clocks.
    frames(6);
    EXPECT_FLOAT_EQ(node->getScaleX(), 1.12f);
    EXPECT_FLOAT_EQ(node->getPositionY(), -240.f);
    frames(6);
    EXPECT_FLOAT_EQ(node->getPositionY(), 0.f);
}

TEST_F(Actions, RepeatForeverFlickersOnItsPeriod) {
    node->runAction(
        RepeatForever::create(Sequence::create({FadeTo::create(0.1f, 180), FadeTo::create(0.1f, 255)})));
    frames(6);
    EXPECT_EQ(node->getOpacity(), 180);
    frames(6);
    EXPECT_EQ(node->getOpacity(), 255);
    // These 3606 frames are 300 whole periods of 12 plus 6, which lands on the end of the first
    // fade again.
    frames(600 * 6 + 6); // ten minutes later the phase has not drifted
    EXPECT_EQ(node->getOpacity(), 180);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
}

TEST_F(Actions, ACallInARepeatRunsOnEveryRound) {
    std::vector<uint64_t> rounds;
    node->runAction(RepeatForever::create(
        Sequence::create({DelayTime::create(0.1f), CallFunc::create([&] { rounds.push_back(frame()); })})));
    frames(30);
    // Losing one frame per round would give 6, 13, 20 instead.
    EXPECT_EQ(rounds, (std::vector<uint64_t>{6, 12, 18, 24, 30}));
}

TEST_F(Actions, StopAllActionsIsImmediate) {
    bool called = false;
    node->runAction(Sequence::create({DelayTime::create(0.1f), CallFunc::create([&] { called = true; })}));
    // Halfway through the delay; the 20 frames after the stop run well past the moment the call
    // was due.
    frames(3);
    node->stopAllActions();
    frames(20);
    EXPECT_FALSE(called);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(Actions, ActionStartedInsideAFrameStepsFromTheNext) {
    uint64_t innerAt = 0;
    node->runAction(
        Sequence::create({DelayTime::create(0.1f), CallFunc::create([&] {
                              node->runAction(Sequence::create(
                                  {DelayTime::create(0.1f), CallFunc::create([&] { innerAt = frame(); })}));
                          })}));
    frames(20);
    // The outer call comes at frame 6 and the inner delay adds 6. Stepping the new action within
    // the frame that started it would give 11.
    EXPECT_EQ(innerAt, 12u);
}

TEST_F(Actions, CallbackThatRemovesItsOwnNodeIsSafe) {
    Node* child = Node::create();
    scene->addChild(child);
    bool after = false;
    child->runAction(Sequence::create({DelayTime::create(0.1f), CallFunc::create([&] {
                                           child->removeFromParent(); // stops this very sequence
                                           // Written after the removal to show that the running
                                           // callback and its captures outlive the stop. `child`
                                           // is not touched again, since removal may have freed
                                           // it.
                                           after = true;
                                       }),
                                       CallFunc::create([&] { ADD_FAILURE() << "ran after clean-up"; })}));
    frames(10);
    EXPECT_TRUE(after);
    // What remains is the fixture's own node.
    EXPECT_EQ(scene->getChildrenCount(), 1u);
}

TEST_F(Actions, ActionsOfANodeOutsideTheSceneWaitUntilItEnters) {
    Node* loose = Node::create();
    // Keeps the node alive while it has no parent; the release at the end balances it.
    loose->retain();
    loose->setOpacity(0);
    loose->runAction(FadeIn::create(0.1f));
    // Longer than the whole fade, which would be over by now had it been advancing.
    frames(10);
    EXPECT_EQ(loose->getOpacity(), 0);
    scene->addChild(loose);
    // The full six frames are still needed, because the time spent outside did not count.
    frames(6);
    EXPECT_EQ(loose->getOpacity(), 255);
    loose->release();
}

TEST_F(Actions, StoppedLoopDoesNotRunWhileAnimationIsStopped) {
    int calls = 0;
    node->runAction(Sequence::create({DelayTime::create(0.05f), CallFunc::create([&] { ++calls; })}));
    Director::getInstance()->stopAnimation();
    // The delay is 3 frames, so ten running frames would have made the call. The clock must stay
    // at exactly zero too.
    frames(10);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Director::getInstance()->getTime(), 0.0);
    Director::getInstance()->startAnimation();
    // The whole delay is still to run after the restart.
    frames(3);
    EXPECT_EQ(calls, 1);
}

} // namespace
