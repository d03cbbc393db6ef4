#pragma once

#include "Image.h"

namespace assetgen {

/// Large overlays of the saber screen: the ornamental frame along the screen edge and the two
/// masks that hang from the top edge over the blade for the darkest sabers.
class CoverArt {
public:
    /// Full-width frame (1080 x 260), transparent above a metal console along its bottom edge.
    static Image screenCover();

    /// A black helmet (1080 x 600) hanging from the top edge, beside the blade rather than over it.
    static Image helmetCover();

    /// A hooded bone mask (1080 x 600) in dark smoke, hanging from the top edge beside the blade.
    static Image hoodedMaskCover();
};

} // namespace assetgen
