/*
 * Holds the scene tree: parent links, transforms, opacity, visibility and the enter and exit calls
 * that start and stop a subtree. A parent retains its children and keeps them sorted by z order,
 * then by arrival, and visit relies on that order to draw them behind or in front of the node
 * itself. Entering resumes a node's actions and exiting pauses them, while cleanup removes them
 * for good.
 */
#include "engine/scene/Node.h"

#include "engine/scene/Action.h"
#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

namespace {
// Grows with each addChild and breaks ties between equal z orders, so later siblings draw on top.
uint64_t nextArrival = 1;

bool drawsBefore(const Node* a, const Node* b) {
    if (a->getLocalZOrder() != b->getLocalZOrder()) return a->getLocalZOrder() < b->getLocalZOrder();
    return a->getOrderOfArrival() < b->getOrderOfArrival();
}

/// Children retained for the length of a walk, so callbacks may add or remove nodes meanwhile.
std::vector<RefPtr<Node>> snapshot(const std::vector<Node*>& children) {
    return {children.begin(), children.end()};
}
} // namespace

Node::Node() = default;

Node::~Node() {
    // A child retained elsewhere may live on, so its link to this node is cleared before the
    // release.
    for (Node* child : children_) {
        child->parent_ = nullptr;
        child->release();
    }
    // The action manager and the dispatcher only point at their nodes: what a node ran or heard
    // ends with it, so nothing outlives it holding its address.
    auto* director = Director::getInstance();
    if (auto* actions = director->getActionManager()) actions->removeAllActionsFromTarget(this);
    if (auto* dispatcher = director->getEventDispatcher()) dispatcher->removeEventListenersForNode(this);
}

Node* Node::create() {
    return createInitialised(new Node());
}

void Node::addChild(Node* child) {
    addChild(child, child->localZOrder_);
}

void Node::addChild(Node* child, int localZOrder) {
    // A null child or one that already has a parent is ignored; it must be removed from its old
    // parent first.
    if (!child || child->parent_) return;
    child->retain();
    child->parent_ = this;
    child->localZOrder_ = localZOrder;
    child->orderOfArrival_ = nextArrival++;
    insertChild(child);
    // Comes last, so that onEnter finds the child linked to its parent and in its place in the
    // list.
    if (running_) child->onEnter();
}

void Node::insertChild(Node* child) {
    // Needs a list that is already sorted. Among equals the new child goes after those that
    // arrived earlier.
    auto at = std::upper_bound(children_.begin(), children_.end(), child, drawsBefore);
    children_.insert(at, child);
}

void Node::removeChild(Node* child, bool cleanupChild) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    // Keeps the child alive to the end of the call, since its callbacks or the release below may
    // drop the last other reference.
    RefPtr<Node> keep(child);
    // Exit and cleanup run while the child is still linked, so they can reach its parent.
    if (child->running_) child->onExit();
    if (cleanupChild) child->cleanup();
    // Look again: onExit may have changed the list.
    it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    children_.erase(it);
    child->parent_ = nullptr;
    child->release();
}

void Node::removeAllChildren(bool cleanupChildren) {
    for (auto& child : snapshot(children_))
        removeChild(child.get(), cleanupChildren);
}

void Node::removeFromParent() {
    removeFromParentAndCleanup(true);
}

void Node::removeFromParentAndCleanup(bool cleanupSelf) {
    if (parent_) parent_->removeChild(this, cleanupSelf);
}

void Node::setLocalZOrder(int z) {
    if (z == localZOrder_) return;
    localZOrder_ = z;
    if (!parent_) return;
    auto& siblings = parent_->children_;
    // Taken out before the search in insertChild, which needs the rest to be in order. The arrival
    // number stays, so among equal z orders the node returns to its place by age.
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    parent_->insertChild(this);
}

void Node::onEnter() {
    running_ = true;
    Director::getInstance()->getActionManager()->resumeTarget(this);
    // An earlier child's onEnter may have removed a sibling or entered a new one; the test skips
    // both.
    for (auto& child : snapshot(children_))
        if (child->parent_ == this && !child->running_) child->onEnter();
}

void Node::onExit() {
    // Children leave before the node itself, the reverse of onEnter.
    for (auto& child : snapshot(children_))
        if (child->parent_ == this && child->running_) child->onExit();
    Director::getInstance()->getActionManager()->pauseTarget(this);
    running_ = false;
}

void Node::cleanup() {
    stopAllActions();
    for (auto& child : snapshot(children_))
        child->cleanup();
}

void Node::setPosition(Vec2 p) {
    position_ = p;
}
void Node::setAnchorPoint(Vec2 anchor) {
    anchor_ = anchor;
}
void Node::setContentSize(Size size) {
    contentSize_ = size;
}

