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
    void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }
    void setCallback(Callback cb) { callback_ = std::move(cb); }

protected:
    MenuItem();
    Callback callback_;
    bool selected_ = false;
    bool enabled_ = true;
};

/// A menu item that shows a normal image (and optionally a selected and a disabled one). The item
/// takes the size of its normal image, whose lower-left corner sits at the item's origin.
class MenuItemSprite : public MenuItem {
public:
    static MenuItemSprite* create(Node* normal, Node* selectedImage, Node* disabled, Callback callback);
    bool initWithNormalSprite(Node* normal, Node* selectedImage, Node* disabled, Callback callback);

    void setNormalImage(Node* image);
    Node* getNormalImage() const { return normal_; }
    Node* getSelectedImage() const { return selectedImage_; }

    void selected() override;
    void unselected() override;

protected:
    MenuItemSprite() = default;

private:
    void updateImagesVisibility();
    Node* normal_ = nullptr;
    Node* selectedImage_ = nullptr;
    Node* disabled_ = nullptr;
};

} // namespace engine
