/*
 * Runs timed changes to a node's opacity, position or scale, and function calls, alone, in
 * sequence or repeated. Starting an action resets its clock and, for the fades, moves and scales,
 * captures the node's current value; each step then adds the frame time and passes the elapsed
 * fraction to `update`. Sequence and RepeatForever step their inner actions directly and carry the
 * time one overshoots by into the next start. An action must therefore be started before it is
 * stepped, and starting it again replays it from the beginning.
 */
#include "engine/scene/Action.h"

#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// A step this close to the end counts as the end, so float frame periods land on the grid.
constexpr double kEndEpsilon = 1e-6;

// Truncates rather than rounds: 255 to 0 at t = 0.5 gives 127.5, stored as 127. The clamp comes
// first because converting an out-of-range float to uint8_t is undefined.
uint8_t lerpOpacity(uint8_t from, uint8_t to, float t) {
    const float v = float(from) + (float(to) - float(from)) * t;
    return uint8_t(std::clamp(v, 0.f, 255.f));
}
} // namespace

// --- ActionInterval ---------------------------------------------------------------------------

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    elapsed_ = 0.0;
    done_ = false;
}

void ActionInterval::step(float dt) {
    if (done_) return;
    // Left unclamped past the duration, because Sequence and RepeatForever read the overshoot:
    // 0.25 elapsed of 0.2 leaves 0.05 for what follows.
    elapsed_ += double(dt);
    // A zero duration ends here on the first step, so the division below is not reached with it.
    if (elapsed_ + kEndEpsilon >= double(duration_)) {
        done_ = true;
        update(1.f);
    } else {
        update(float(elapsed_ / double(duration_)));
    }
}

bool ActionInterval::isDone() const {
    return done_;
}

void ActionInterval::finish() {
    if (done_) return;
    // Raises the clock to at least the duration, so a container computing the leftover finds none
    // missing.
    elapsed_ = std::max(elapsed_, double(duration_));
    done_ = true;
    update(1.f);
}

// --- Fades, moves, scales ------------------------------------------------------------------------

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    auto* a = new FadeTo();
    a->initWithDuration(duration);
    a->to_ = opacity;
    return autoreleased(a);
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Read at start, not at creation, so a fade later in a sequence begins from the opacity the
    // earlier actions left.
    from_ = target->getOpacity();
}

void FadeTo::update(float t) {
    // The last update writes the exact target value instead of an interpolated one.
    if (target_) target_->setOpacity(t >= 1.f ? to_ : lerpOpacity(from_, to_, t));
}

FadeTo* FadeTo::clone() const {
    return FadeTo::create(duration_, to_);
}

FadeIn* FadeIn::create(float duration) {
    auto* a = new FadeIn();
    a->initWithDuration(duration);
    a->to_ = 255;
    return autoreleased(a);
}

FadeIn* FadeIn::clone() const {
    return FadeIn::create(duration_);
}

FadeOut* FadeOut::create(float duration) {
    auto* a = new FadeOut();
    a->initWithDuration(duration);
    a->to_ = 0;
    return autoreleased(a);
}

FadeOut* FadeOut::clone() const {
    return FadeOut::create(duration_);
}

MoveTo* MoveTo::create(float duration, Vec2 position) {
    auto* a = new MoveTo();
    a->initWithDuration(duration);
    a->to_ = position;
    return autoreleased(a);
}

void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    from_ = target->getPosition();
}

void MoveTo::update(float t) {
    if (!target_) return;
    target_->setPosition(t >= 1.f ? to_ : from_ + (to_ - from_) * t);
}

MoveTo* MoveTo::clone() const {
    return MoveTo::create(duration_, to_);
}

ScaleTo* ScaleTo::create(float duration, float sx, float sy) {
    auto* a = new ScaleTo();
    a->initWithDuration(duration);
    a->toX_ = sx;
    a->toY_ = sy;
    return autoreleased(a);
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    fromX_ = target->getScaleX();
    fromY_ = target->getScaleY();
}

void ScaleTo::update(float t) {
    if (!target_) return;
    if (t >= 1.f)
        target_->setScale(toX_, toY_);
    else
        target_->setScale(fromX_ + (toX_ - fromX_) * t, fromY_ + (toY_ - fromY_) * t);
}

ScaleTo* ScaleTo::clone() const {
    return ScaleTo::create(duration_, toX_, toY_);
}

DelayTime* DelayTime::create(float duration) {
    auto* a = new DelayTime();
    a->initWithDuration(duration);
    return autoreleased(a);
}

DelayTime* DelayTime::clone() const {
    return DelayTime::create(duration_);
}

