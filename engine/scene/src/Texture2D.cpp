#include "engine/scene/Texture2D.h"

#include "BitmapFont.h"

#include "engine/core/FileUtils.h"
#include "engine/core/Log.h"
#include "engine/scene/Director.h"

#include "engine/core/GLView.h"
#include "engine/core/TaskPool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

#if defined(GLOWPIKE_HAVE_LIBPNG)
#include <png.h>

#include <csetjmp>
#include <cstring>
#endif

namespace engine {

namespace {

std::atomic<uint64_t> g_nextTextureId{1};

/// Ratios this close to 1 keep the art as it is: the pixel sizes would round to the same.
#if defined(GLOWPIKE_HAVE_LIBPNG)
/// Decodes with libpng (its zlib inflates about a third faster than stb's) to 8-bit RGBA, as stb
/// would: palettes and grey expanded, 16-bit samples cut to their high byte, no gamma applied.
///
/// `begin(width, height)` gives the width x height x 4 bytes to decode into before any row is read,
/// and `rowsReady(n)` is told each time the first n rows are final (a picture stored interlaced has
/// them all at once, at the end). On failure the pixels are left to the caller, who may have handed
/// them on already.
template <typename Begin, typename Rows>
bool decodeWithLibpng(const std::string& bytes, Begin begin, Rows rowsReady) {
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0)
        return false;
    // Quiet: a picture libpng refuses goes on to stb, which names the fault in the log.
    png_structp png = png_create_read_struct(
        PNG_LIBPNG_VER_STRING, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
        [](png_structp, png_const_charp) {});
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    struct Reader {
        const std::string* bytes;
        std::size_t at;
    } reader{&bytes, 0};
    std::vector<png_bytep> rows;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t n) {
        auto* r = static_cast<Reader*>(png_get_io_ptr(p));
        if (r->at + n > r->bytes->size()) png_error(p, "truncated");
        std::memcpy(out, r->bytes->data() + r->at, n);
        r->at += n;
    });
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4) png_error(png, "not RGBA after expansion");
    uint8_t* const pixels = begin(int(width), int(height));
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = pixels + std::size_t(y) * std::size_t(width) * 4;
    if (passes == 1) {
        constexpr png_uint_32 kChunk = 32;
        for (png_uint_32 y = 0; y < height; y += kChunk) {
            const png_uint_32 n = std::min(kChunk, height - y);
            png_read_rows(png, rows.data() + y, nullptr, n);
            rowsReady(int(y + n));
        }
    } else {
        png_read_image(png, rows.data());
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    rowsReady(int(height));
    return true;
}
#endif

/// Rows [y0, y1) of the picture resampled to outWidth x outHeight, written to their place in
/// `out`: byte for byte what resampling the whole picture at once gives them, since the band is
/// the whole resize shifted by y0 rows (a shift by whole rows changes no filter weight).
void resampleRows(const uint8_t* rgba, int width, int height, uint8_t* out, int outWidth, int outHeight,
                  int y0, int y1) {
    // Alpha weights the colours, so transparent texels do not darken the edges of the art.
    stbir_resize_subpixel(rgba, width, height, width * 4, out + std::size_t(y0) * std::size_t(outWidth) * 4,
                          outWidth, y1 - y0, outWidth * 4, STBIR_TYPE_UINT8, 4, 3, 0, STBIR_EDGE_CLAMP,
                          STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_FILTER_DEFAULT,
                          STBIR_COLORSPACE_LINEAR, nullptr, float(outWidth) / float(width),
                          float(outHeight) / float(height), 0.f, float(y0));
}

/// A picture resampled in bands of rows on the pool, each band started as soon as the rows it reads
/// are decoded, so that the resampling of a large sheet runs mostly beside its own decode.
class BandedResample {
public:
    BandedResample(int outWidth, int outHeight) : outWidth_(outWidth), outHeight_(outHeight) {
        // Each band costs the resampler its set-up again (a millisecond or two on the sheet): a few
        // bands of at least 32 rows, and one where the pool runs everything inline anyway.
        const int bands = TaskPool::shared().runsInline() ? 1 : std::clamp(outHeight / 32, 1, 8);
        bandRows_ = std::max(1, (outHeight + bands - 1) / bands);
    }
    ~BandedResample() { bands_.wait(); }

