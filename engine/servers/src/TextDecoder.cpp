/*
 * Holds the process-wide pointer to the current text decoder, which is never deleted here.
 */
#include "engine/servers/TextDecoder.h"

namespace engine {

namespace {
TextDecoder* currentDecoder = nullptr;
} // namespace

TextDecoder* TextDecoder::current() {
    return currentDecoder;
}

void TextDecoder::setCurrent(TextDecoder* decoder) {
    currentDecoder = decoder;
}

} // namespace engine
