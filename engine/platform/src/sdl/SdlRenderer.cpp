#include "SdlBlend.h"
#include "SdlRendererImpl.h"

#include "engine/core/Log.h"
#include "engine/servers/DrawnPictures.h"

#include <algorithm>
#include <cmath>

namespace engine {

using sdl::Binding;
using sdl::Tinted;

namespace {

SDL_Vertex vertex(const AffineTransform& t, Vec2 local, SDL_Color color, SDL_FPoint uv) {
    const Vec2 p = t.apply(local);
    return {{p.x, p.y}, color, uv};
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

void SdlRenderer::setHeldUpload(HeldUpload upload) {
    impl_->heldUpload = upload;
}

void SdlRenderer::setHeldBands(HeldBand band, int pixels, double budgetMs) {
    impl_->heldBand = pixels > 0 ? band : nullptr;
    impl_->bandPixels = pixels;
    impl_->bandBudgetMs = budgetMs;
}

bool SdlRenderer::prepare(Texture& texture, double budgetMs) {
    return impl_->prepare(texture, getArtRatio(), budgetMs);
}

void SdlRenderer::beginFrame(Color4B clear) {
    ++impl_->frames;
    impl_->bandMs = 0;
    impl_->clearColor = clear;
    impl_->clearPending = true;
    impl_->ratio = getArtRatio();
}

void SdlRenderer::endFrame() {
    impl_->settleClear();
    if (impl_->window)
        SDL_RenderPresent(impl_->renderer);
    else
        SDL_RenderFlush(impl_->renderer);
}

void SdlRenderer::drawTexturedQuad(Texture& texture, const Rect& r, bool rotated, const Rect& local,
                                   const AffineTransform& toWorld, Color4B color) {
    if (color.a == 0) return;
    if (DrawnPictures::recording()) DrawnPictures::note(texture, r, rotated);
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
                sdl::blendOnto(target, tinted->pixels, src.w, src.h, int(dst.x), int(dst.y), color.a,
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

} // namespace engine
