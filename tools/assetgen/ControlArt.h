#pragma once

#include "Font.h"
#include "Image.h"

#include <string>

namespace assetgen {

/// The app's controls: the four toggle buttons of the play screen in their on and off looks,
/// the settings gear, the settings panel's switches and its close button.
class ControlArt {
public:
    enum class Icon { Power, Light, Dark, Duel };

    static constexpr int kToggleWidth = 360;
    static constexpr int kToggleHeight = 200;

    /// A framed toggle with an icon and a word; lit in its colour when on, dim when off.
    static Image toggle(const Font& font, const std::string& word, Icon icon, const Rgba& colour, bool on);

    /// A round metal button holding a gear (200 x 200).
    static Image settingsButton();

    /// A sliding switch (200 x 100): knob right and lit when on, left and dark when off.
    static Image checkBox(bool on);

    /// A round button with a cross (100 x 100).
    static Image closeButton();
};

} // namespace assetgen
