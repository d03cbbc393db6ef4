/*
 * Writes each picture at the master size and again, scaled, into one folder per extra frame
 * height, then lists the master sizes in each of those folders. Several threads may call write at
 * once, since a mutex guards the shared record of finished pictures. writeSizes reads that record
 * without the lock, so it must wait until every write has returned. outputFiles works out the same
 * set paths without writing anything.
 */
#include "ArtSets.h"

#include "PngEncoder.h"

#include <stb/stb_image_resize.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <sstream>
#include <stdexcept>

namespace assetgen {

const std::vector<int>& ArtSets::heights() {
    // The window's default frame and the documented 720 x 1280 one; 1080 x 1920 is the master's.
    static const std::vector<int> h = {720, 1280};
    return h;
}

std::string ArtSets::folder(int height) {
    return "sets/" + std::to_string(height) + "/";
}

int ArtSets::scaledSize(int size, int height) {
    // For height 720 the ratio is 0.375, so 100 pixels give 37.5 and round to 38. A side of 1
    // would round to 0, and the lower bound keeps it at 1.
    const float ratio = float(height) / float(kMasterHeight);
    return std::max(1, int(std::lround(double(size) * double(ratio))));
}

std::vector<std::uint8_t> ArtSets::resize(const std::vector<std::uint8_t>& rgba, int width, int height,
                                          int outWidth, int outHeight) {
    std::vector<std::uint8_t> out(std::size_t(outWidth) * std::size_t(outHeight) * 4);
    // The very call the app makes, down to the scales given as floats of the sizes.
    if (!stbir_resize_subpixel(rgba.data(), width, height, width * 4, out.data(), outWidth, outHeight,
                               outWidth * 4, STBIR_TYPE_UINT8, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                               STBIR_FILTER_DEFAULT, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_LINEAR, nullptr,
                               float(outWidth) / float(width), float(outHeight) / float(height), 0.f, 0.f))
        throw std::runtime_error("cannot resize a " + std::to_string(width) + " x " + std::to_string(height) +
                                 " picture");
    return out;
}

void ArtSets::write(const std::string& relative, const std::vector<std::uint8_t>& rgba, int width,
                    int height) {
    // Each set beside the master's encode: the sheet, written last, would otherwise end the build
    // on one thread.
    std::vector<std::future<void>> copies;
    // The tasks borrow the path and pixels by reference. That holds even if the master's encode
    // throws, because futures from std::async wait for their task when destroyed.
    for (int h : heights())
        copies.push_back(std::async(std::launch::async, [this, &relative, &rgba, width, height, h] {
            const int w = scaledSize(width, h), hh = scaledSize(height, h);
            out_.write(folder(h) + relative,
                       PngEncoder::encodeRgba(resize(rgba, width, height, w, hh), w, hh));
        }));
    out_.write(relative, PngEncoder::encodeRgba(rgba, width, height));
    // get() rethrows a task's exception here, so a picture with a failed copy is never recorded as
    // written.
    for (auto& copy : copies)
        copy.get();
    // Locked only for the record, which leaves the slow resizing and encoding of different
    // pictures free to overlap.
    std::lock_guard<std::mutex> lock(mutex_);
    written_.push_back({relative, width, height});
}

void ArtSets::writeSizes() const {
    std::vector<Entry> entries = written_;
    // In path order, whichever thread wrote which picture first.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.relative < b.relative; });
    std::ostringstream text;
    for (const Entry& e : entries)
        text << e.width << ' ' << e.height << ' ' << e.relative << '\n';
    for (int h : heights())
        out_.write(folder(h) + "sizes.txt", text.str());
}

std::vector<std::string> ArtSets::outputFiles(const std::vector<std::string>& pictures) {
    std::vector<std::string> files;
    // Must name the same paths as write and writeSizes, so a change to the layout there belongs
    // here too.
    for (int h : heights()) {
        for (const std::string& p : pictures)
            files.push_back(folder(h) + p);
        files.push_back(folder(h) + "sizes.txt");
    }
    return files;
}

} // namespace assetgen
