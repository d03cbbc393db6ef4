#pragma once

#include "OutputTree.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace assetgen {

/// Every picture written at the art's own scale (the master, for 1920-pixel-high frames) and
/// again, resized, for the other frame heights the app meets: `sets/H/` mirrors the master's
/// paths, and `sets/H/sizes.txt` gives the master's size of each of its pictures.
class ArtSets {
public:
    /// The frame height the art is drawn for: 480 design units at the content scale 4.
    static constexpr int kMasterHeight = 1920;
    /// The frame heights that have a set of their own beside the master.
    static const std::vector<int>& heights();
    /// "sets/H/", the folder of the set for frames H pixels high.
    static std::string folder(int height);
    /// A master side of `size` pixels in the set for H-pixel-high frames: round(size x ratio),
    /// with the ratio a float as the app computes it.
    static int scaledSize(int size, int height);
    /// `rgba` (width x height) resized to outWidth x outHeight as the app resizes a picture: stb,
    /// the colours weighted by alpha, edges clamped, the default filters.
    static std::vector<std::uint8_t> resize(const std::vector<std::uint8_t>& rgba, int width, int height,
                                            int outWidth, int outHeight);

    explicit ArtSets(const OutputTree& out) : out_(out) {}
    /// Writes the picture at `relative` (e.g. "res/png/background.png") in the master and in every
    /// set; safe to call from several threads.
    void write(const std::string& relative, const std::vector<std::uint8_t>& rgba, int width, int height);
    /// Writes each set's sizes.txt, once every picture is written.
    void writeSizes() const;
    /// The paths (relative to the output root) of every set file written for `pictures`.
    static std::vector<std::string> outputFiles(const std::vector<std::string>& pictures);

private:
    struct Entry {
        std::string relative;
        int width, height;
    };
    const OutputTree& out_;
    std::mutex mutex_;
    std::vector<Entry> written_;
};

} // namespace assetgen
