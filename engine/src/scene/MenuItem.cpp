/*
 * Menu entries that run a callback when activated and, in the sprite form, show images held as
 * child nodes. Selecting or unselecting calls the base class first and then works out anew which
 * image is visible. The images share one corner at the item's origin, so they lie over each other.
 */
#include "engine/scene/MenuItem.h"

namespace engine {

MenuItem::MenuItem() {
    setAnchorPoint({0.5f, 0.5f});
}

void MenuItem::activate() {
    if (!enabled_ || !callback_) return;
    // The callback may remove the item's panel from the scene; the item outlives the call.
    RefPtr<MenuItem> keep(this);
    // The callback may set another callback on this item; the copy keeps the running function
    // alive meanwhile.
    auto callback = callback_;
    callback(this);
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selectedImage, Node* disabled, Callback callback) {
    auto* item = new MenuItemSprite();
    return autoreleasedOrDeleted(
        item, item->initWithNormalSprite(normal, selectedImage, disabled, std::move(callback)));
}

bool MenuItemSprite::initWithNormalSprite(Node* normal, Node* selectedImage, Node* disabled,
                                          Callback callback) {
    if (!init()) return false;
    setCallback(std::move(callback));
    setNormalImage(normal);
    auto place = [this](Node* image) {
        if (!image) return;
        image->setAnchorPoint({0.f, 0.f});
        image->setPosition(0.f, 0.f);
        addChild(image, 0);
    };
    selectedImage_ = selectedImage;
    disabled_ = disabled;
    place(selectedImage_);
    place(disabled_);
    updateImagesVisibility();
    return true;
}

void MenuItemSprite::setNormalImage(Node* image) {
    // Setting the same node again must stop here: the removal below could free it before it is
    // added back.
    if (image == normal_) return;
    if (normal_) removeChild(normal_, true);
    normal_ = image;
    if (!normal_) return;
    normal_->setAnchorPoint({0.f, 0.f});
    normal_->setPosition(0.f, 0.f);
    addChild(normal_, 0);
    // The item takes its size from the normal image; after a null image the earlier size stays.
    setContentSize(normal_->getContentSize());
}

void MenuItemSprite::selected() {
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemSprite::updateImagesVisibility() {
    // Without a selected image the normal one stays visible while the item is selected.
    const bool showSelected = selected_ && selectedImage_;
    if (normal_) normal_->setVisible(!showSelected);
    if (selectedImage_) selectedImage_->setVisible(showSelected);
    if (disabled_) disabled_->setVisible(false);
}

} // namespace engine
