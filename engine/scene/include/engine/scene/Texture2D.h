#pragma once

#include "engine/core/Types.h"
#include "engine/servers/Texture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/// Decoded RGBA pixels of one image. Its size in design units is its pixel size divided by the
/// content scale factor (a 1920-pixel-high picture spans 480 units at scale 4).
///
/// The pixels may be stored at another size: on a screen whose pixels per design unit differ from
/// the art's, a picture is stored at the screen's scale (the sample ratio) and drawn 1:1. A
/// picture read from a file comes from the resource root's set for that scale (`sets/H/`, made at
/// build time) when there is one, else it is resized once from the next larger set or the master.
/// Sizes and sprite-frame rectangles stay in the master's pixels whatever the ratio. A picture
/// read from a file may drop its pixels once the renderer holds them (`releasePixels`) and reads
/// them again if it ever needs them.
class Texture2D : public Texture {
public:
    /// A decoded picture, made on any thread (see `decode`), turned into a texture on the UI thread.
    struct Decoded {
        int width = 0, height = 0;             // the picture's own size in pixels
        int storedWidth = 0, storedHeight = 0; // the size of `rgba`
        float ratio = 1.f;                     // storedWidth / width
        bool opaque = false;                   // every pixel fully opaque
        std::vector<uint8_t> rgba;
        std::string error; // why nothing was decoded; empty on success
    };

    /// Decodes a picture file with the current ImageDecoder; null (with one log line naming the
    /// file) when it cannot be read or no decoder is set. The pixels are kept at `preferredRatio()`.
    static Texture2D* createWithFile(const std::string& fullPath);
    /// A texture over RGBA8 pixels, row 0 at the top.
    static Texture2D* createWithPixels(int width, int height, std::vector<uint8_t> rgba);

    /// Reads and decodes the picture whose master is `fullPath`, at `ratio` of its size (1: as it
    /// is), from the smallest set that has it at least that large. Touches no engine state, so it
    /// may run on a worker thread; throws nothing (a failure is `error`).
    static Decoded decode(const std::string& fullPath, float ratio);
    /// Starts decoding `fullPaths` on the shared task pool at `ratio`; createWithFile for one of
    /// them waits for its result instead of decoding again.
    static void prefetch(const std::vector<std::string>& fullPaths, float ratio);
    /// Waits for every prefetch still running and forgets the results nobody took; before a fork,
    /// since a child has none of the pool's workers to finish them.
    static void dropPrefetched();

    /// The ratio for the current view (artToScreenRatio): its pixels per design unit over the
    /// content scale factor (a canvas without a view has one pixel per design unit).
    static float preferredRatio();
    /// `rgba` (width x height) filtered to storedWidth x storedHeight.
    static std::vector<uint8_t> resample(const std::vector<uint8_t>& rgba, int width, int height,
                                         int storedWidth, int storedHeight);
    /// How many pictures read from files `decode` has resized since the process started: none where
    /// each comes from the art set for its scale (text drawn at the content scale is not counted).
    static uint64_t picturesResized();
    int getPixelsWide() const override { return width_; }
    int getPixelsHigh() const override { return height_; }
    /// Size in design units at the current content scale.
    Size getContentSize() const;

    /// The stored pixels (storedWidth x storedHeight); empty once released.
    const std::vector<uint8_t>& getPixels() const { return pixels_; }
    int getStoredWide() const { return storedWidth_; }
    int getStoredHigh() const { return storedHeight_; }
    float getSampleRatio() const { return ratio_; }
    /// Every pixel fully opaque: drawn untinted and unfaded, it needs no blending.
    bool isOpaque() const override { return opaque_; }
    const std::string& getPath() const override { return path_; }
    /// Unique for the life of the process (an address may be reused, an id is not).
    uint64_t getId() const override { return id_; }

    /// The pixels at `ratio` of the picture's size: the stored ones, else read from the file's
    /// set for that ratio (into `scratch`), else resampled from the stored ones. Null (with one log line)
    /// when none can be had.
    const uint8_t* pixelsAt(float ratio, std::vector<uint8_t>& scratch, int& storedWidth,
                            int& storedHeight) const override;
    /// Drops the stored pixels if they can be read again from the file; the size stays.
    void releasePixels() override;
    /// Reads the file again into this very texture (a file that arrived after it was first read):
    /// every sprite drawing it shows the new pixels from the next frame on. A file that cannot be
    /// read, or whose picture has another size (its sprite frames would not fit), leaves the old
    /// pixels in place with one log line; false then.
    bool reloadFile();

    ~Texture2D() override;

private:
    Texture2D();
    static Texture2D* fromDecoded(const std::string& fullPath, Decoded decoded);
    int width_ = 0, height_ = 0;
    int storedWidth_ = 0, storedHeight_ = 0;
    float ratio_ = 1.f;
    bool opaque_ = false;
    uint64_t id_ = 0;
    std::vector<uint8_t> pixels_;
    std::string path_;
};

/// Textures by full path, loaded once.
class TextureCache {
public:
    static TextureCache* getInstance();
    /// Resolves `file` through the search paths and loads it once; null when missing or undecodable.
    Texture2D* addImage(const std::string& file);
    /// A picture file has arrived or changed: the texture loaded from it (if any) reads it again in
    /// place (see Texture2D::reloadFile), and a file reported missing is looked for again.
    void reloadImage(const std::string& file);
    void removeAll();
    ~TextureCache();

private:
    TextureCache() = default;
    std::vector<std::pair<std::string, Texture2D*>> textures_;
};

} // namespace engine
