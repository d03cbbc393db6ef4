#include "SdlRendererImpl.h"

#include "engine/core/Log.h"
#include "engine/servers/ImageDecoder.h"

#include <algorithm>
#include <limits>

namespace engine {

using sdl::Binding;
using sdl::Tinted;

namespace sdl {

void releaseBinding(void* handle) {
    auto* b = static_cast<Binding*>(handle);
    b->owner->forget(b);
}

bool staleBinding(void* handle) {
    auto* b = static_cast<Binding*>(handle);
    // A picture that changes again mid-way starts over from its new pixels.
    b->dropNext();
    b->stale = b->owner->heldBand && b->texture;
    return b->stale;
}

} // namespace sdl

SdlRenderer::Impl::~Impl() {
    for (Binding* b : bindings) {
        b->source->rendererHandle = nullptr;
        b->source->releaseHandle = nullptr;
        b->source->staleHandle = nullptr;
        b->destroyTextures();
        delete b;
    }
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
}

void SdlRenderer::Impl::forget(Binding* b) {
    bindings.erase(std::find(bindings.begin(), bindings.end(), b));
    b->destroyTextures();
    delete b;
}

namespace {

/// Lets go of the texture's upload, as a reload that cannot keep it does.
void letGo(Texture& texture) {
    texture.releaseHandle(texture.rendererHandle);
    texture.rendererHandle = nullptr;
    texture.releaseHandle = nullptr;
    texture.staleHandle = nullptr;
}

double msSince(Uint64 started) {
    return double(SDL_GetPerformanceCounter() - started) * 1000.0 / double(SDL_GetPerformanceFrequency());
}

} // namespace

Binding* SdlRenderer::Impl::ours(const Texture& texture) const {
    if (!texture.rendererHandle || texture.releaseHandle != &sdl::releaseBinding) return nullptr;
    auto* b = static_cast<Binding*>(texture.rendererHandle);
    return b->owner == this ? b : nullptr;
}

void SdlRenderer::Impl::adopt(Texture& texture, Binding* b) {
    if (texture.rendererHandle && texture.releaseHandle) texture.releaseHandle(texture.rendererHandle);
    bindings.push_back(b);
    texture.rendererHandle = b;
    texture.releaseHandle = &sdl::releaseBinding;
    texture.staleHandle = &sdl::staleBinding;
    if (b->texture) ++texture.drawnVersion; // what the edges' signature tells a new upload by
}

Binding* SdlRenderer::Impl::bindingFor(Texture& texture) {
    const int w = texture.getPixelsWide(), h = texture.getPixelsHigh();
    const int sw = Texture::scaledSize(w, ratio), sh = Texture::scaledSize(h, ratio);
    if (Binding* b = ours(texture)) {
        if (b->stale || b->filling()) {
            if (b->stale ? advanceBands(*b, texture, sw, sh) : finishBands(*b, texture, sw, sh)) return b;
            // Not in bands after all: uploaded anew, as if the reload had let the old one go.
            letGo(texture);
        } else if (!b->texture || (b->storedWidth == sw && b->storedHeight == sh) ||
                   (b->missingWidth == sw && b->missingHeight == sh)) {
            // Kept while it is this renderer's at this frame's scale (a failed upload included), or
            // at the scale it could not be had at.
            return b;
        }
    }
    Binding* old = ours(texture);

    auto* b = new Binding{this, nullptr, &texture};
    if (w > 0 && h > 0) b->texture = heldTexture(texture, sw, sh);
    if (b->texture) {
        b->storedWidth = sw;
        b->storedHeight = sh;
    } else if (w > 0 && h > 0) {
        std::vector<uint8_t> scratch;
        const uint8_t* pixels = texture.pixelsAt(ratio, scratch, b->storedWidth, b->storedHeight);
        SDL_Texture* t = pixels ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32,
                                                    SDL_TEXTUREACCESS_STATIC, b->storedWidth, b->storedHeight)
                                : nullptr;
        if (!t) {
            if (pixels)
                log("SdlRenderer: cannot make a %d x %d texture for '%s': %s", b->storedWidth,
                    b->storedHeight, texture.getPath().c_str(), SDL_GetError());
        } else {
            SDL_UpdateTexture(t, nullptr, pixels, b->storedWidth * 4);
            settle(t, texture);
        }
        b->texture = t;
    }
    if (!b->texture && old && old->texture) {
        // Its pixels cannot be had at this scale (yet: a host decoding them again says when they
        // can, and the texture then lets go of its upload): the old upload is drawn scaled.
        delete b;
        old->missingWidth = sw;
        old->missingHeight = sh;
        return old;
    }
    // Uploaded for another renderer or scale (or never): this renderer takes it over. A failed
    // upload is kept too (without a texture), so that it is reported once, not per frame.
    adopt(texture, b);
    return b;
}

