#pragma once

// What the SDL renderer's files share: the renderer's state and the uploads it keeps for each
// texture (SdlUpload.cpp), the frame's drawing (SdlRenderer.cpp), the software target's blend
// (SdlBlend.cpp) and the read-back (SdlScreenshot.cpp).

#include "engine/platform/sdl/SdlRenderer.h"
#include "engine/servers/Texture.h"

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace engine {

namespace sdl {

/// A texture region with a tint applied once, for the software renderer, whose per-pixel colour
/// modulation is its slowest path. Drawn with only the alpha left to apply.
struct Tinted {
    SDL_Rect src;
    Uint8 r, g, b;
    SDL_Texture* texture;
    uint64_t lastUse;
    /// The same pixels as ARGB8888 words, for blending them straight into the target.
    std::vector<uint32_t> pixels;
};

/// What a Texture holds for its upload: the SDL texture and the renderer that owns it, at which
/// sample ratio it was made, and its tinted regions. The texture frees it through releaseBinding;
/// a renderer that goes first detaches all of its own.
struct Binding {
    SdlRenderer::Impl* owner;
    SDL_Texture* texture;
    Texture* source;
    int storedWidth = 0, storedHeight = 0;
    /// The size it was wanted at and could not be had at: drawn scaled from this one meanwhile.
    int missingWidth = 0, missingHeight = 0;
    std::vector<Tinted> tinted;
    /// The source's pixels changed (a reload) and `texture` still holds the old ones: drawn until
    /// `next` holds the new picture whole.
    bool stale = false;
    /// The new upload, filled a band at a time from `nextPicture`: rows [0, nextRows) so far. With
    /// no `texture` it is the first upload, brought forward (SdlRenderer::prepare) at storedWidth x
    /// storedHeight.
    SDL_Texture* next = nullptr;
    const HeldPicture* nextPicture = nullptr;
    int nextRows = 0;
    /// The renderer's frame in which bands last went into `next`.
    uint64_t bandFrame = 0;

    /// A first upload in bands, not whole yet.
    bool filling() const { return !texture && next; }
    void dropNext() {
        if (next) SDL_DestroyTexture(next);
        next = nullptr;
        nextPicture = nullptr;
        nextRows = 0;
    }
    void destroyTinted() {
        for (Tinted& t : tinted)
            if (t.texture) SDL_DestroyTexture(t.texture);
        tinted.clear();
    }
    void destroyTextures() {
        destroyTinted();
        dropNext();
        if (texture) SDL_DestroyTexture(texture);
        texture = nullptr;
    }
};

/// Tinted regions kept per texture: the glow changes colour with the saber, rarely more often.
constexpr std::size_t kTintedPerTexture = 4;

/// Frees a texture's upload when the texture goes first (its releaseHandle).
void releaseBinding(void* handle);
/// Keeps a texture's upload drawn while its new pixels go up in bands (its staleHandle).
bool staleBinding(void* handle);

} // namespace sdl

struct SdlRenderer::Impl {
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr; // owned, offscreen only
    SDL_Renderer* renderer = nullptr;
    bool software = false;
    std::vector<sdl::Binding*> bindings;
    SdlRenderer::HeldUpload heldUpload = nullptr;
    SdlRenderer::HeldBand heldBand = nullptr;
    int bandPixels = 0;
    double bandBudgetMs = 0;
    /// Frames begun, and the time this frame's bands took so far.
    uint64_t frames = 0;
    double bandMs = 0;
    /// Target pixels per art pixel in the current frame: textures are stored at this ratio.
    float ratio = 1.f;
    /// The frame's clear, held back until the first draw: an opaque picture over the whole target
    /// makes it unnecessary.
    bool clearPending = false;
    Color4B clearColor{0, 0, 0, 255};
    uint64_t draws = 0;

    ~Impl();

    void forget(sdl::Binding* b);

    void settleClear() {
        if (!clearPending) return;
        clearPending = false;
        SDL_SetRenderDrawColor(renderer, clearColor.r, clearColor.g, clearColor.b, clearColor.a);
        SDL_RenderClear(renderer);
    }

    /// The texture's upload at this frame's ratio, made (or made again) when it is not this
    /// renderer's at that ratio.
    sdl::Binding* bindingFor(Texture& texture);
    /// The texture's upload when it is this renderer's, else null.
    sdl::Binding* ours(const Texture& texture) const;
    /// The texture takes `b` as its upload, letting go of any other it had.
    void adopt(Texture& texture, sdl::Binding* b);
    /// See SdlRenderer::prepare, at `atRatio`.
    bool prepare(Texture& texture, float atRatio, double budgetMs);
    /// The texture's held picture uploaded by `heldUpload` into a new texture of that size; null
    /// when it has none of that size or the upload fails.
    SDL_Texture* heldTexture(Texture& texture, int storedWidth, int storedHeight) const;
    /// This frame's bands of the stale binding's new picture (at storedWidth x storedHeight), and
    /// the new texture swapped in once whole; false when it cannot go up in bands (then it is
    /// uploaded as any other, and `next` is gone).
    bool advanceBands(sdl::Binding& b, Texture& texture, int storedWidth, int storedHeight);
    /// A first upload in bands (b.filling()) made whole for this frame at storedWidth x
    /// storedHeight: its bands left, all at once; false when they cannot all go now (then it is
    /// uploaded as any other).
    bool finishBands(sdl::Binding& b, Texture& texture, int storedWidth, int storedHeight);
    /// Readies b.next for bands of `held` (begun anew for a picture other than the one under way);
    /// false when that picture cannot go up in bands at storedWidth x storedHeight.
    bool beginBands(sdl::Binding& b, const HeldPicture* held, int storedWidth, int storedHeight);
    enum class Fill { whole, partly, failed };
    /// The next bands of b.nextPicture into b.next, for up to `budgetMs` (one band at least):
    /// whole once every row is there, partly while some are left (the budget ran out or a band is
    /// not ready), failed when one cannot go (then `next` is gone). `spentMs` gets the time taken.
    Fill fillBands(sdl::Binding& b, int storedWidth, int storedHeight, double budgetMs, double& spentMs);
    /// b.next, whole, drawn from now on in place of b.texture.
    void swapIn(sdl::Binding& b, Texture& texture, int storedWidth, int storedHeight) const;
    /// A texture just filled: its blending and filtering set, the source's pixels let go.
    void settle(SDL_Texture* t, Texture& texture) const;

    /// `src` of the binding's texture multiplied by the tint, made once and kept.
    sdl::Tinted* tintedRegion(sdl::Binding& b, const SDL_Rect& src, Color4B color);

    /// The surface this renderer draws into, when its pixels can be blended into directly: the
    /// software renderer's 32-bit target, no render target set.
    SDL_Surface* directTarget() {
        if (!software || SDL_GetRenderTarget(renderer)) return nullptr;
        SDL_Surface* s = surface ? surface : (window ? SDL_GetWindowSurface(window) : nullptr);
        if (!s || !s->format) return nullptr;
        const Uint32 f = s->format->format;
        return f == SDL_PIXELFORMAT_ARGB8888 || f == SDL_PIXELFORMAT_RGB888 ? s : nullptr;
    }
};

} // namespace engine
