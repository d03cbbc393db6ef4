#pragma once

#include "engine/core/Ref.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class HeldPicture;

/// A picture as a renderer draws it: its size in its own pixels (which texture rectangles are
/// measured in), its pixels at the ratio the renderer stores it, and a slot for the renderer's
/// upload. The scene's Texture2D is the one the engine makes.
class Texture : public Ref {
public:
    virtual int getPixelsWide() const = 0;
    virtual int getPixelsHigh() const = 0;
    /// Every pixel fully opaque: drawn untinted and unfaded, it needs no blending.
    virtual bool isOpaque() const = 0;
    /// Unique for the life of the process (an address may be reused, an id is not).
    virtual uint64_t getId() const = 0;
    /// Where the picture came from, for messages; empty for pixels made in memory.
    virtual const std::string& getPath() const = 0;
    /// The pixels at `ratio` of the picture's size, storedWidth x storedHeight RGBA8, either held
    /// or made into `scratch`; null (with one log line) when none can be had.
    virtual const uint8_t* pixelsAt(float ratio, std::vector<uint8_t>& scratch, int& storedWidth,
                                    int& storedHeight) const = 0;
    /// The picture at the ratio the texture stores it, when the host that decoded it keeps the
    /// pixels (then `pixelsAt` decodes them again if a renderer needs them in memory); else null.
    virtual const HeldPicture* heldPicture() const { return nullptr; }
    /// Drops the held pixels (and a held picture) if they can be had again; the size stays.
    virtual void releasePixels() = 0;

    /// Backend object the renderer attaches (e.g. an SDL_Texture), freed with the texture.
    void* rendererHandle = nullptr;
    void (*releaseHandle)(void*) = nullptr;
    /// Tells the upload that the pixels changed in place (a reload): true when the renderer keeps
    /// drawing it until it has uploaded the new ones itself (the handle stays), false to let it go
    /// as releaseHandle does. Null: let go.
    bool (*staleHandle)(void*) = nullptr;
    /// Bumped by a renderer each time it starts drawing other pixels for this texture (an upload
    /// put in place): the id stays through a reload, and a banded one shows only once it is whole.
    uint64_t drawnVersion = 0;

    /// round(size x ratio), at least 1.
    static int scaledSize(int size, float ratio);
};

/// A ratio this close to 1 is 1: the art is then used as it is, unfiltered.
float snapRatio(float ratio);

/// The one rule for how pictures meet the screen: screen pixels per art pixel, given the target's
/// pixels per design unit and the content scale (art pixels per design unit); 1 when either is
/// not positive.
float artToScreenRatio(float pixelsPerUnit, float contentScale);

} // namespace engine
