#include "play/Common.h"

#include <cstdint>
#include <stdlib.h> // arc4random (glibc 2.36 and later); it seeds itself
#include <utility>

#ifdef __EMSCRIPTEN__
#include <unistd.h>
// Emscripten's C library has no arc4random; getentropy draws from the browser's crypto source.
static uint32_t arc4random() {
    uint32_t value = 0;
    getentropy(&value, sizeof value);
    return value;
}
#endif

int Common::getRandomNumber(int min, int max) {
    if (max < min) std::swap(min, max);
    // The span of the full int range is 2^32, which no 32-bit type holds: count in 64 bits.
    const uint64_t span = uint64_t(int64_t(max) - int64_t(min)) + 1u;
    return static_cast<int>(int64_t(min) + int64_t(uint64_t(arc4random()) % span));
}
