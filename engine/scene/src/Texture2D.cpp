#include "engine/scene/Texture2D.h"

#include "ArtSets.h"
#include "BitmapFont.h"

#include "engine/core/FileUtils.h"
#include "engine/core/Log.h"
#include "engine/scene/Director.h"
#include "engine/servers/ImageDecoder.h"

#include "engine/core/GLView.h"
#include "engine/core/TaskPool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

// The one resize between art sets, as the asset generator makes the sets: header-only, it keeps
// the texture's policy here while the decoding of files is the image decoder's.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

namespace engine {

namespace {

std::atomic<uint64_t> g_nextTextureId{1};
std::atomic<uint64_t> g_resizes{0};

/// The first `limit` bytes of a file (all of it by default); false when it cannot be read.
bool readFile(const std::string& path, std::string& bytes, std::size_t limit = std::string::npos) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Read whole in one call: a character at a time costs milliseconds on the largest sheet.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    bytes.clear();
    if (size > 0) {
        bytes.resize(std::min(std::size_t(size), limit));
        in.seekg(0, std::ios::beg);
        in.read(bytes.data(), std::streamsize(bytes.size()));
        bytes.resize(std::size_t(in.gcount()));
    }
    return true;
}

/// The size a picture file's header claims, read from its first bytes only.
bool pictureFileSize(const ImageDecoder& decoder, const std::string& path, int& width, int& height) {
    std::string head;
    std::string why;
    return readFile(path, head, ImageDecoder::kHeadBytes) && decoder.readSize(head, width, height, why);
}

/// The file to decode for drawing the picture whose master is `masterPath` (width x height) at
/// `stored` size: the smallest set's copy at least that large, else the master, else (without a
/// master) the largest copy.
std::string sourceFor(const ImageDecoder& decoder, const std::string& masterPath, bool masterHere, int width,
                      int height, int storedWidth, int storedHeight) {
    std::string largest;
    for (const artsets::Copy& copy : artsets::copiesOf(masterPath)) {
        int w = 0, h = 0;
        // A copy made from another master than this one is not this picture.
        if (copy.masterWidth != width || copy.masterHeight != height ||
            !pictureFileSize(decoder, copy.path, w, h))
            continue;
        if (w >= storedWidth && h >= storedHeight && (masterHere ? w < width || h < height : true))
            return copy.path;
        largest = copy.path;
    }
    return masterHere ? masterPath : largest;
}

bool allOpaque(const std::vector<uint8_t>& rgba) {
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 255) return false;
    return !rgba.empty();
}

/// Decodes started ahead of their first request, by full path.
struct Prefetched {
    std::mutex mutex;
    std::map<std::string, std::shared_future<void>> pending;
    std::map<std::string, Texture2D::Decoded> done;
};

Prefetched& prefetched() {
    // Never destroyed: a worker may still be storing a result while static destructors run.
    static Prefetched* p = new Prefetched();
    return *p;
}

/// The prefetched result for `fullPath`, waiting for it if it is still being decoded; false when
/// none was started.
bool takePrefetched(const std::string& fullPath, Texture2D::Decoded& out) {
    Prefetched& p = prefetched();
    std::shared_future<void> pending;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        auto it = p.pending.find(fullPath);
        if (it == p.pending.end()) return false;
        pending = it->second;
    }
    pending.wait();
    std::lock_guard<std::mutex> lock(p.mutex);
    auto it = p.done.find(fullPath);
    p.pending.erase(fullPath);
    if (it == p.done.end()) return false;
    out = std::move(it->second);
    p.done.erase(it);
    return true;
}

} // namespace

Texture2D::Texture2D() : id_(g_nextTextureId.fetch_add(1)) {}

Texture2D::~Texture2D() {
    if (rendererHandle && releaseHandle) releaseHandle(rendererHandle);
}

