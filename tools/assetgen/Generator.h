#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace assetgen {

/// Where the generator writes and which installed fonts it starts from.
struct GeneratorOptions {
    std::filesystem::path outputRoot;
    std::filesystem::path displayFont; // shipped as fonts/Starjedi.ttf; titles and the bitmap font
    std::filesystem::path sansFont;    // shipped as fonts/MyriadPro-Regular.otf
    std::filesystem::path boldFont;    // the words on the controls
    unsigned threads = 0;              // 0: one per hardware thread
};

/// Produces the whole resource tree of the app: the sprite sheet, the background, the hilts,
/// the bitmap font, the copied fonts with their notice, and the sounds.
class Generator {
public:
    explicit Generator(GeneratorOptions options);

    /// Writes every file; throws std::runtime_error naming what failed.
    void run() const;

    /// Paths, relative to the output root, of every file that run() writes.
    static std::vector<std::string> outputFiles();

private:
    GeneratorOptions options_;
};

} // namespace assetgen
