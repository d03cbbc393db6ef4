#include "engine/platform/TrueType.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstring>

namespace engine {

namespace {

class SdlTtfDecoder : public TextDecoder {
public:
    ~SdlTtfDecoder() override {
        for (TTF_Font* font : faces_)
            if (font) TTF_CloseFont(font);
        if (TTF_WasInit()) TTF_Quit();
    }

    bool ready(std::string& why) override {
        if (TTF_WasInit() || TTF_Init() == 0) return true;
        why = TTF_GetError();
        return false;
    }

    int openFace(const std::string& path, int pixelSize, std::string& why) override {
        TTF_Font* font = TTF_OpenFont(path.c_str(), pixelSize);
        if (!font) {
            why = TTF_GetError();
            return -1;
        }
        faces_.push_back(font);
        return int(faces_.size()) - 1;
    }

    int lineHeight(int face) const override { return TTF_FontHeight(faces_[std::size_t(face)]); }

    bool render(int face, const std::string& text, Align align, uint32_t wrapWidth, Pixels& out,
                std::string& why) override {
        TTF_Font* font = faces_[std::size_t(face)];
        TTF_SetFontWrappedAlign(font, align == Align::Center  ? TTF_WRAPPED_ALIGN_CENTER
                                      : align == Align::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                              : TTF_WRAPPED_ALIGN_LEFT);
        // Wrap length 0 breaks at newlines only.
        SDL_Surface* rendered =
            TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255}, wrapWidth);
        SDL_Surface* rgba =
            rendered ? SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
        if (rgba) {
            out.width = rgba->w;
            out.height = rgba->h;
            out.rgba.resize(std::size_t(rgba->w) * std::size_t(rgba->h) * 4);
            SDL_LockSurface(rgba);
            for (int y = 0; y < rgba->h; ++y)
                std::memcpy(&out.rgba[std::size_t(y) * std::size_t(rgba->w) * 4],
                            static_cast<const uint8_t*>(rgba->pixels) +
                                std::size_t(y) * std::size_t(rgba->pitch),
                            std::size_t(rgba->w) * 4);
            SDL_UnlockSurface(rgba);
        } else {
            why = SDL_GetError();
        }
        SDL_FreeSurface(rgba);
        SDL_FreeSurface(rendered);
        return rgba != nullptr;
    }

private:
    std::vector<TTF_Font*> faces_;
};

} // namespace

TextDecoder& trueTypeDecoder() {
    static SdlTtfDecoder decoder;
    return decoder;
}

} // namespace engine