bool SdlRenderer::Impl::prepare(Texture& texture, float atRatio, double budgetMs) {
    const int w = texture.getPixelsWide(), h = texture.getPixelsHigh();
    if (w <= 0 || h <= 0) return true;
    const int sw = Texture::scaledSize(w, atRatio), sh = Texture::scaledSize(h, atRatio);
    Binding* b = ours(texture);
    if (b && (b->stale || b->filling())) {
        // A replacement, or a first upload, under way: its next bands.
        const bool atSize = b->stale || (b->storedWidth == sw && b->storedHeight == sh);
        if (atSize && beginBands(*b, texture.heldPicture(), sw, sh)) {
            double spent = 0;
            const Fill got = fillBands(*b, sw, sh, budgetMs, spent);
            if (got == Fill::whole) swapIn(*b, texture, sw, sh);
            if (got != Fill::failed) return got == Fill::whole;
        }
        letGo(texture);
        b = nullptr;
    }
    if (b && (!b->texture || (b->storedWidth == sw && b->storedHeight == sh))) return true;
    if (!b) {
        // A first upload of a held picture: bands into a texture of its own, drawn once whole.
        auto* first = new Binding{this, nullptr, &texture};
        if (beginBands(*first, texture.heldPicture(), sw, sh)) {
            first->storedWidth = sw;
            first->storedHeight = sh;
            adopt(texture, first);
            double spent = 0;
            const Fill got = fillBands(*first, sw, sh, budgetMs, spent);
            if (got == Fill::whole) swapIn(*first, texture, sw, sh);
            if (got != Fill::failed) return got == Fill::whole;
            letGo(texture);
        } else {
            delete first;
        }
    }
    // Whole, as the draw would upload it.
    const float frameRatio = ratio;
    ratio = atRatio;
    bindingFor(texture);
    ratio = frameRatio;
    return true;
}

bool SdlRenderer::Impl::beginBands(Binding& b, const HeldPicture* held, int storedWidth, int storedHeight) {
    if (!heldBand || !held || held->width != storedWidth || held->height != storedHeight) {
        b.dropNext();
        return false;
    }
    if (b.nextPicture == held) return true;
    b.dropNext();
    b.next = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, storedWidth,
                               storedHeight);
    if (!b.next) return false;
    b.nextPicture = held;
    return true;
}

SdlRenderer::Impl::Fill SdlRenderer::Impl::fillBands(Binding& b, int storedWidth, int storedHeight,
                                                     double budgetMs, double& spentMs) {
    const Uint64 started = SDL_GetPerformanceCounter();
    const int bandRows = std::max(1, bandPixels / storedWidth);
    spentMs = 0;
    while (b.nextRows < storedHeight) {
        const int rows = std::min(bandRows, storedHeight - b.nextRows);
        const SdlRenderer::Band got = heldBand(b.next, *b.nextPicture, b.nextRows, rows);
        spentMs = msSince(started);
        if (got == SdlRenderer::Band::failed) {
            b.dropNext();
            return Fill::failed;
        }
        if (got == SdlRenderer::Band::notYet) return Fill::partly;
        b.nextRows += rows;
        if (b.nextRows < storedHeight && spentMs >= budgetMs) return Fill::partly;
    }
    return Fill::whole;
}

void SdlRenderer::Impl::swapIn(Binding& b, Texture& texture, int storedWidth, int storedHeight) const {
    b.destroyTinted();
    if (b.texture) SDL_DestroyTexture(b.texture);
    b.texture = b.next;
    b.next = nullptr;
    b.nextPicture = nullptr;
    b.nextRows = 0;
    b.stale = false;
    b.storedWidth = storedWidth;
    b.storedHeight = storedHeight;
    b.missingWidth = b.missingHeight = 0;
    settle(b.texture, texture);
    ++texture.drawnVersion;
}