    /// `releaseRows`: the rows are the resampler's to give back to the system once no band is left
    /// to read them (the decode's own buffer, not a caller's picture).
    void begin(const uint8_t* rgba, int width, int height, bool releaseRows) {
        rgba_ = rgba;
        width_ = width;
        height_ = height;
        releaseRows_ = releaseRows;
        out_.assign(std::size_t(outWidth_) * std::size_t(outHeight_) * 4, 0);
    }
    /// The first `rows` rows of the picture are final.
    void rowsReady(int rows) {
        std::vector<std::pair<int, int>> ready;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (; next_ < outHeight_ && lastRowRead(std::min(next_ + bandRows_, outHeight_)) <= rows;
                 next_ += bandRows_) {
                ready.emplace_back(next_, std::min(next_ + bandRows_, outHeight_));
                running_.insert(next_);
            }
        }
        // Started unlocked: where the pool runs it inline, a band is done before `run` returns.
        for (const auto& [y0, y1] : ready)
            bands_.run([this, y0 = y0, y1 = y1] {
                resampleRows(rgba_, width_, height_, out_.data(), outWidth_, outHeight_, y0, y1);
                bandDone(y0);
            });
    }
    std::vector<uint8_t> finish() {
        rowsReady(height_);
        bands_.wait();
        return std::move(out_);
    }

private:
    double scale() const { return double(outHeight_) / double(height_); }
    /// How many of the picture's first rows a band ending at output row `y1` may read: its filter's
    /// reach (at most three pixels of the smaller grid) past the row it maps to, and two for rounding.
    int lastRowRead(int y1) const {
        const double last = (y1 + 0.5) / scale() + 3.0 / std::min(scale(), 1.0) + 2.0;
        return last >= double(height_) ? height_ : int(std::ceil(last));
    }
    /// The first row a band starting at output row `y0` may read, by the same reach.
    int firstRowRead(int y0) const {
        const double first = (y0 - 0.5) / scale() - 3.0 / std::min(scale(), 1.0) - 2.0;
        return first <= 0.0 ? 0 : std::min(height_, int(std::floor(first)));
    }
    void bandDone(int y0) {
        std::lock_guard<std::mutex> lock(mutex_);
        running_.erase(y0);
        if (!releaseRows_) return;
        // Rows no running or later band reads go back to the system while the rest decodes: the
        // sheet's 17 MB are never resident at once.
        const int keep = firstRowRead(running_.empty() ? next_ : *running_.begin());
        releaseRows(keep);
    }
    void releaseRows(int below) {
#if defined(__linux__)
        static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
        const std::size_t rowBytes = std::size_t(width_) * 4;
        const auto base = reinterpret_cast<std::uintptr_t>(rgba_);
        const std::uintptr_t from = (base + std::size_t(released_) * rowBytes + page - 1) / page * page;
        const std::uintptr_t to = (base + std::size_t(below) * rowBytes) / page * page;
        if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
#endif
        released_ = std::max(released_, below);
    }
    int outWidth_, outHeight_, bandRows_ = 1;
    const uint8_t* rgba_ = nullptr;
    int width_ = 0, height_ = 0;
    bool releaseRows_ = false;
    std::mutex mutex_;
    int next_ = 0;     // the first output row of the next band to start
    int released_ = 0; // the rows below it are given back
    std::set<int> running_;
    std::vector<uint8_t> out_;
    TaskGroup bands_;
};

bool allOpaque(const std::vector<uint8_t>& rgba) {
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 255) return false;
    return !rgba.empty();
}

/// Decodes started ahead of their first request, by full path.
struct Prefetched {
    std::mutex mutex;
    int owner = 0; // the process that started them: a forked child waits for none of them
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
        if (p.owner != getpid()) {
            p.pending.clear();
            p.done.clear();
            return false;
        }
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
    BandedResample bands(storedWidth, storedHeight);
    bands.begin(rgba.data(), width, height, false);
    return bands.finish();
}

