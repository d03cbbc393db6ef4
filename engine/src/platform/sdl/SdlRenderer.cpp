#include "engine/platform/sdl/SdlRenderer.h"

#include "engine/core/Log.h"
#include "engine/scene/Texture2D.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include <cstdio>

namespace engine {

namespace {

/// What a Texture2D holds for its upload: the SDL texture and the renderer that owns it. The
/// texture frees it through releaseBinding; a renderer that goes first detaches all of its own.
struct Binding {
    SdlRenderer::Impl* owner;
    SDL_Texture* texture;
    Texture2D* source;
};

void releaseBinding(void* handle);

} // namespace

struct SdlRenderer::Impl {
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr; // owned, offscreen only
    SDL_Renderer* renderer = nullptr;
    bool software = false;
    std::vector<Binding*> bindings;

    ~Impl() {
        for (Binding* b : bindings) {
            b->source->rendererHandle = nullptr;
            b->source->releaseHandle = nullptr;
            if (b->texture) SDL_DestroyTexture(b->texture);
            delete b;
        }
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }

    void forget(Binding* b) {
        bindings.erase(std::find(bindings.begin(), bindings.end(), b));
        if (b->texture) SDL_DestroyTexture(b->texture);
        delete b;
    }

    SDL_Texture* textureFor(Texture2D& texture) {
        if (texture.rendererHandle && texture.releaseHandle == &releaseBinding) {
            auto* b = static_cast<Binding*>(texture.rendererHandle);
            if (b->owner == this) return b->texture;
        }
        // Uploaded for another renderer (or never): this renderer takes it over.
        if (texture.rendererHandle && texture.releaseHandle) texture.releaseHandle(texture.rendererHandle);
        texture.rendererHandle = nullptr;
        texture.releaseHandle = nullptr;

        const int w = texture.getPixelsWide(), h = texture.getPixelsHigh();
        if (w <= 0 || h <= 0) return nullptr;
        SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
        if (!t) {
            log("SdlRenderer: cannot make a %d x %d texture for '%s': %s", w, h, texture.getPath().c_str(),
                SDL_GetError());
        } else {
            SDL_UpdateTexture(t, nullptr, texture.getPixels().data(), w * 4);
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
            // The software renderer's linear stretch bleeds neighbouring texels far into each
            // other; nearest keeps its pictures exact (art is made for 1:1 at the content scale).
            SDL_SetTextureScaleMode(t, software ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        }
        // A failed upload is kept too (without a texture), so that it is reported once, not per frame.
        auto* b = new Binding{this, t, &texture};
        bindings.push_back(b);
        texture.rendererHandle = b;
        texture.releaseHandle = &releaseBinding;
        return t;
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
    return impl_->renderer;
}

void SdlRenderer::beginFrame(Color4B clear) {
    SDL_SetRenderDrawColor(impl_->renderer, clear.r, clear.g, clear.b, clear.a);
    SDL_RenderClear(impl_->renderer);
}

void SdlRenderer::endFrame() {
    if (impl_->window)
        SDL_RenderPresent(impl_->renderer);
    else
        SDL_RenderFlush(impl_->renderer);
}

void SdlRenderer::drawTexturedQuad(Texture2D& texture, const Rect& r, bool rotated, const Rect& local,
                                   const AffineTransform& toWorld, Color4B color) {
    if (color.a == 0) return;
    SDL_Texture* t = impl_->textureFor(texture);
    if (!t) return;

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
    if (uLen <= 0.f || vLen <= 0.f) return;
    const float regionW = rotated ? r.size.height : r.size.width;
    const float regionH = rotated ? r.size.width : r.size.height;

    SDL_SetTextureColorMod(t, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(t, color.a);
    if (std::abs(u.x * v.x + u.y * v.y) <= 1e-3f * uLen * vLen) {
        // Without shear the quad is a rectangle turned and maybe mirrored: a copy with angle and
        // flip maps it exactly, where the software renderer's triangles sample unevenly.
        const float angle = std::atan2(u.y, u.x);
        const Vec2 rowsUnflipped{-std::sin(angle), std::cos(angle)};
        const bool flip = v.x * rowsUnflipped.x + v.y * rowsUnflipped.y < 0.f;
        const Vec2 centre = origin + (ex + ey) * 0.5f;
        const SDL_Rect src{int(std::lround(r.origin.x)), int(std::lround(r.origin.y)),
                           int(std::lround(regionW)), int(std::lround(regionH))};
        const SDL_FRect dst{centre.x - uLen / 2.f, centre.y - vLen / 2.f, uLen, vLen};
        double degrees = double(angle) * 180.0 / 3.14159265358979323846;
        // Quarter turns stay exact: the software renderer turns those without resampling.
        const double quarters = std::round(degrees / 90.0);
        if (std::abs(degrees - quarters * 90.0) < 1e-3) degrees = quarters * 90.0;
        SDL_RenderCopyExF(impl_->renderer, t, &src, &dst, degrees, nullptr,
                          flip ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
        return;
    }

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
