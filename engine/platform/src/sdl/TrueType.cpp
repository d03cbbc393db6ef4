#include "engine/platform/TrueType.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
        // The face reads its glyphs from the file's bytes in memory: through a file each glyph
        // is several seeks and reads, which in a browser's in-memory file system cost a launch a
        // fifth of its time.
        const File* file = fileOf(path);
        if (!file) {
            why = SDL_GetError();
            return -1;
        }
        SDL_RWops* rw = SDL_RWFromConstMem(file->bytes.get(), int(file->size));
        TTF_Font* font = rw ? TTF_OpenFontRW(rw, 1, pixelSize) : nullptr;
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
    struct File {
        std::unique_ptr<void, decltype(&SDL_free)> bytes{nullptr, SDL_free};
        std::size_t size = 0;
    };

    /// The bytes of the font file at `path`, read once for all its faces; null (SDL's error set)
    /// when it cannot be read.
    const File* fileOf(const std::string& path) {
        if (auto it = files_.find(path); it != files_.end()) return &it->second;
        File file;
        file.bytes.reset(SDL_LoadFile(path.c_str(), &file.size));
        if (!file.bytes) return nullptr;
        return &files_.emplace(path, std::move(file)).first->second;
    }

    // Declared first, so that the faces reading them close before they go.
    std::map<std::string, File> files_;
    std::vector<TTF_Font*> faces_;
};

} // namespace

TextDecoder& trueTypeDecoder() {
    static SdlTtfDecoder decoder;
    return decoder;
}

} // namespace engine
