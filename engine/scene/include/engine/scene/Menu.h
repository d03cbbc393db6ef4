#pragma once

#include "engine/scene/MenuItem.h"
#include "engine/scene/Node.h"

#include <vector>

namespace engine {

class EventListenerTouchOneByOne;
struct Touch;

/// Routes one touch at a time to its items. A finger down on an item selects it; moving off
/// unselects it (moving onto another item selects that one); lifting on an item unselects it and
/// then activates it; a cancel unselects. An item that is invisible, or under an invisible
/// ancestor, takes no touch; among overlapping items the topmost wins.
class Menu : public Node {
public:
    static Menu* create();
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    bool initWithArray(const std::vector<MenuItem*>& items);
    ~Menu() override;

    void onEnter() override;
    void onExit() override;

    MenuItem* getSelectedItem() const { return selectedItem_.get(); }

private:
    Menu() = default;
    MenuItem* itemForTouch(const Touch& touch) const;
    bool onTouchBegan(Touch* touch);
    void onTouchMoved(Touch* touch);
    void onTouchEnded(Touch* touch);
    void onTouchCancelled(Touch* touch);
    /// Ends the press: the pressed item, if any, is unselected and handed back.
    RefPtr<MenuItem> endPress();

    EventListenerTouchOneByOne* listener_ = nullptr;
    /// Held while the finger is down: the item may leave the menu meanwhile.
    RefPtr<MenuItem> selectedItem_;
    bool tracking_ = false;
};

} // namespace engine
