#include "engine/platform/sdl/SdlRenderer.h"

#include "engine/core/Log.h"
#include "engine/scene/Director.h"
#include "engine/scene/Texture2D.h"

#include <SDL.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include <cstdio>

namespace engine {

namespace {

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

/// x / 255 for x in [0, 255 x 255], as SDL's blitters divide (exactly, without a division).
inline uint32_t div255(uint32_t x) {
    return (x + 1 + (x >> 8)) >> 8;
}

#if defined(__SSE2__)
/// div255 in each 16-bit lane.
inline __m128i div255x8(__m128i x) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)), 8);
}

/// Two ARGB8888 pixels widened to 16-bit lanes (b g r a b g r a), blended as in blendOnto.
inline __m128i blend2(__m128i s, __m128i d, __m128i alpha, __m128i alphaLanes, __m128i keepTargetAlpha) {
    // The texel's alpha in all four lanes of its pixel, faded.
    __m128i sa =
        _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    sa = div255x8(_mm_mullo_epi16(sa, alpha));
    // Colours weighted by it; the alpha lane carries the alpha itself.
    __m128i sw = div255x8(_mm_mullo_epi16(s, sa));
    sw = _mm_or_si128(_mm_andnot_si128(alphaLanes, sw), _mm_and_si128(alphaLanes, sa));
    const __m128i k = _mm_sub_epi16(_mm_set1_epi16(255), sa);
    const __m128i out = _mm_add_epi16(sw, div255x8(_mm_mullo_epi16(k, d)));
    return _mm_and_si128(out, keepTargetAlpha);
}
#endif

/// Blends `src` (w x h ARGB8888 words, straight alpha) faded by `alpha` onto the 32-bit target
/// rows at (x, y), clipped, with the arithmetic of SDL's own modulate-and-blend blitter, so the
/// pixels are the ones SDL would give; the target's alpha is kept when it has one.
void blendOnto(SDL_Surface* target, const std::vector<uint32_t>& src, int w, int h, int x, int y, Uint8 alpha,
               bool targetHasAlpha) {
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(target->w, x + w), y1 = std::min(target->h, y + h);
    const uint32_t a = alpha, keepAlpha = targetHasAlpha ? 0xffu : 0u;
#if defined(__SSE2__)
    const __m128i alphaV = _mm_set1_epi16(short(alpha));
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i keepV = targetHasAlpha ? _mm_set1_epi16(-1) : _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i zero = _mm_setzero_si128();
#endif
    for (int ty = y0; ty < y1; ++ty) {
        const uint32_t* s = src.data() + std::size_t(ty - y) * std::size_t(w) + std::size_t(x0 - x);
        auto* d = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target->pixels) +
                                              std::ptrdiff_t(ty) * target->pitch) +
                  x0;
        const int n = x1 - x0;
        int i = 0;
#if defined(__SSE2__)
        for (; i + 4 <= n; i += 4) {
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            const __m128i lo =
                blend2(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero), alphaV, alphaLanes, keepV);
            const __m128i hi =
                blend2(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero), alphaV, alphaLanes, keepV);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
        }
#endif
        // Without branches: a transparent texel leaves the target as it is and an opaque one
        // replaces it through the same sums (x * 255 / 255 is x).
        for (; i < n; ++i) {
            const uint32_t sp = s[i];
            const uint32_t sa = div255((sp >> 24) * a);
            const uint32_t sr = div255(((sp >> 16) & 0xff) * sa);
            const uint32_t sg = div255(((sp >> 8) & 0xff) * sa);
            const uint32_t sb = div255((sp & 0xff) * sa);
            const uint32_t dp = d[i], k = 255 - sa;
            const uint32_t dr = sr + div255(k * ((dp >> 16) & 0xff));
            const uint32_t dg = sg + div255(k * ((dp >> 8) & 0xff));
            const uint32_t db = sb + div255(k * (dp & 0xff));
            const uint32_t da = (sa + div255(k * (dp >> 24))) & keepAlpha;
            d[i] = (da << 24) | (dr << 16) | (dg << 8) | db;
        }
    }
}

