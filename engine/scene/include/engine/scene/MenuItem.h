#pragma once

#include "engine/scene/Node.h"

#include <functional>

namespace engine {

/// A node that reacts to taps routed by its Menu. The menu calls `selected` when a finger goes
/// down on the item, `unselected` when it lifts or leaves, and `activate` after an `unselected`
/// when the finger lifted on the item.
class MenuItem : public Node {
public:
    using Callback = std::function<void(Ref* sender)>;

    virtual void selected() { selected_ = true; }
    virtual void unselected() { selected_ = false; }
    /// Calls the tap callback with this item as the sender.
    virtual void activate();
    bool isSelected() const { return selected_; }
    /// A disabled item takes no taps.
    virtual void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }
    void setCallback(Callback cb) { callback_ = std::move(cb); }

protected:
    MenuItem();
    Callback callback_;
    bool selected_ = false;
    bool enabled_ = true;
};

/// A menu item that shows a normal image (and optionally a selected and a disabled one): the
/// selected image while a finger is on it, the disabled one while it is disabled. The images become
/// the item's children and the item holds them; an image that already has a parent belongs to
/// someone else and is refused with one log line (a refused normal image fails the item's set-up).
/// The item takes the size of its normal image, whose lower-left corner sits at the item's origin.
class MenuItemSprite : public MenuItem {
public:
    static MenuItemSprite* create(Node* normal, Node* selectedImage, Node* disabled, Callback callback);
    bool initWithNormalSprite(Node* normal, Node* selectedImage, Node* disabled, Callback callback);

    /// Replaces the normal image; one that already has a parent is refused and the old one kept.
    void setNormalImage(Node* image);
    Node* getNormalImage() const { return normal_.get(); }
    Node* getSelectedImage() const { return selectedImage_.get(); }
    Node* getDisabledImage() const { return disabled_.get(); }

    void selected() override;
    void unselected() override;
    void setEnabled(bool on) override;

protected:
    MenuItemSprite() = default;

private:
    /// Makes `image` a child at the item's origin and returns true; false (said once) when it
    /// already has a parent.
    bool adopt(Node* image, const char* role);
    void updateImagesVisibility();
    RefPtr<Node> normal_;
    RefPtr<Node> selectedImage_;
    RefPtr<Node> disabled_;
};

} // namespace engine
