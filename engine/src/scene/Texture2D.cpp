/*
 * Loads PNG files into RGBA pixels in memory and shares the resulting textures by full path. A
 * request resolves the name, looks for a cached texture, and only then reads and decodes the file.
 * The cache holds one reference to each texture until removeAll, which also forgets the recorded
 * failures. A renderer's upload hangs on the texture through rendererHandle and releaseHandle.
 */
#include "engine/scene/Texture2D.h"

#include "scene/BitmapFont.h"

#include "engine/core/Director.h"
#include "engine/core/FileUtils.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

namespace engine {

Texture2D::~Texture2D() {
    // Frees the renderer's upload along with the pixels. A renderer destroyed first has set both
    // handles to null, so nothing is called on it here.
    if (rendererHandle && releaseHandle) releaseHandle(rendererHandle);
}

Texture2D* Texture2D::createWithFile(const std::string& fullPath) {
    std::ifstream in(fullPath, std::ios::binary);
    if (!in) {
        log("Texture2D: cannot read image file '%s'", fullPath.c_str());
        return nullptr;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int w = 0, h = 0, channels = 0;
    // The final 4 makes the decoder deliver four channels whatever the file has, so w * h * 4
    // bytes is right for a grey or RGB picture too.
    stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()),
                                          &w, &h, &channels, 4);
    if (!data) {
        log("Texture2D: cannot decode image file '%s': %s", fullPath.c_str(), stbi_failure_reason());
        return nullptr;
    }
    std::vector<uint8_t> rgba(data, data + std::size_t(w) * std::size_t(h) * 4);
    stbi_image_free(data);
    Texture2D* texture = createWithPixels(w, h, std::move(rgba));
    texture->path_ = fullPath;
    return texture;
}

// Returns a texture even for bad input: 2 x 3 pixels need 24 bytes, and with any other count the
// result is an empty 0 x 0 texture, not null.
Texture2D* Texture2D::createWithPixels(int width, int height, std::vector<uint8_t> rgba) {
    auto* texture = new Texture2D();
    // A size that does not match the pixels would make every reader run off the end.
    if (width < 0 || height < 0 || rgba.size() != std::size_t(width) * std::size_t(height) * 4) {
        log("Texture2D: %zu bytes are not %d x %d RGBA pixels", rgba.size(), width, height);
        width = height = 0;
        rgba.clear();
    }
    texture->width_ = width;
    texture->height_ = height;
    texture->pixels_ = std::move(rgba);
    return autoreleased(texture);
}

// The size in design units: 200 pixels at a content scale of 2 are 100 units wide.
Size Texture2D::getContentSize() const {
    const float scale = Director::getInstance()->getContentScaleFactor();
    return {float(width_) / scale, float(height_) / scale};
}

// --- TextureCache --------------------------------------------------------------------------------

namespace {
/// Names and paths already reported missing or undecodable, so that a frame loop asking again does not flood
/// the log.
std::set<std::string>& reportedMissingImages() {
    static std::set<std::string> names;
    return names;
}
} // namespace

TextureCache* TextureCache::getInstance() {
    // Never destroyed: sprites released during static destruction still reach it.
    static TextureCache* cache = new TextureCache();
    return cache;
}

TextureCache::~TextureCache() {
    removeAll();
}

Texture2D* TextureCache::addImage(const std::string& file) {
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(file);
    if (fullPath.empty()) {
        // The insertion succeeds only the first time, so one name is logged once; the search
        // itself is repeated on each call.
        if (reportedMissingImages().insert(file).second)
            log("TextureCache: no image file '%s' in the search paths", file.c_str());
        return nullptr;
    }
    auto it =
        std::find_if(textures_.begin(), textures_.end(), [&](const auto& e) { return e.first == fullPath; });
    if (it != textures_.end()) return it->second;
    // A file that failed to load is not opened again until removeAll clears the set.
    if (reportedMissingImages().count(fullPath)) return nullptr;
    Texture2D* texture = Texture2D::createWithFile(fullPath);
    if (!texture) {
        reportedMissingImages().insert(fullPath);
        return nullptr;
    }
    // This reference is the cache's own, given back in removeAll; without it the autoreleased
    // texture could be freed while still listed.
    texture->retain();
    textures_.emplace_back(fullPath, texture);
    return texture;
}

void TextureCache::removeAll() {
    // The list is emptied before any release, so code that reaches the cache while a texture is
    // being destroyed finds no dying entries.
    auto textures = std::move(textures_);
    textures_.clear();
    for (auto& [path, texture] : textures)
        texture->release();
    reportedMissingImages().clear();
    // Bitmap fonts hold their page textures: forgetting the textures forgets the fonts too.
    BitmapFont::clearCache();
}

} // namespace engine