/// What a Texture2D holds for its upload: the SDL texture and the renderer that owns it, at which
/// sample ratio it was made, and its tinted regions. The texture frees it through releaseBinding;
/// a renderer that goes first detaches all of its own.
struct Binding {
    SdlRenderer::Impl* owner;
    SDL_Texture* texture;
    Texture2D* source;
    int storedWidth = 0, storedHeight = 0;
    std::vector<Tinted> tinted;

    void destroyTextures() {
        for (Tinted& t : tinted)
            if (t.texture) SDL_DestroyTexture(t.texture);
        tinted.clear();
        if (texture) SDL_DestroyTexture(texture);
        texture = nullptr;
    }
};

/// Tinted regions kept per texture: the glow changes colour with the saber, rarely more often.
constexpr std::size_t kTintedPerTexture = 4;

void releaseBinding(void* handle);

} // namespace

struct SdlRenderer::Impl {
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr; // owned, offscreen only
    SDL_Renderer* renderer = nullptr;
    bool software = false;
    std::vector<Binding*> bindings;
    /// Target pixels per art pixel in the current frame: textures are stored at this ratio.
    float ratio = 1.f;
    /// The frame's clear, held back until the first draw: an opaque picture over the whole target
    /// makes it unnecessary.
    bool clearPending = false;
    Color4B clearColor{0, 0, 0, 255};
    uint64_t draws = 0;

    ~Impl() {
        for (Binding* b : bindings) {
            b->source->rendererHandle = nullptr;
            b->source->releaseHandle = nullptr;
            b->destroyTextures();
            delete b;
        }
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }

    void forget(Binding* b) {
        bindings.erase(std::find(bindings.begin(), bindings.end(), b));
        b->destroyTextures();
        delete b;
    }

    void settleClear() {
        if (!clearPending) return;
        clearPending = false;
        SDL_SetRenderDrawColor(renderer, clearColor.r, clearColor.g, clearColor.b, clearColor.a);
        SDL_RenderClear(renderer);
    }

    Binding* bindingFor(Texture2D& texture) {
        const int w = texture.getPixelsWide(), h = texture.getPixelsHigh();
        const int sw = Texture2D::scaledSize(w, ratio), sh = Texture2D::scaledSize(h, ratio);
        if (texture.rendererHandle && texture.releaseHandle == &releaseBinding) {
            auto* b = static_cast<Binding*>(texture.rendererHandle);
            // Kept while it is this renderer's at this frame's scale (a failed upload included).
            if (b->owner == this && (!b->texture || (b->storedWidth == sw && b->storedHeight == sh)))
                return b;
        }
        // Uploaded for another renderer or scale (or never): this renderer takes it over.
        if (texture.rendererHandle && texture.releaseHandle) texture.releaseHandle(texture.rendererHandle);
        texture.rendererHandle = nullptr;
        texture.releaseHandle = nullptr;

        auto* b = new Binding{this, nullptr, &texture};
        if (w > 0 && h > 0) {
            std::vector<uint8_t> scratch;
            const uint8_t* pixels = texture.pixelsAt(ratio, scratch, b->storedWidth, b->storedHeight);
            SDL_Texture* t =
                pixels ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                           b->storedWidth, b->storedHeight)
                       : nullptr;
            if (!t) {
                if (pixels)
                    log("SdlRenderer: cannot make a %d x %d texture for '%s': %s", b->storedWidth,
                        b->storedHeight, texture.getPath().c_str(), SDL_GetError());
            } else {
                SDL_UpdateTexture(t, nullptr, pixels, b->storedWidth * 4);
                SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
                // The software renderer's linear stretch bleeds neighbouring texels far into each
                // other; nearest keeps its pictures exact (the art is resampled to the screen's
                // scale, so it is mostly drawn 1:1 anyway).
                SDL_SetTextureScaleMode(t, software ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
                // The renderer holds the picture now; a file can give it again if ever needed.
                texture.releasePixels();
            }
            b->texture = t;
        }
        // A failed upload is kept too (without a texture), so that it is reported once, not per frame.
        bindings.push_back(b);
        texture.rendererHandle = b;
        texture.releaseHandle = &releaseBinding;
        return b;
    }