void Node::setScale(float sx, float sy) {
    scaleX_ = sx;
    scaleY_ = sy;
}

void Node::setRotation(float degrees) {
    rotation_ = degrees;
}

AffineTransform Node::getNodeToParentTransform() const {
    // Clockwise degrees on screen are a negative angle in the y-up canvas.
    float cs = 1.f, sn = 0.f;
    // Without rotation the exact 1 and 0 are kept. At 90 degrees the sine is -1, so the x axis
    // points down, a clockwise turn.
    if (rotation_ != 0.f) {
        const double radians = -double(rotation_) * std::numbers::pi / 180.0;
        cs = float(std::cos(radians));
        sn = float(std::sin(radians));
    }
    AffineTransform t;
    t.a = cs * scaleX_;
    t.b = sn * scaleX_;
    t.c = -sn * scaleY_;
    t.d = cs * scaleY_;
    const Vec2 ap = getAnchorPointInPoints();
    // Chosen so that the anchor point lands on the position. With the position at (100, 50), the
    // anchor at (10, 10) and a scale of 2, the origin goes to (80, 30).
    t.tx = position_.x - (t.a * ap.x + t.c * ap.y);
    t.ty = position_.y - (t.b * ap.x + t.d * ap.y);
    return t;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // Each ancestor multiplies from the left, so a point passes through the node's own transform
    // first and the root's last.
    for (const Node* p = parent_; p; p = p->parent_)
        t = p->getNodeToParentTransform() * t;
    return t;
}

Vec2 Node::convertToNodeSpace(Vec2 worldPoint) const {
    return getNodeToWorldTransform().inverse().apply(worldPoint);
}
Vec2 Node::convertToWorldSpace(Vec2 nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

// The upright box, in the parent's coordinates, around the four transformed corners: a 20 x 10
// node turned by 90 degrees gives 10 x 20.
Rect Node::getBoundingBox() const {
    const AffineTransform t = getNodeToParentTransform();
    const Vec2 corners[4] = {t.apply({0, 0}), t.apply({contentSize_.width, 0}),
                             t.apply({0, contentSize_.height}),
                             t.apply({contentSize_.width, contentSize_.height})};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

bool Node::isVisibleInTree() const {
    for (const Node* n = this; n; n = n->parent_)
        if (!n->visible_) return false;
    return true;
}

uint8_t Node::getDisplayedOpacity() const {
    // A parent that does not cascade cuts off the opacity of everything above it. Otherwise the
    // values multiply: 128 under 128 shows as 64.
    if (!parent_ || !parent_->cascadeOpacity_) return opacity_;
    return uint8_t(unsigned(opacity_) * parent_->getDisplayedOpacity() / 255u);
}

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    // On a node that is not running the action is added paused; onEnter resumes it.
    Director::getInstance()->getActionManager()->addAction(action, this, !running_);
    return action;
}

void Node::stopAllActions() {
    Director::getInstance()->getActionManager()->removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    Director::getInstance()->getActionManager()->removeAction(action);
}

std::size_t Node::getNumberOfRunningActions() const {
    return Director::getInstance()->getActionManager()->getNumberOfRunningActionsInTarget(this);
}

// Draws children with negative z, then the node, then the rest. It walks the live list rather than
// a snapshot, so draw must not add or remove children.
void Node::visit(Renderer& renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity) {
    if (!visible_) return;
    const AffineTransform toWorld = parentToWorld * getNodeToParentTransform();
    const auto displayed = uint8_t(unsigned(opacity_) * parentOpacity / 255u);
    // Children of a node that does not cascade start from full opacity, which matches
    // getDisplayedOpacity.
    const uint8_t passed = cascadeOpacity_ ? displayed : uint8_t(255);
    std::size_t i = 0;
    for (; i < children_.size() && children_[i]->localZOrder_ < 0; ++i)
        children_[i]->visit(renderer, toWorld, passed);
    draw(renderer, toWorld, displayed);
    for (; i < children_.size(); ++i)
        children_[i]->visit(renderer, toWorld, passed);
}

void Node::draw(Renderer&, const AffineTransform&, uint8_t) {}

Scene* Scene::create() {
    return createInitialised(new Scene());
}

bool Scene::init() {
    // Read once, when the scene is initialised.
    setContentSize(Director::getInstance()->getVisibleSize());
    return true;
}

Layer* Layer::create() {
    return createInitialised(new Layer());
}

bool Layer::init() {
    setContentSize(Director::getInstance()->getVisibleSize());
    return true;
}

} // namespace engine
