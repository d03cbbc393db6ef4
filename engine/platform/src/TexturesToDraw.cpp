#include "engine/platform/TexturesToDraw.h"

#include <algorithm>

namespace engine {

void TexturesToDraw::drawTexturedQuad(Texture& texture, const Rect&, bool, const Rect&,
                                      const AffineTransform&, Color4B color) {
    // A fully transparent quad is never drawn, so never uploaded either.
    if (color.a == 0) return;
    if (std::find(textures_.begin(), textures_.end(), &texture) == textures_.end())
        textures_.push_back(&texture);
}

} // namespace engine
