#include "engine/scene/MenuItem.h"

#include "engine/core/Log.h"

namespace engine {

MenuItem::MenuItem() {
    setAnchorPoint({0.5f, 0.5f});
}

void MenuItem::activate() {
    if (!enabled_ || !callback_) return;
    // The callback may remove the item's panel from the scene; the item outlives the call.
    RefPtr<MenuItem> keep(this);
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
    if (normal && !adopt(normal, "normal")) return false;
    normal_ = normal;
    if (normal_) setContentSize(normal_->getContentSize());
    if (selectedImage && adopt(selectedImage, "selected")) selectedImage_ = selectedImage;
    if (disabled && adopt(disabled, "disabled")) disabled_ = disabled;
    updateImagesVisibility();
    return true;
}

bool MenuItemSprite::adopt(Node* image, const char* role) {
    if (image->getParent()) {
        // Drawing it here would take it from the panel that placed it, or show it twice.
        log("MenuItemSprite : the %s image already has a parent; it is not used", role);
        return false;
    }
    image->setAnchorPoint({0.f, 0.f});
    image->setPosition(0.f, 0.f);
    addChild(image, 0);
    return true;
}

void MenuItemSprite::setNormalImage(Node* image) {
    if (image == normal_.get()) return;
    if (image && !adopt(image, "normal")) return;
    if (normal_) removeChild(normal_.get(), true);
    normal_ = image;
    if (normal_) setContentSize(normal_->getContentSize());
    updateImagesVisibility();
}

void MenuItemSprite::selected() {
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemSprite::setEnabled(bool on) {
    MenuItem::setEnabled(on);
    updateImagesVisibility();
}

void MenuItemSprite::updateImagesVisibility() {
    // One image at a time: disabled wins, then selected, else normal; a missing one falls back to normal.
    const bool showDisabled = !enabled_ && disabled_;
    const bool showSelected = !showDisabled && selected_ && selectedImage_;
    if (normal_) normal_->setVisible(!showDisabled && !showSelected);
    if (selectedImage_) selectedImage_->setVisible(showSelected);
    if (disabled_) disabled_->setVisible(showDisabled);
}

} // namespace engine
