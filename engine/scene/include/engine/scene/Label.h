#pragma once

#include "engine/scene/Node.h"

#include <memory>
#include <string>

namespace engine {

enum class TextHAlignment { Left, Center, Right };

/// One line of text, from a TrueType font or an AngelCode bitmap font (text .fnt with its page
/// PNGs; kerning where given), tinted by its colour. Its content size is the text's extent.
///
///     auto* l = Label::createWithTTF("settings", "fonts/Starjedi.ttf", 25);
///     l->setTextColor({255, 216, 0, 255});
class Label : public Node {
public:
    /// `dimensions` of zero width means no wrap.
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                Size dimensions = {}, TextHAlignment align = TextHAlignment::Left);
    static Label* createWithBMFont(const std::string& fntFile, const std::string& text,
                                   TextHAlignment align = TextHAlignment::Left, int maxLineWidth = 0,
                                   Vec2 imageOffset = {});
    ~Label() override;

    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    /// Sets the colour the text is tinted with (the alpha is ignored; opacity is the node's).
    void setTextColor(Color4B color);

    void draw(Renderer& renderer, const AffineTransform& toWorld, uint8_t displayedOpacity) override;

    struct Impl;

protected:
    Label();

private:
    void relayout();
    std::string text_;
    std::unique_ptr<Impl> impl_;
};

} // namespace engine
