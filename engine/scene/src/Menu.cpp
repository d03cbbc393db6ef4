/*
 * Tracks one touch at a time over the menu's items and activates the one under the finger when it
 * lifts. onEnter registers a touch listener whose callbacks lead to the onTouch methods, and
 * onExit takes it off again and drops a press in progress. `tracking_` and `selectedItem_` hold
 * the press between those calls.
 */
#include "engine/scene/Menu.h"

#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/MenuItem.h"

namespace engine {

Menu* Menu::create() {
    return createWithArray({});
}

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items) {
    auto* menu = new Menu();
    return autoreleasedOrDeleted(menu, menu->initWithArray(items));
}

bool Menu::initWithArray(const std::vector<MenuItem*>& items) {
    if (!init()) return false;
    setCascadeOpacityEnabled(true);
    int z = 0;
    // Later items get a higher z, so they draw on top and itemForTouch tries them first.
    for (MenuItem* item : items)
        addChild(item, z++);
    return true;
}

Menu::~Menu() {
    if (listener_) {
        Director::getInstance()->getEventDispatcher()->removeEventListener(listener_);
        listener_->release();
    }
}

void Menu::onEnter() {
    Node::onEnter();
    // Built on the first entry and reused on later ones. The callbacks hold a bare `this`, which
    // is why the destructor removes the listener before releasing it.
    if (!listener_) {
        listener_ = EventListenerTouchOneByOne::create();
        listener_->retain();
        listener_->onTouchBegan = [this](Touch* t) { return onTouchBegan(t); };
        listener_->onTouchMoved = [this](Touch* t) { onTouchMoved(t); };
        listener_->onTouchEnded = [this](Touch* t) { onTouchEnded(t); };
        listener_->onTouchCancelled = [this](Touch* t) { onTouchCancelled(t); };
    }
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener_, this);
}

void Menu::onExit() {
    if (tracking_ && selectedItem_) {
        RefPtr<MenuItem> keep = selectedItem_;
        // Cleared before the call, so code run by unselected finds no press to act on.
        selectedItem_ = nullptr;
        keep->unselected();
    }
    tracking_ = false;
    selectedItem_ = nullptr;
    if (listener_) Director::getInstance()->getEventDispatcher()->removeEventListener(listener_);
    Node::onExit();
}

MenuItem* Menu::itemForTouch(const Touch& touch) const {
    const auto& children = getChildren();
    // Goes from the topmost child down. Hidden or disabled items are passed over, so an item
    // beneath them can take the touch.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        const Vec2 local = item->convertToNodeSpace(touch.location);
        const Size size = item->getContentSize();
        if (Rect(0, 0, size.width, size.height).containsPoint(local)) return item;
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch) {
    // A second finger is refused while a press is being tracked.
    if (tracking_ || !isRunning() || !isVisibleInTree()) return false;
    MenuItem* item = itemForTouch(*touch);
    if (!item) return false;
    RefPtr<Menu> keep(this);
    selectedItem_ = item;
    tracking_ = true;
    item->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch) {
    if (!tracking_) return;
    RefPtr<Menu> keep(this);
    MenuItem* item = itemForTouch(*touch);
    if (item == selectedItem_.get()) return;
    if (selectedItem_) selectedItem_->unselected();
    selectedItem_ = item;
    if (item) item->selected();
}

// Resets the press before unselecting the item, and returns a reference that keeps the item alive
// for onTouchEnded to activate.
RefPtr<MenuItem> Menu::endPress() {
    tracking_ = false;
    RefPtr<MenuItem> item = selectedItem_;
    selectedItem_ = nullptr;
    if (item) item->unselected();
    return item;
}

void Menu::onTouchEnded(Touch*) {
    if (!tracking_) return;
    RefPtr<Menu> keep(this);
    // An item taken out of the menu while pressed is released, but no longer tapped.
    if (RefPtr<MenuItem> item = endPress(); item && item->getParent() == this) item->activate();
}

void Menu::onTouchCancelled(Touch*) {
    if (!tracking_) return;
    RefPtr<Menu> keep(this);
    endPress();
}

} // namespace engine
