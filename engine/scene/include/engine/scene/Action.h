#pragma once

#include "engine/core/Ref.h"
#include "engine/core/Types.h"

#include <functional>
#include <initializer_list>
#include <vector>

namespace engine {

class Node;

/// A timed change of a node, stepped once per frame by the director. The small family of concrete
/// actions lives beside the base classes: each is a few lines and they are always used together.
///
///     node->runAction(Sequence::create({DelayTime::create(0.5f), CallFunc::create([] { ... })}));
class Action : public Ref {
public:
    /// Begins a run on `target`. An action may run many times (a repeat or a sequence restarts it),
    /// so every override puts all of its per-run state back to the start here.
    virtual void startWithTarget(Node* target) { target_ = target; }
    /// Advances by dt seconds of the virtual clock.
    virtual void step(float dt) = 0;
    virtual bool isDone() const = 0;
    virtual void stop() { target_ = nullptr; }
    /// An independent copy, not started.
    virtual Action* clone() const = 0;
    Node* getTarget() const { return target_; }

protected:
    Node* target_ = nullptr;
};

/// An action with a duration; a zero duration completes at its first step.
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return duration_; }

protected:
    float duration_ = 0.f;
};

/// Interpolates from its start to its end over its duration. Time is accumulated in double
/// precision and a step within a microsecond of the end counts as the end, so a 0.2 s action on a
/// 1/60 s frame grid completes on its twelfth frame.
class ActionInterval : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    double getElapsed() const { return elapsed_; }
    /// t runs from 0 to 1.
    virtual void update(float t) = 0;
    /// Brings the action to its end at once (used by sequences).
    void finish();

protected:
    void initWithDuration(float d) { duration_ = d; }
    double elapsed_ = 0.0;
    bool done_ = false;
};

class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    FadeTo* clone() const override;

protected:
    uint8_t from_ = 255;
    uint8_t to_ = 255;
};

/// Fades to full opacity.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
    FadeIn* clone() const override;
};

/// Fades to opacity 0.
class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
    FadeOut* clone() const override;
};

class MoveTo : public ActionInterval {
public:
    static MoveTo* create(float duration, Vec2 position);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    MoveTo* clone() const override;

private:
    Vec2 from_, to_;
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale) { return create(duration, scale, scale); }
    static ScaleTo* create(float duration, float sx, float sy);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ScaleTo* clone() const override;

private:
    float fromX_ = 1.f, fromY_ = 1.f, toX_ = 1.f, toY_ = 1.f;
};

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    void update(float) override {}
    DelayTime* clone() const override;
};

/// Calls a function once per run, at its first step or when a sequence reaches it; a repeat or a
/// sequence that starts it again calls it again.
class CallFunc : public ActionInterval {
public:
    static CallFunc* create(std::function<void()> fn);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    CallFunc* clone() const override;

private:
    std::function<void()> fn_;
    bool called_ = false;
};

/// Runs its actions one after another; the time left over when one ends goes to the next, so no
/// frame is lost between them.
class Sequence : public ActionInterval {
public:
    static Sequence* create(std::initializer_list<ActionInterval*> actions);
    static Sequence* create(const std::vector<ActionInterval*>& actions);
    ~Sequence() override;
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    void update(float t) override;
    void stop() override;
    Sequence* clone() const override;

private:
    std::vector<ActionInterval*> actions_;
    std::vector<double> starts_;
    std::size_t current_ = 0;
    bool currentStarted_ = false;
};

/// Repeats an interval action for as long as it runs, carrying the time past each end over.
class RepeatForever : public Action {
public:
    static RepeatForever* create(ActionInterval* inner);
    ~RepeatForever() override;
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    void stop() override;
    RepeatForever* clone() const override;

private:
    ActionInterval* inner_ = nullptr;
};

} // namespace engine