std::vector<uint8_t> Texture2D::resample(const std::vector<uint8_t>& rgba, int width, int height,
                                         int storedWidth, int storedHeight) {
    if (storedWidth == width && storedHeight == height) return rgba;
    std::vector<uint8_t> out(std::size_t(storedWidth) * std::size_t(storedHeight) * 4);
    // Alpha weights the colours, so transparent texels do not darken the edges of the art. The
    // asset generator makes the art's sets with this very call.
    stbir_resize_subpixel(rgba.data(), width, height, width * 4, out.data(), storedWidth, storedHeight,
                          storedWidth * 4, STBIR_TYPE_UINT8, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                          STBIR_FILTER_DEFAULT, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_LINEAR, nullptr,
                          float(storedWidth) / float(width), float(storedHeight) / float(height), 0.f, 0.f);
    return out;
}

Texture2D::Decoded Texture2D::decode(const std::string& fullPath, float ratio, bool mayHold) {
    Decoded d;
    const ImageDecoder* decoder = ImageDecoder::current();
    if (!decoder) {
        d.error = "cannot decode image file '" + fullPath + "': no image decoder";
        return d;
    }
    try {
        // The master's size is the picture's, whichever file gives the pixels.
        std::string head, why;
        const bool masterHere = readFile(fullPath, head, ImageDecoder::kHeadBytes);
        int w = 0, h = 0;
        if (masterHere && !decoder->readSize(head, w, h, why)) {
            d.error = "cannot decode image file '" + fullPath + "': " + why;
            return d;
        }
        if (!masterHere) {
            const auto copies = artsets::copiesOf(fullPath);
            if (copies.empty()) {
                d.error = "cannot read image file '" + fullPath + "'";
                return d;
            }
            w = copies.front().masterWidth;
            h = copies.front().masterHeight;
        }
        d.ratio = snapRatio(ratio);
        d.width = w;
        d.height = h;
        d.storedWidth = scaledSize(w, d.ratio);
        d.storedHeight = scaledSize(h, d.ratio);
        const std::string source = d.ratio == 1.f && masterHere ? fullPath
                                                                : sourceFor(*decoder, fullPath, masterHere, w,
                                                                            h, d.storedWidth, d.storedHeight);
        std::string bytes;
        if (source.empty() || !readFile(source, bytes)) {
            d = {};
            d.error = "cannot read image file '" + (source.empty() ? fullPath : source) + "'";
            return d;
        }
        ImageDecoder::Pixels pixels;
        // Held only where no resize follows: the file is the picture at the size it is stored at.
        int fileWidth = 0, fileHeight = 0;
        const bool hold =
            mayHold &&
            decoder->readSize(bytes.substr(0, ImageDecoder::kHeadBytes), fileWidth, fileHeight, why) &&
            fileWidth == d.storedWidth && fileHeight == d.storedHeight;
        if (!(hold ? decoder->decodeHeld(bytes, pixels, why) : decoder->decode(bytes, pixels, why))) {
            d = {};
            d.error = "cannot decode image file '" + source + "': " + why;
            d.later = why == ImageDecoder::kLater;
            return d;
        }
        bytes = {};
        if (pixels.held) {
            if (pixels.held->width != d.storedWidth || pixels.held->height != d.storedHeight) {
                d = {};
                d.error =
                    "cannot decode image file '" + source + "': its decoder held a picture of another size";
                return d;
            }
            d.held = std::move(pixels.held);
            d.opaque = d.held->opaque;
            return d;
        }
        // A picture of its set's size is kept as it is; between sets it is resized once.
        if (pixels.width == d.storedWidth && pixels.height == d.storedHeight)
            d.rgba = std::move(pixels.rgba);
        else {
            d.rgba = resample(pixels.rgba, pixels.width, pixels.height, d.storedWidth, d.storedHeight);
            g_resizes.fetch_add(1, std::memory_order_relaxed);
        }
        d.opaque = allOpaque(d.rgba);
    } catch (const std::exception& e) {
        // Out of memory for a picture is that picture's failure, not the app's.
        d = {};
        d.error = "cannot decode image file '" + fullPath + "': " + e.what();
    }
    return d;
}