Texture2D::Decoded Texture2D::decode(const std::string& fullPath, float ratio) {
    Decoded d;
    std::ifstream in(fullPath, std::ios::binary);
    if (!in) {
        d.error = "cannot read image file '" + fullPath + "'";
        return d;
    }
    // Read whole in one call: a character at a time costs milliseconds on the largest sheet.
    std::string bytes;
    in.seekg(0, std::ios::end);
    if (const std::streamoff size = in.tellg(); size > 0) {
        bytes.resize(std::size_t(size));
        in.seekg(0, std::ios::beg);
        in.read(bytes.data(), size);
        bytes.resize(std::size_t(in.gcount()));
    }
    int w = 0, h = 0, channels = 0;
    const float snapped = snapRatio(ratio);
    std::vector<uint8_t> rgba;
    // A picture to be resampled is resampled in bands while it decodes, from a buffer whose pages
    // are touched only as rows arrive and given back as bands are done with them.
    std::optional<BandedResample> bands;
    std::unique_ptr<uint8_t[]> source;
#if defined(GLOWPIKE_HAVE_LIBPNG)
    const bool decoded = decodeWithLibpng(
        bytes,
        [&](int width, int height) {
            w = width;
            h = height;
            const std::size_t size = std::size_t(w) * std::size_t(h) * 4;
            if (scaledSize(w, snapped) == w && scaledSize(h, snapped) == h) {
                rgba.resize(size);
                return rgba.data();
            }
            source.reset(new uint8_t[size]);
            bands.emplace(scaledSize(w, snapped), scaledSize(h, snapped));
            bands->begin(source.get(), w, h, true);
            return source.get();
        },
        [&](int rows) {
            if (bands) bands->rowsReady(rows);
        });
    if (!decoded) {
        bands.reset(); // once the bands already running over its rows are done
        source.reset();
        rgba.clear();
    }
#else
    const bool decoded = false;
#endif
    if (!decoded) {
        // stb reads what libpng refuses, and says why it cannot.
        stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                              int(bytes.size()), &w, &h, &channels, 4);
        if (!data) {
            d.error = "cannot decode image file '" + fullPath + "': " + stbi_failure_reason();
            return d;
        }
        rgba.assign(data, data + std::size_t(w) * std::size_t(h) * 4);
        stbi_image_free(data);
    }
    d.width = w;
    d.height = h;
    d.ratio = snapped;
    d.storedWidth = scaledSize(w, d.ratio);
    d.storedHeight = scaledSize(h, d.ratio);
    // At the art's own scale the decoded pixels are kept as they are, not copied.
    if (bands)
        d.rgba = bands->finish();
    else if (d.storedWidth == w && d.storedHeight == h)
        d.rgba = std::move(rgba);
    else
        d.rgba = resample(rgba, w, h, d.storedWidth, d.storedHeight);
    d.opaque = allOpaque(d.rgba);
    return d;
}

void Texture2D::prefetch(const std::vector<std::string>& fullPaths, float ratio) {
    Prefetched& p = prefetched();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (p.owner != getpid()) {
            p.pending.clear();
            p.done.clear();
            p.owner = getpid();
        }
    }
    for (const std::string& path : fullPaths) {
        {
            std::lock_guard<std::mutex> lock(p.mutex);
            if (p.pending.count(path)) continue;
        }
        auto task = [path, ratio] {
            Decoded d = decode(path, ratio);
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
        if (p.owner == getpid())
            for (auto& [path, f] : p.pending)
                if (f.valid()) running.push_back(f);
    }
    for (auto& f : running)
        f.wait();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.pending.clear();
    p.done.clear();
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
    texture->path_ = fullPath;
    return autoreleased(texture);
}

Texture2D* Texture2D::createWithFile(const std::string& fullPath) {
    const float ratio = preferredRatio();
    Decoded d;
    const bool ready = takePrefetched(fullPath, d) && d.error.empty() &&
                       d.storedWidth == scaledSize(d.width, ratio) &&
                       d.storedHeight == scaledSize(d.height, ratio);
    if (!ready) d = decode(fullPath, ratio);
    if (!d.error.empty()) {
        log("Texture2D: %s", d.error.c_str());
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
        // Read again rather than resampling resampled art.
        Decoded d = decode(path_, ratio);
        if (!d.error.empty()) {
            log("Texture2D: %s", d.error.c_str());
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
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(file);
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

void TextureCache::removeAll() {
    auto textures = std::move(textures_);
    textures_.clear();
    for (auto& [path, texture] : textures)
        texture->release();
    reportedMissingImages().clear();
    Texture2D::dropPrefetched();
    // Bitmap fonts hold their page textures: forgetting the textures forgets the fonts too.
    BitmapFont::clearCache();
}

} // namespace engine
