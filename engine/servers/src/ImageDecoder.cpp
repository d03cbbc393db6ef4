#include "engine/servers/ImageDecoder.h"

#include <atomic>

namespace engine {

namespace {
// Atomic: prefetches on the task pool read it while the host may still be setting it.
std::atomic<const ImageDecoder*> currentDecoder{nullptr};
} // namespace

const ImageDecoder* ImageDecoder::current() {
    return currentDecoder.load(std::memory_order_acquire);
}

void ImageDecoder::setCurrent(const ImageDecoder* decoder) {
    currentDecoder.store(decoder, std::memory_order_release);
}

} // namespace engine
