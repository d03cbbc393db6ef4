#pragma once

#include "engine/core/Ref.h"
#include "engine/core/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/// Decoded RGBA pixels of one image. Its size in design units is its pixel size divided by the
/// content scale factor (a 1920-pixel-high picture spans 480 units at scale 4).
class Texture2D : public Ref {
public:
    /// Decodes a PNG; null (with one log line naming the file) when it cannot be read.
    static Texture2D* createWithFile(const std::string& fullPath);
    /// A texture over RGBA8 pixels, row 0 at the top.
    static Texture2D* createWithPixels(int width, int height, std::vector<uint8_t> rgba);

    int getPixelsWide() const { return width_; }
    int getPixelsHigh() const { return height_; }
    /// Size in design units at the current content scale.
    Size getContentSize() const;
    const std::vector<uint8_t>& getPixels() const { return pixels_; }
    const std::string& getPath() const { return path_; }

    /// Backend object the renderer attaches (e.g. an SDL_Texture), freed with the texture.
    void* rendererHandle = nullptr;
    void (*releaseHandle)(void*) = nullptr;
    ~Texture2D() override;

private:
    Texture2D() = default;
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
    std::string path_;
};

/// Textures by full path, loaded once.
class TextureCache {
public:
    static TextureCache* getInstance();
    /// Resolves `file` through the search paths and loads it once; null when missing or undecodable.
    Texture2D* addImage(const std::string& file);
    void removeAll();
    ~TextureCache();

private:
    TextureCache() = default;
    std::vector<std::pair<std::string, Texture2D*>> textures_;
};

} // namespace engine
