#pragma once

#include "engine/core/Ref.h"
#include "engine/core/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Action;
class Renderer;

/// A node of the scene graph. Children are kept in z-order, then in the order they were added;
/// they are drawn in that order and the topmost (last) receives touches first. A node that the
/// graph holds is retained by its parent; removing it with clean-up also stops its actions.
///
///     auto* n = Node::create();
///     n->setPosition(10, 20);
///     n->setAnchorPoint({0.5f, 0.5f});
///     parent->addChild(n, 2);
///     n->runAction(FadeOut::create(0.2f));
class Node : public Ref {
public:
    static Node* create();
    ~Node() override;

    /// Second-phase set-up run by factories; false makes the factory return null.
    virtual bool init() { return true; }

    // --- Tree -----------------------------------------------------------------------------------
    /// Adds at the child's current local z-order.
    void addChild(Node* child);
    void addChild(Node* child, int localZOrder);
    void removeChild(Node* child, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    /// Removes this node from its parent with clean-up.
    void removeFromParent();
    void removeFromParentAndCleanup(bool cleanup);

    Node* getParent() const { return parent_; }
    /// In drawing order: z-order, then arrival order.
    const std::vector<Node*>& getChildren() const { return children_; }
    std::size_t getChildrenCount() const { return children_.size(); }

    /// Changes the z-order among siblings; the arrival order among equals is kept.
    void setLocalZOrder(int z);
    int getLocalZOrder() const { return localZOrder_; }
    uint64_t getOrderOfArrival() const { return orderOfArrival_; }

    /// True between onEnter and onExit: the node is part of the running scene.
    bool isRunning() const { return running_; }
    /// Called when the node joins the running scene; overrides call the base first.
    virtual void onEnter();
    /// Called when the node leaves the running scene; overrides call the base last.
    virtual void onExit();
    /// Stops the actions of this node and of all its descendants.
    virtual void cleanup();

    // --- Geometry ---------------------------------------------------------------------------------
    void setPosition(Vec2 p);
    void setPosition(float x, float y) { setPosition(Vec2{x, y}); }
    void setPositionX(float x) { setPosition(Vec2{x, position_.y}); }
    void setPositionY(float y) { setPosition(Vec2{position_.x, y}); }
    Vec2 getPosition() const { return position_; }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }

    /// The anchor as a fraction of the content size; the point that sits at the position.
    void setAnchorPoint(Vec2 anchor);
    Vec2 getAnchorPoint() const { return anchor_; }
    Vec2 getAnchorPointInPoints() const {
        return {anchor_.x * contentSize_.width, anchor_.y * contentSize_.height};
    }

    virtual void setContentSize(Size size);
    Size getContentSize() const { return contentSize_; }

    void setScale(float s) { setScale(s, s); }
    void setScale(float sx, float sy);
    void setScaleX(float sx) { setScale(sx, scaleY_); }
    void setScaleY(float sy) { setScale(scaleX_, sy); }
    /// The horizontal scale (both axes are equal unless set apart).
    float getScale() const { return scaleX_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }

    /// Degrees, clockwise: -90 turns the x axis to point up.
    void setRotation(float degrees);
    float getRotation() const { return rotation_; }

    /// Maps this node's content space into its parent's space.
    AffineTransform getNodeToParentTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    Vec2 convertToNodeSpace(Vec2 worldPoint) const;
    Vec2 convertToWorldSpace(Vec2 nodePoint) const;
    /// The content rectangle in the parent's space (axis-aligned bounds of the transformed box).
    Rect getBoundingBox() const;

    // --- Look -------------------------------------------------------------------------------------
    virtual void setVisible(bool visible) { visible_ = visible; }
    bool isVisible() const { return visible_; }
    /// True when this node and every ancestor are visible.
    bool isVisibleInTree() const;

    virtual void setOpacity(uint8_t opacity) { opacity_ = opacity; }
    uint8_t getOpacity() const { return opacity_; }
    /// The opacity drawn: this node's, multiplied by the displayed opacity of every cascading parent.
    uint8_t getDisplayedOpacity() const;
    void setCascadeOpacityEnabled(bool on) { cascadeOpacity_ = on; }
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }

    /// Tint multiplied into what the node draws.
    virtual void setColor(Color3B color) { color_ = color; }
    Color3B getColor() const { return color_; }

    void setName(std::string name) { name_ = std::move(name); }
    const std::string& getName() const { return name_; }

    // --- Actions ----------------------------------------------------------------------------------
    /// Starts the action on this node; it gets its first step in the next frame.
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    std::size_t getNumberOfRunningActions() const;

    // --- Drawing ----------------------------------------------------------------------------------
    /// Draws this node and its children (negative z first, then the node, then the rest).
    void visit(Renderer& renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity);
    /// Draws the node's own content; `toWorld` maps content space to the canvas.
    virtual void draw(Renderer& renderer, const AffineTransform& toWorld, uint8_t displayedOpacity);

protected:
    Node();

private:
    void insertChild(Node* child);

    Node* parent_ = nullptr;
    std::vector<Node*> children_;
    int localZOrder_ = 0;
    uint64_t orderOfArrival_ = 0;
    bool running_ = false;

    Vec2 position_;
    Vec2 anchor_;
    Size contentSize_;
    float scaleX_ = 1.f;
    float scaleY_ = 1.f;
    float rotation_ = 0.f;

    bool visible_ = true;
    uint8_t opacity_ = 255;
    bool cascadeOpacity_ = false;
    Color3B color_;
    std::string name_;
};

/// The root of what is drawn; the director runs one.
class Scene : public Node {
public:
    static Scene* create();
    bool init() override;
};

/// A full-screen container for an app's content.
class Layer : public Node {
public:
    static Layer* create();
    bool init() override;
};

/// The body of a node type's plain factory: runs init() on the new node and hands it to the pool,
/// or deletes it and returns null when init() fails.
///
///     SceneMain* SceneMain::create() { return engine::createInitialised(new SceneMain()); }
template <class T> T* createInitialised(T* node) {
    return autoreleasedOrDeleted(node, node->init());
}

} // namespace engine