    /// `src` of the binding's texture multiplied by the tint, made once and kept.
    Tinted* tintedRegion(Binding& b, const SDL_Rect& src, Color4B color) {
        ++draws;
        for (Tinted& t : b.tinted) {
            if (t.r == color.r && t.g == color.g && t.b == color.b && SDL_RectEquals(&t.src, &src)) {
                t.lastUse = draws;
                return &t;
            }
        }
        if (b.tinted.size() >= kTintedPerTexture) {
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
            if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), src.w * 4) !=
                0)
                pixels.clear();
            SDL_SetRenderTarget(renderer, previous);
            SDL_SetTextureBlendMode(b.texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
        }
        b.tinted.push_back({src, color.r, color.g, color.b, t, draws, std::move(pixels)});
        return &b.tinted.back();
    }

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

namespace {

void releaseBinding(void* handle) {
    auto* b = static_cast<Binding*>(handle);
    b->owner->forget(b);
}

SDL_Vertex vertex(const AffineTransform& t, Vec2 local, SDL_Color color, SDL_FPoint uv) {
    const Vec2 p = t.apply(local);
    return {{p.x, p.y}, color, uv};
}

struct PngSink {
    std::FILE* file;
    bool failed = false;
};

void writeToFile(void* context, void* data, int size) {
    auto* sink = static_cast<PngSink*>(context);
    if (std::fwrite(data, 1, std::size_t(size), sink->file) != std::size_t(size)) sink->failed = true;
}

} // namespace

SdlRenderer::SdlRenderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SdlRenderer::~SdlRenderer() = default;

std::unique_ptr<SdlRenderer> SdlRenderer::createForWindow(SDL_Window* window, bool vsync) {
    auto impl = std::make_unique<Impl>();
    impl->window = window;
    // A software renderer asked for draws into the window's surface: backing that surface with an
    // accelerated texture gains it nothing and costs a GL context at start (a tenth of a second).
    const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (driver && SDL_strcasecmp(driver, "software") == 0 && !SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION))
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    impl->renderer = SDL_CreateRenderer(
        window, -1, Uint32(SDL_RENDERER_ACCELERATED) | (vsync ? Uint32(SDL_RENDERER_PRESENTVSYNC) : 0u));
    if (!impl->renderer) impl->renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!impl->renderer) {
        log("SdlRenderer: cannot make a renderer for the window: %s", SDL_GetError());
        return nullptr;
    }
    SDL_RendererInfo info{};
    impl->software =
        SDL_GetRendererInfo(impl->renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    SDL_SetRenderDrawBlendMode(impl->renderer, SDL_BLENDMODE_BLEND);
    return std::unique_ptr<SdlRenderer>(new SdlRenderer(std::move(impl)));
}

std::unique_ptr<SdlRenderer> SdlRenderer::createOffscreen(int width, int height) {
    auto impl = std::make_unique<Impl>();
    if (width <= 0 || height <= 0) {
        log("SdlRenderer: an offscreen frame of %d x %d pixels is empty", width, height);
        return nullptr;
    }
    impl->surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (impl->surface) impl->renderer = SDL_CreateSoftwareRenderer(impl->surface);
    if (!impl->renderer) {
        log("SdlRenderer: cannot make an offscreen frame of %d x %d pixels: %s", width, height,
            SDL_GetError());
        return nullptr;
    }
    impl->software = true;
    SDL_SetRenderDrawBlendMode(impl->renderer, SDL_BLENDMODE_BLEND);
    return std::unique_ptr<SdlRenderer>(new SdlRenderer(std::move(impl)));
}

int SdlRenderer::getPixelsWide() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(impl_->renderer, &w, &h);
    return w;
}

