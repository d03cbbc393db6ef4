#pragma once

#include "Image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

/// One packed frame of the sheet, in the terms of the plist.
struct AtlasFrame {
    std::string name;
    PixelRect frame;           // where the trimmed pixels sit in the texture
    PixelRect sourceColorRect; // where they sat in the untrimmed picture
    int sourceWidth = 0;
    int sourceHeight = 0;
    int offsetX = 0; // centre of the trimmed rect minus centre of the source, y up
    int offsetY = 0;
};

/// Packs named pictures into one texture and describes them in the texture-packer plist layout
/// (format 2): transparent borders are trimmed, nothing is rotated, and every frame is framed by
/// a copy of its own edge pixels so that filtering never pulls in a neighbour.
class AtlasBuilder {
public:
    /// Largest texture side the app's renderer is guaranteed to accept.
    static constexpr int kMaxSide = 4096;

    /// Adds a picture under a frame name; names must be unique.
    void add(std::string name, const Image& picture);

    /// Packs everything; throws std::runtime_error when the frames do not fit in kMaxSide.
    void pack();

    const std::vector<AtlasFrame>& frames() const { return frames_; }
    int width() const { return width_; }
    int height() const { return height_; }

    /// The packed texture as 8-bit RGBA rows.
    const std::vector<std::uint8_t>& texture() const { return texture_; }

    /// The plist text naming the given texture file.
    std::string plist(const std::string& textureFileName) const;

private:
    struct Entry {
        AtlasFrame frame;
        std::vector<std::uint8_t> pixels; // trimmed, 8-bit straight alpha
    };

    static constexpr int kExtrude = 2;
    static constexpr int kGap = 2;

public:
    /// Texels around each frame that belong to its cell alone (its extruded edge, then its gap).
    static constexpr int kCellBorder = kExtrude + kGap;

    std::vector<Entry> entries_;
    std::vector<AtlasFrame> frames_;
    std::vector<std::uint8_t> texture_;
    int width_ = 0;
    int height_ = 0;
};

} // namespace assetgen