bool SdlRenderer::Impl::advanceBands(Binding& b, Texture& texture, int storedWidth, int storedHeight) {
    if (!beginBands(b, texture.heldPicture(), storedWidth, storedHeight)) return false;
    // One band a frame at least, so that it completes however busy the frames are; the rest as
    // the budget allows, shared by every picture going up.
    if (b.bandFrame == frames || (bandMs >= bandBudgetMs && bandMs > 0)) return true;
    b.bandFrame = frames;
    double spent = 0;
    const Fill got = fillBands(b, storedWidth, storedHeight, bandBudgetMs - bandMs, spent);
    bandMs += std::max(spent, 1e-3);
    if (got == Fill::failed) return false;
    // Whole: drawn from now on in place of the old pixels.
    if (got == Fill::whole) swapIn(b, texture, storedWidth, storedHeight);
    return true;
}

bool SdlRenderer::Impl::finishBands(Binding& b, Texture& texture, int storedWidth, int storedHeight) {
    // Drawn before its last band: the rest now, never a frame without the picture.
    if (b.storedWidth != storedWidth || b.storedHeight != storedHeight ||
        !beginBands(b, texture.heldPicture(), storedWidth, storedHeight))
        return false;
    double spent = 0;
    if (fillBands(b, storedWidth, storedHeight, std::numeric_limits<double>::infinity(), spent) !=
        Fill::whole)
        return false;
    swapIn(b, texture, storedWidth, storedHeight);
    return true;
}

void SdlRenderer::Impl::settle(SDL_Texture* t, Texture& texture) const {
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    // The software renderer's linear stretch bleeds neighbouring texels far into each other;
    // nearest keeps its pictures exact (the art is resampled to the screen's scale, so it is mostly
    // drawn 1:1 anyway).
    SDL_SetTextureScaleMode(t, software ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    // The renderer holds the picture now; a file can give it again if ever needed.
    texture.releasePixels();
}

SDL_Texture* SdlRenderer::Impl::heldTexture(Texture& texture, int storedWidth, int storedHeight) const {
    const HeldPicture* held = heldUpload ? texture.heldPicture() : nullptr;
    if (!held || held->width != storedWidth || held->height != storedHeight) return nullptr;
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                       storedWidth, storedHeight);
    if (t && heldUpload(t, *held)) {
        settle(t, texture);
        return t;
    }
    // Decoded again into memory by the caller, which reports what fails there.
    if (t) SDL_DestroyTexture(t);
    return nullptr;
}

Tinted* SdlRenderer::Impl::tintedRegion(Binding& b, const SDL_Rect& src, Color4B color) {
    ++draws;
    for (Tinted& t : b.tinted) {
        if (t.r == color.r && t.g == color.g && t.b == color.b && SDL_RectEquals(&t.src, &src)) {
            t.lastUse = draws;
            return &t;
        }
    }
    if (b.tinted.size() >= sdl::kTintedPerTexture) {
        auto oldest =
            std::min_element(b.tinted.begin(), b.tinted.end(),
                             [](const Tinted& x, const Tinted& y) { return x.lastUse < y.lastUse; });
        if (oldest->texture) SDL_DestroyTexture(oldest->texture);
        b.tinted.erase(oldest);
    }
    SDL_Texture* t =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, src.w, src.h);
    std::vector<uint32_t> pixels;
    if (t) {
        // The same modulation SDL would apply per frame, applied once by a copy without blending.
        SDL_Texture* previous = SDL_GetRenderTarget(renderer);
        SDL_SetRenderTarget(renderer, t);
        SDL_SetTextureColorMod(b.texture, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(b.texture, 255);
        SDL_SetTextureBlendMode(b.texture, SDL_BLENDMODE_NONE);
        SDL_RenderCopy(renderer, b.texture, &src, nullptr);
        pixels.resize(std::size_t(src.w) * std::size_t(src.h));
        if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), src.w * 4) != 0)
            pixels.clear();
        SDL_SetRenderTarget(renderer, previous);
        SDL_SetTextureBlendMode(b.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    }
    b.tinted.push_back({src, color.r, color.g, color.b, t, draws, std::move(pixels)});
    return &b.tinted.back();
}

} // namespace engine