int SdlRenderer::getPixelsHigh() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(impl_->renderer, &w, &h);
    return h;
}

bool SdlRenderer::isOffscreen() const {
    return impl_->surface != nullptr;
}

SDL_Renderer* SdlRenderer::getSdlRenderer() const {
    // Whoever draws beside the scene draws over this frame's clear, never under it.
    impl_->settleClear();
    return impl_->renderer;
}

void SdlRenderer::beginFrame(Color4B clear) {
    impl_->clearColor = clear;
    impl_->clearPending = true;
    auto* director = Director::getInstance();
    const float scale = director->getContentScaleFactor();
    const float pixelScale = std::abs(canvasToPixels(director->getOpenGLView()).d);
    impl_->ratio = scale > 0.f && pixelScale > 0.f && std::abs(pixelScale / scale - 1.f) > 1e-4f
                       ? pixelScale / scale
                       : 1.f;
}

void SdlRenderer::drawTorchLamp() {
    SDL_Renderer* sdl = impl_->renderer;
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
    for (int r = 18; r > 0; r -= 3) {
        SDL_SetRenderDrawColor(sdl, 255, 244, 200, Uint8(255 - r * 10));
        SDL_Rect lamp{14 + (18 - r), 14 + (18 - r), r * 2, r * 2};
        SDL_RenderFillRect(sdl, &lamp);
    }
}

void SdlRenderer::endFrame() {
    impl_->settleClear();
    if (impl_->window)
        SDL_RenderPresent(impl_->renderer);
    else
        SDL_RenderFlush(impl_->renderer);
}

