#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/// Turns UTF-8 text into pixels with a font file, for the scene's TrueType labels. The host picks
/// the backend (the platform's TrueType one, see `trueTypeDecoder`) and makes it current; with
/// none, no TrueType text can be made. Faces are opened by the caller, which keeps them.
class TextDecoder {
public:
    enum class Align { Left, Center, Right };
    /// White glyphs over transparent pixels, RGBA8, row 0 at the top.
    struct Pixels {
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
    };

    virtual ~TextDecoder() = default;
    /// Readies the decoder; false, with the reason in `why`, when it cannot make text at all.
    virtual bool ready(std::string& why) = 0;
    /// Opens the font file at `pixelSize`: a face number, or -1 with the reason in `why`.
    virtual int openFace(const std::string& path, int pixelSize, std::string& why) = 0;
    /// The height of one line of `face` in pixels.
    virtual int lineHeight(int face) const = 0;
    /// Renders `text` (well-formed UTF-8) with `face`, broken at newlines and, when `wrapWidth` is
    /// positive, wrapped within that many pixels, each line aligned; false with the reason in `why`.
    virtual bool render(int face, const std::string& text, Align align, uint32_t wrapWidth, Pixels& out,
                        std::string& why) = 0;

    /// The decoder labels use; null until the host sets one.
    static TextDecoder* current();
    static void setCurrent(TextDecoder* decoder);
};

} // namespace engine
