#include "play/Common.h"

#include <cstdint>
#include <stdlib.h> // arc4random (glibc 2.36 and later); it seeds itself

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
    // All in unsigned 32-bit arithmetic, so no range can overflow a signed value on the way.
    const uint32_t span = static_cast<uint32_t>(max) - static_cast<uint32_t>(min) + 1u;
    return static_cast<int>(static_cast<uint32_t>(min) + arc4random() % span);
}
