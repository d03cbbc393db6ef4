#include "SdlBlend.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>

namespace engine::sdl {

namespace {

/// x / 255 for x in [0, 255 x 255], as SDL's blitters divide (exactly, without a division).
inline uint32_t div255(uint32_t x) {
    return (x + 1 + (x >> 8)) >> 8;
}

#if defined(__SSE2__)
/// div255 in each 16-bit lane.
inline __m128i div255x8(__m128i x) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)), 8);
}

/// Two ARGB8888 pixels widened to 16-bit lanes (b g r a b g r a), blended as in blendOnto.
inline __m128i blend2(__m128i s, __m128i d, __m128i alpha, __m128i alphaLanes, __m128i keepTargetAlpha) {
    // The texel's alpha in all four lanes of its pixel, faded.
    __m128i sa =
        _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    sa = div255x8(_mm_mullo_epi16(sa, alpha));
    // Colours weighted by it; the alpha lane carries the alpha itself.
    __m128i sw = div255x8(_mm_mullo_epi16(s, sa));
    sw = _mm_or_si128(_mm_andnot_si128(alphaLanes, sw), _mm_and_si128(alphaLanes, sa));
    const __m128i k = _mm_sub_epi16(_mm_set1_epi16(255), sa);
    const __m128i out = _mm_add_epi16(sw, div255x8(_mm_mullo_epi16(k, d)));
    return _mm_and_si128(out, keepTargetAlpha);
}
#endif

} // namespace

/// Blends `src` (w x h ARGB8888 words, straight alpha) faded by `alpha` onto the 32-bit target
/// rows at (x, y), clipped, with the arithmetic of SDL's own modulate-and-blend blitter, so the
/// pixels are the ones SDL would give; the target's alpha is kept when it has one.
void blendOnto(SDL_Surface* target, const std::vector<uint32_t>& src, int w, int h, int x, int y, Uint8 alpha,
               bool targetHasAlpha) {
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(target->w, x + w), y1 = std::min(target->h, y + h);
    const uint32_t a = alpha, keepAlpha = targetHasAlpha ? 0xffu : 0u;
#if defined(__SSE2__)
    const __m128i alphaV = _mm_set1_epi16(short(alpha));
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i keepV = targetHasAlpha ? _mm_set1_epi16(-1) : _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i zero = _mm_setzero_si128();
#endif
    for (int ty = y0; ty < y1; ++ty) {
        const uint32_t* s = src.data() + std::size_t(ty - y) * std::size_t(w) + std::size_t(x0 - x);
        auto* d = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target->pixels) +
                                              std::ptrdiff_t(ty) * target->pitch) +
                  x0;
        const int n = x1 - x0;
        int i = 0;
#if defined(__SSE2__)
        for (; i + 4 <= n; i += 4) {
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            const __m128i lo =
                blend2(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero), alphaV, alphaLanes, keepV);
            const __m128i hi =
                blend2(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero), alphaV, alphaLanes, keepV);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
        }
#endif
        // Without branches: a transparent texel leaves the target as it is and an opaque one
        // replaces it through the same sums (x * 255 / 255 is x).
        for (; i < n; ++i) {
            const uint32_t sp = s[i];
            const uint32_t sa = div255((sp >> 24) * a);
            const uint32_t sr = div255(((sp >> 16) & 0xff) * sa);
            const uint32_t sg = div255(((sp >> 8) & 0xff) * sa);
            const uint32_t sb = div255((sp & 0xff) * sa);
            const uint32_t dp = d[i], k = 255 - sa;
            const uint32_t dr = sr + div255(k * ((dp >> 16) & 0xff));
            const uint32_t dg = sg + div255(k * ((dp >> 8) & 0xff));
            const uint32_t db = sb + div255(k * (dp & 0xff));
            const uint32_t da = (sa + div255(k * (dp >> 24))) & keepAlpha;
            d[i] = (da << 24) | (dr << 16) | (dg << 8) | db;
        }
    }
}

} // namespace engine::sdl
