/*
 * Builds and draws the text screens shown over the app's picture. The constructor makes an empty
 * root node and notes the visible canvas; the first draw runs the layout function, which fills the
 * root through addLine and addRect. Later draws reuse those nodes. Both layout functions scale
 * their text by a 26th of the visible height.
 */
#include "WindowOverlays.h"

#include "DesktopWindow.h"

#include <engine/core/GLView.h>
#include <engine/scene/DrawNode.h>
#include <engine/scene/Label.h>
#include <engine/scene/Node.h>
#include <engine/servers/Renderer.h>

#include <utility>

namespace {
constexpr const char* kFont = "fonts/MyriadPro-Regular.otf";
constexpr engine::Color4B kKeyColor{255, 216, 0, 255};
constexpr engine::Color4B kTextColor{255, 255, 255, 255};
} // namespace

TextOverlay::TextOverlay(const engine::GLView* view, uint8_t dim, LayOut layOut)
    : layOut_(layOut), dim_(dim) {
    root_ = engine::Node::create();
    // The overlay's own reference, given back in the destructor; a copied overlay would give it
    // back twice.
    root_->retain();
    visible_ = view ? view->getVisibleSize() : engine::Size{270, 480};
    origin_ = view ? view->getVisibleOrigin() : engine::Vec2{};
}

TextOverlay::~TextOverlay() {
    root_->release();
}

void TextOverlay::addLine(const std::string& text, engine::Vec2 at, float size, engine::Color4B color,
                          engine::Vec2 anchor) {
    // A help line without a meaning arrives here as empty text and gets no label.
    if (text.empty()) return;
    auto* label = engine::Label::createWithTTF(text, kFont, size);
    if (!label) return;
    label->setTextColor(color);
    label->setAnchorPoint(anchor);
    label->setPosition(at);
    root_->addChild(label);
}

void TextOverlay::addRect(const engine::Rect& rect, engine::Color4B color) {
    auto* shape = engine::DrawNode::create();
    // Takes two opposite corners, and colour channels from 0 to 1 instead of 0 to 255.
    shape->drawSolidRect(rect.origin, {rect.getMaxX(), rect.getMaxY()},
                         {color.r / 255.f, color.g / 255.f, color.b / 255.f, color.a / 255.f});
    root_->addChild(shape);
}

void TextOverlay::draw(engine::Renderer& screen, const engine::AffineTransform& canvas, int frameW,
                       int frameH) {
    // The pointer is cleared before the call, so the layout runs once and its nodes are not added
    // again on later frames.
    if (layOut_) std::exchange(layOut_, nullptr)(*this);
    // The dimming comes before the text, which would otherwise be darkened too. It uses frame
    // pixels, hence the identity transform.
    screen.drawSolidRect({0, 0, float(frameW), float(frameH)}, engine::AffineTransform::identity(),
                         {0, 0, 0, dim_});
    root_->visit(screen, canvas, 255);
}

void layOutHelp(TextOverlay& overlay) {
    const engine::Size visible = overlay.visible();
    const engine::Vec2 origin = overlay.origin();
    const float lineHeight = visible.height / 26.f;
    // With a visible height of 260 a line height is 10: the first key sits 240 above the origin,
    // its meaning at 232 and the next key at 222.5.
    float y = origin.y + visible.height - lineHeight * 2.f;
    const std::string text = windowKeysText();
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        // Steps over the newline. After the last line start passes the text's size and the loop
        // ends, so a trailing newline adds no empty entry.
        start = end + 1;
        // "KEY   what it does": the key in yellow, its meaning below it, indented.
        const std::size_t gap = line.find("  ");
        // Without two spaces in a row gap is npos, and the whole line becomes the key.
        const std::string key = line.substr(0, gap);
        const std::string what =
            gap == std::string::npos ? "" : line.substr(line.find_first_not_of(' ', gap));
        overlay.addLine(key, {origin.x + visible.width * 0.06f, y}, lineHeight * 0.8f, kKeyColor);
        overlay.addLine(what, {origin.x + visible.width * 0.12f, y - lineHeight * 0.8f}, lineHeight * 0.7f,
                        kTextColor);
        y -= lineHeight * 1.75f;
    }
    overlay.addLine(kHelpCloses, {origin.x + visible.width / 2.f, origin.y + lineHeight}, lineHeight * 0.7f,
                    kKeyColor, {0.5f, 0.5f});
}

void layOutBackgroundSign(TextOverlay& overlay) {
    const engine::Size visible = overlay.visible();
    const engine::Vec2 origin = overlay.origin();
    const float unit = visible.height / 26.f;
    const float midX = origin.x + visible.width / 2.f, midY = origin.y + visible.height / 2.f;
    // A pause sign above the words: the picture is held, not frozen by a fault.
    const float barW = unit * 0.55f, barH = unit * 2.f, gap = unit * 0.6f;
    const float barY = midY + unit * 1.6f;
    // barY is the lower edge, as y runs up. With a visible height of 260 the bars are 5.5 wide and
    // 6 apart: the left one spans midX - 8.5 to midX - 3, the right one midX + 3 to midX + 8.5.
    overlay.addRect({midX - gap / 2 - barW, barY, barW, barH}, kTextColor);
    overlay.addRect({midX + gap / 2, barY, barW, barH}, kTextColor);
    overlay.addLine(kBackgroundTitle, {midX, midY}, unit * 1.3f, kTextColor, {0.5f, 0.5f});
    overlay.addLine(kBackgroundHint, {midX, midY - unit * 1.6f}, unit * 0.9f, kKeyColor, {0.5f, 0.5f});
}