CallFunc* CallFunc::create(std::function<void()> fn) {
    auto* a = new CallFunc();
    a->fn_ = std::move(fn);
    return autoreleased(a);
}

void CallFunc::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Re-armed on every start, so a call inside a repeated sequence fires once per round.
    called_ = false;
}

void CallFunc::update(float) {
    if (called_) return;
    // Set before the call, so an update re-entered from the function cannot call it twice.
    called_ = true;
    // The call may stop this very action (its node removed with clean-up); keep it alive.
    RefPtr<CallFunc> keep(this);
    // Runs from a local copy, so replacing `fn_` during the call does not destroy the running
    // function.
    auto fn = fn_;
    if (fn) fn();
}

CallFunc* CallFunc::clone() const {
    return CallFunc::create(fn_);
}

// --- Sequence ------------------------------------------------------------------------------------

Sequence* Sequence::create(std::initializer_list<ActionInterval*> actions) {
    return create(std::vector<ActionInterval*>(actions));
}

// Null entries are skipped. Durations of 0.5, 0.2 and 1 give starts of 0, 0.5 and 0.7 and a total
// of 1.7.
Sequence* Sequence::create(const std::vector<ActionInterval*>& actions) {
    auto* s = new Sequence();
    double total = 0.0;
    for (ActionInterval* a : actions) {
        if (!a) continue;
        a->retain();
        s->actions_.push_back(a);
        s->starts_.push_back(total);
        total += double(a->getDuration());
    }
    s->initWithDuration(float(total));
    return autoreleased(s);
}

Sequence::~Sequence() {
    for (ActionInterval* a : actions_)
        a->release();
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    current_ = 0;
    // The child is started only when `step` reaches it, so it captures the node's state at that
    // moment.
    currentStarted_ = false;
}

// Empty because `step` drives the children itself and passes no overall fraction.
void Sequence::update(float) {}

// Each child gets exactly the time that passed while it was current; what is left when it ends
// flows into the next one within the same frame.
void Sequence::stop() {
    if (current_ < actions_.size() && currentStarted_) actions_[current_]->stop();
    ActionInterval::stop();
}

// Children are cloned too, since each holds its own clock and target and cannot serve two
// sequences.
Sequence* Sequence::clone() const {
    std::vector<ActionInterval*> copies;
    for (ActionInterval* a : actions_)
        copies.push_back(static_cast<ActionInterval*>(a->clone()));
    return Sequence::create(copies);
}

} // namespace engine

namespace engine {

void Sequence::step(float dt) {
    if (done_) return;
    // A child's callback may drop the last outside reference to this sequence while the loop still
    // reads its members.
    RefPtr<Sequence> keep(this);
    elapsed_ += double(dt);
    double left = double(dt);
    while (current_ < actions_.size()) {
        ActionInterval* action = actions_[current_];
        if (!currentStarted_) {
            action->startWithTarget(target_);
            currentStarted_ = true;
        }
        action->step(float(left));
        if (!target_) return; // stopped from inside the step, e.g. by a call that removed the node
        if (!action->isDone()) return;
        // With children of 0.1 and 0.5, a first step of 0.25 ends the first with 0.15 left, which
        // the second receives at once. The max covers a child that ended within the epsilon, just
        // short of its duration.
        left = std::max(0.0, action->getElapsed() - double(action->getDuration()));
        ++current_;
        currentStarted_ = false;
    }
    done_ = true;
}

// --- RepeatForever -------------------------------------------------------------------------------

RepeatForever* RepeatForever::create(ActionInterval* inner) {
    auto* r = new RepeatForever();
    r->inner_ = inner;
    if (inner) inner->retain();
    return autoreleased(r);
}

RepeatForever::~RepeatForever() {
    if (inner_) inner_->release();
}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    if (inner_) inner_->startWithTarget(target);
}

void RepeatForever::step(float dt) {
    if (!inner_ || !target_) return;
    RefPtr<RepeatForever> keep(this);
    inner_->step(dt);
    // With an inner duration of 0.2, a step of 0.5 completes two rounds and leaves the third 0.1
    // in.
    while (target_ && inner_->isDone()) {
        const double left = std::max(0.0, inner_->getElapsed() - double(inner_->getDuration()));
        inner_->startWithTarget(target_);
        // A zero-length inner action uses up no time, so without this break the loop would never
        // end; it plays one round per step instead.
        if (left <= 0.0 || inner_->getDuration() <= 0.f) break;
        inner_->step(float(left));
    }
}

void RepeatForever::stop() {
    if (inner_) inner_->stop();
    Action::stop();
}

RepeatForever* RepeatForever::clone() const {
    return RepeatForever::create(inner_ ? static_cast<ActionInterval*>(inner_->clone()) : nullptr);
}

} // namespace engine