void Texture2D::prefetch(const std::vector<std::string>& fullPaths, float ratio) {
    Prefetched& p = prefetched();
    for (const std::string& path : fullPaths) {
        {
            std::lock_guard<std::mutex> lock(p.mutex);
            if (p.pending.count(path)) continue;
        }
        auto task = [path, ratio] {
            Decoded d = decode(path, ratio, true);
            Prefetched& q = prefetched();
            std::lock_guard<std::mutex> lock(q.mutex);
            q.done[path] = std::move(d);
        };
        // Registered before it runs: a pool without workers runs it inside submit.
        std::shared_future<void> done;
        {
            std::lock_guard<std::mutex> lock(p.mutex);
            p.pending[path] = {};
        }
        done = TaskPool::shared().submit(std::move(task));
        std::lock_guard<std::mutex> lock(p.mutex);
        p.pending[path] = done;
    }
}

void Texture2D::dropPrefetched() {
    Prefetched& p = prefetched();
    std::vector<std::shared_future<void>> running;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        for (auto& [path, f] : p.pending)
            if (f.valid()) running.push_back(f);
    }
    for (auto& f : running)
        f.wait();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.pending.clear();
    p.done.clear();
}

uint64_t Texture2D::picturesResized() {
    return g_resizes.load(std::memory_order_relaxed);
}

float Texture2D::preferredRatio() {
    auto* director = Director::getInstance();
    const GLView* view = director->getOpenGLView();
    // Without a view the canvas is the target, one pixel per design unit.
    return artToScreenRatio(view ? view->getScaleY() : 1.f, director->getContentScaleFactor());
}

Texture2D* Texture2D::fromDecoded(const std::string& fullPath, Decoded d) {
    auto* texture = new Texture2D();
    texture->width_ = d.width;
    texture->height_ = d.height;
    texture->storedWidth_ = d.storedWidth;
    texture->storedHeight_ = d.storedHeight;
    texture->ratio_ = d.ratio;
    texture->opaque_ = d.opaque;
    texture->pixels_ = std::move(d.rgba);
    texture->held_ = std::move(d.held);
    texture->path_ = fullPath;
    return autoreleased(texture);
}

Texture2D* Texture2D::createWithFile(const std::string& fullPath) {
    const float ratio = preferredRatio();
    Decoded d;
    const bool ready = takePrefetched(fullPath, d) && d.error.empty() &&
                       d.storedWidth == scaledSize(d.width, ratio) &&
                       d.storedHeight == scaledSize(d.height, ratio);
    if (!ready) d = decode(fullPath, ratio, true);
    if (!d.error.empty()) {
        if (!d.later) log("Texture2D: %s", d.error.c_str());
        return nullptr;
    }
    return fromDecoded(fullPath, std::move(d));
}

Texture2D* Texture2D::createWithPixels(int width, int height, std::vector<uint8_t> rgba) {
    auto* texture = new Texture2D();
    // A size that does not match the pixels would make every reader run off the end.
    if (width < 0 || height < 0 || rgba.size() != std::size_t(width) * std::size_t(height) * 4) {
        log("Texture2D: %zu bytes are not %d x %d RGBA pixels", rgba.size(), width, height);
        width = height = 0;
        rgba.clear();
    }
    texture->width_ = texture->storedWidth_ = width;
    texture->height_ = texture->storedHeight_ = height;
    texture->opaque_ = allOpaque(rgba);
    texture->pixels_ = std::move(rgba);
    return autoreleased(texture);
}

Size Texture2D::getContentSize() const {
    const float scale = Director::getInstance()->getContentScaleFactor();
    return {float(width_) / scale, float(height_) / scale};
}

const uint8_t* Texture2D::pixelsAt(float ratio, std::vector<uint8_t>& scratch, int& storedWidth,
                                   int& storedHeight) const {
    ratio = snapRatio(ratio);
    storedWidth = scaledSize(width_, ratio);
    storedHeight = scaledSize(height_, ratio);
    if (!pixels_.empty() && storedWidth == storedWidth_ && storedHeight == storedHeight_) {
        return pixels_.data();
    }
    if (!path_.empty()) {
        // From the set for this scale, rather than resampling resampled art.
        Decoded d = decode(path_, ratio);
        if (!d.error.empty()) {
            if (!d.later) log("Texture2D: %s", d.error.c_str());
            return nullptr;
        }
        scratch = std::move(d.rgba);
        return scratch.data();
    }
    if (pixels_.empty()) return nullptr;
    scratch = resample(pixels_, storedWidth_, storedHeight_, storedWidth, storedHeight);
    return scratch.data();
}