void SdlRenderer::drawTexturedQuad(Texture2D& texture, const Rect& r, bool rotated, const Rect& local,
                                   const AffineTransform& toWorld, Color4B color) {
    if (color.a == 0) return;
    Binding* binding = impl_->bindingFor(texture);
    SDL_Texture* t = binding->texture;
    if (!t) {
        impl_->settleClear();
        return;
    }
    // The texture may be stored resampled: its regions scale with it.
    const float kx = float(binding->storedWidth) / float(texture.getPixelsWide());
    const float ky = float(binding->storedHeight) / float(texture.getPixelsHigh());
    const bool resampled =
        binding->storedWidth != texture.getPixelsWide() || binding->storedHeight != texture.getPixelsHigh();

    // The quad's sides in pixels: ex along the image's width, ey along its height (upward).
    const Vec2 origin = toWorld.apply({local.getMinX(), local.getMinY()});
    const Vec2 ex = toWorld.apply({local.getMaxX(), local.getMinY()}) - origin;
    const Vec2 ey = toWorld.apply({local.getMinX(), local.getMaxY()}) - origin;
    // Directions in which the texture region's columns (u) and rows (v) advance on screen. An
    // upright region runs along the width and down the height; one stored turned clockwise runs
    // up the height along its columns and along the width down its rows.
    const Vec2 u = rotated ? ey : ex;
    const Vec2 v = rotated ? ex : Vec2{-ey.x, -ey.y};
    const float uLen = std::hypot(u.x, u.y), vLen = std::hypot(v.x, v.y);
    if (uLen <= 0.f || vLen <= 0.f) {
        impl_->settleClear();
        return;
    }
    const float regionW = rotated ? r.size.height : r.size.width;
    const float regionH = rotated ? r.size.width : r.size.height;
    const bool plain = color.r == 255 && color.g == 255 && color.b == 255;
    // An opaque picture drawn as it is replaces what is under it: no blending needed.
    const bool opaque = plain && color.a == 255 && texture.isOpaque();

    if (std::abs(u.x * v.x + u.y * v.y) <= 1e-3f * uLen * vLen) {
        // Without shear the quad is a rectangle turned and maybe mirrored: a copy with angle and
        // flip maps it exactly, where the software renderer's triangles sample unevenly.
        const float angle = std::atan2(u.y, u.x);
        const Vec2 rowsUnflipped{-std::sin(angle), std::cos(angle)};
        const bool flip = v.x * rowsUnflipped.x + v.y * rowsUnflipped.y < 0.f;
        const Vec2 centre = origin + (ex + ey) * 0.5f;
        SDL_Rect src{int(std::lround(r.origin.x)), int(std::lround(r.origin.y)), int(std::lround(regionW)),
                     int(std::lround(regionH))};
        SDL_FRect dst{centre.x - uLen / 2.f, centre.y - vLen / 2.f, uLen, vLen};
        if (resampled) {
            // The region in the stored pixels, its size rounded as the quad's is (the atlas keeps
            // a gap around each frame); a quad within a pixel of that size is drawn 1:1 on whole
            // pixels, which is what the resampling was for.
            src = {int(std::lround(r.origin.x * kx)), int(std::lround(r.origin.y * ky)),
                   std::max(1, int(std::lround(regionW * kx))), std::max(1, int(std::lround(regionH * ky)))};
            src.w = std::min(src.w, binding->storedWidth - src.x);
            src.h = std::min(src.h, binding->storedHeight - src.y);
            if (std::abs(uLen - float(src.w)) < 1.f && std::abs(vLen - float(src.h)) < 1.f)
                dst = {std::round(centre.x - float(src.w) / 2.f), std::round(centre.y - float(src.h) / 2.f),
                       float(src.w), float(src.h)};
        }
        double degrees = double(angle) * 180.0 / 3.14159265358979323846;
        // Quarter turns stay exact: the software renderer turns those without resampling.
        const double quarters = std::round(degrees / 90.0);
        if (std::abs(degrees - quarters * 90.0) < 1e-3) degrees = quarters * 90.0;
        if (impl_->clearPending) {
            const bool coversTarget = opaque && degrees == 0.0 && !flip && int(dst.x) <= 0 &&
                                      int(dst.y) <= 0 && int(dst.x) + int(dst.w) >= getPixelsWide() &&
                                      int(dst.y) + int(dst.h) >= getPixelsHigh();
            if (coversTarget)
                impl_->clearPending = false;
            else
                impl_->settleClear();
        }
        if (impl_->software && !plain && degrees == 0.0 && !flip) {
            // The tint once into a copy of the region; each frame only blends it with its alpha.
            Tinted* tinted = impl_->tintedRegion(*binding, src, color);
            SDL_Surface* target = impl_->directTarget();
            if (tinted && target && !tinted->pixels.empty() && int(dst.w) == src.w && int(dst.h) == src.h) {
                // Drawn 1:1: a plain alpha blend of the tinted copy, straight into the target.
                impl_->settleClear();
                SDL_RenderFlush(impl_->renderer);
                if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
                blendOnto(target, tinted->pixels, src.w, src.h, int(dst.x), int(dst.y), color.a,
                          target->format->format == SDL_PIXELFORMAT_ARGB8888);
                if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
                return;
            }
            if (tinted && tinted->texture) {
                SDL_SetTextureAlphaMod(tinted->texture, color.a);
                const SDL_Rect whole{0, 0, src.w, src.h};
                SDL_RenderCopyF(impl_->renderer, tinted->texture, &whole, &dst);
                return;
            }
        }
        SDL_SetTextureColorMod(t, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(t, color.a);
        SDL_SetTextureBlendMode(t, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_RenderCopyExF(impl_->renderer, t, &src, &dst, degrees, nullptr,
                          flip ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
        return;
    }
    impl_->settleClear();

    const float iw = 1.f / float(texture.getPixelsWide()), ih = 1.f / float(texture.getPixelsHigh());
    const float x0 = r.origin.x * iw, y0 = r.origin.y * ih;
    const float x1 = (r.origin.x + regionW) * iw, y1 = (r.origin.y + regionH) * ih;
    SDL_FPoint bl, br, tr, tl;
    if (!rotated) {
        bl = {x0, y1};
        br = {x1, y1};
        tr = {x1, y0};
        tl = {x0, y0};
    } else {
        bl = {x0, y0};
        br = {x0, y1};
        tr = {x1, y1};
        tl = {x1, y0};
    }
    SDL_SetTextureColorMod(t, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(t, color.a);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    const SDL_Color c{255, 255, 255, 255}; // the texture's colour and alpha mods carry the tint
    const SDL_Vertex vertices[4] = {
        vertex(toWorld, {local.getMinX(), local.getMinY()}, c, bl),
        vertex(toWorld, {local.getMaxX(), local.getMinY()}, c, br),
        vertex(toWorld, {local.getMaxX(), local.getMaxY()}, c, tr),
        vertex(toWorld, {local.getMinX(), local.getMaxY()}, c, tl),
    };
    static const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(impl_->renderer, t, vertices, 4, indices, 6);
}

void SdlRenderer::drawSolidRect(const Rect& local, const AffineTransform& toWorld, Color4B color) {
    if (color.a == 0) return;
    impl_->settleClear();
    const SDL_Color c{color.r, color.g, color.b, color.a};
    const SDL_Vertex v[4] = {
        vertex(toWorld, {local.getMinX(), local.getMinY()}, c, {0, 0}),
        vertex(toWorld, {local.getMaxX(), local.getMinY()}, c, {0, 0}),
        vertex(toWorld, {local.getMaxX(), local.getMaxY()}, c, {0, 0}),
        vertex(toWorld, {local.getMinX(), local.getMaxY()}, c, {0, 0}),
    };
    static const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(impl_->renderer, nullptr, v, 4, indices, 6);
}

namespace {
/// The whole target as RGBA8 rows into rgba (sized to fit); false when SDL cannot read it back.
bool readFrame(SDL_Renderer* renderer, int w, int h, std::vector<uint8_t>& rgba) {
    rgba.assign(std::size_t(w) * std::size_t(h) * 4, uint8_t(0));
    if (rgba.empty()) return false;
    return SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), w * 4) == 0;
}
} // namespace

std::vector<uint8_t> SdlRenderer::readPixels() const {
    impl_->settleClear();
    const int w = getPixelsWide(), h = getPixelsHigh();
    std::vector<uint8_t> rgba;
    if (!readFrame(impl_->renderer, w, h, rgba) && !rgba.empty()) {
        log("SdlRenderer: cannot read the frame back: %s", SDL_GetError());
        std::fill(rgba.begin(), rgba.end(), uint8_t(0));
    }
    return rgba;
}

Color4B SdlRenderer::readPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= getPixelsWide() || y >= getPixelsHigh()) return {0, 0, 0, 0};
    impl_->settleClear();
    uint8_t p[4] = {};
    const SDL_Rect one{x, y, 1, 1};
    if (SDL_RenderReadPixels(impl_->renderer, &one, SDL_PIXELFORMAT_RGBA32, p, 4) != 0) return {0, 0, 0, 0};
    return {p[0], p[1], p[2], p[3]};
}

bool SdlRenderer::saveScreenshot(const std::string& path) const {
    const int w = getPixelsWide(), h = getPixelsHigh();
    std::vector<uint8_t> rgba;
    // A frame that cannot be read back is not a black picture: nothing is written.
    if (!readFrame(impl_->renderer, w, h, rgba)) {
        log("SdlRenderer: cannot read the frame back (%s): the screenshot '%s' is not written",
            SDL_GetError(), path.c_str());
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        log("SdlRenderer: cannot write the screenshot '%s'", path.c_str());
        return false;
    }
    PngSink sink{file};
    const int encoded = stbi_write_png_to_func(writeToFile, &sink, w, h, 4, rgba.data(), w * 4);
    const bool ok = encoded != 0 && !sink.failed;
    if (std::fclose(file) != 0 || !ok) {
        std::remove(path.c_str()); // a torn picture is no picture
        log("SdlRenderer: cannot write the screenshot '%s'", path.c_str());
        return false;
    }
    return true;
}

} // namespace engine