void Texture2D::releasePixels() {
    if (path_.empty()) return;
    pixels_.clear();
    pixels_.shrink_to_fit();
    held_.reset();
}

bool Texture2D::reloadFile() {
    if (path_.empty()) return false;
    Decoded d = decode(path_, ratio_, true);
    if (d.error.empty() && (d.width != width_ || d.height != height_))
        d.error = "'" + path_ + "' is now " + std::to_string(d.width) + " x " + std::to_string(d.height) +
                  " pixels, not " + std::to_string(width_) + " x " + std::to_string(height_);
    if (!d.error.empty()) {
        if (!d.later) log("Texture2D: %s; kept the pixels it had", d.error.c_str());
        return false;
    }
    storedWidth_ = d.storedWidth;
    storedHeight_ = d.storedHeight;
    ratio_ = d.ratio;
    opaque_ = d.opaque;
    pixels_ = std::move(d.rgba);
    held_ = std::move(d.held);
    // The renderer's upload holds the old pixels: the next draw uploads these (a renderer that
    // uploads them over several frames draws the old ones until then).
    if (rendererHandle && staleHandle && staleHandle(rendererHandle)) return true;
    if (rendererHandle && releaseHandle) releaseHandle(rendererHandle);
    rendererHandle = nullptr;
    releaseHandle = nullptr;
    staleHandle = nullptr;
    return true;
}

// --- TextureCache --------------------------------------------------------------------------------

namespace {
/// Names and paths already reported missing or undecodable, so that a frame loop asking again does not flood
/// the log.
std::set<std::string>& reportedMissingImages() {
    static std::set<std::string> names;
    return names;
}
} // namespace

TextureCache* TextureCache::getInstance() {
    // Never destroyed: sprites released during static destruction still reach it.
    static TextureCache* cache = new TextureCache();
    return cache;
}

TextureCache::~TextureCache() {
    removeAll();
}

Texture2D* TextureCache::addImage(const std::string& file) {
    const auto* files = FileUtils::getInstance();
    std::string fullPath = files->fullPathForFilename(file);
    // A package for one scale may hold a picture in its set alone.
    if (fullPath.empty())
        fullPath = artsets::masterPathInSets(files->getResourceRoot(), files->getSearchPaths(), file);
    if (fullPath.empty()) {
        if (reportedMissingImages().insert(file).second)
            log("TextureCache: no image file '%s' in the search paths", file.c_str());
        return nullptr;
    }
    auto it =
        std::find_if(textures_.begin(), textures_.end(), [&](const auto& e) { return e.first == fullPath; });
    if (it != textures_.end()) return it->second;
    if (reportedMissingImages().count(fullPath)) return nullptr;
    Texture2D* texture = Texture2D::createWithFile(fullPath);
    if (!texture) {
        reportedMissingImages().insert(fullPath);
        return nullptr;
    }
    texture->retain();
    textures_.emplace_back(fullPath, texture);
    return texture;
}

void TextureCache::reloadImage(const std::string& file) {
    const auto* files = FileUtils::getInstance();
    std::string fullPath = files->fullPathForFilename(file);
    if (fullPath.empty())
        fullPath = artsets::masterPathInSets(files->getResourceRoot(), files->getSearchPaths(), file);
    reportedMissingImages().erase(file);
    reportedMissingImages().erase(fullPath);
    // A loaded picture whose file has gone since is found by its name: its reload says so.
    const std::string tail = "/" + file;
    auto it = std::find_if(textures_.begin(), textures_.end(), [&](const auto& e) {
        return fullPath.empty() ? e.first.size() > tail.size() &&
                                      e.first.compare(e.first.size() - tail.size(), tail.size(), tail) == 0
                                : e.first == fullPath;
    });
    if (it != textures_.end()) it->second->reloadFile();
}

void TextureCache::removeAll() {
    auto textures = std::move(textures_);
    textures_.clear();
    for (auto& [path, texture] : textures)
        texture->release();
    reportedMissingImages().clear();
    Texture2D::dropPrefetched();
    artsets::forget();
    // Bitmap fonts hold their page textures: forgetting the textures forgets the fonts too.
    BitmapFont::clearCache();
}

} // namespace engine
