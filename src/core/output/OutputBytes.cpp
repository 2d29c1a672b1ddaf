#include "output/OutputBytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vxo {

#if defined(__SSE2__)
namespace {

// Four levels kept to 0..100 as boundedLevel does: MAXPS gives its second operand when the
// first is NaN, so NaN turns to 0 as in the scalar form.
inline __m128 bounded4(const float* p) {
    const __m128 v = _mm_max_ps(_mm_loadu_ps(p), _mm_setzero_ps());
    return _mm_min_ps(v, _mm_set1_ps(100.0f));
}

// Sixteen whole numbers of 0..255 (four vectors of four) packed into sixteen bytes.
inline void store16(std::uint8_t* out, __m128i a, __m128i b, __m128i c, __m128i d) {
    const __m128i low = _mm_packs_epi32(a, b);
    const __m128i high = _mm_packs_epi32(c, d);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
}

} // namespace
#endif

void levelBytes(std::span<const float> levels, std::uint8_t* out) {
    const std::size_t n = levels.size();
    const float* in = levels.data();
    std::size_t i = 0;
#if defined(__SSE2__)
    // The same operations in the same order as levelByte: x 255, / 100, truncate.
    const __m128 scale = _mm_set1_ps(255.0f);
    const __m128 hundred = _mm_set1_ps(100.0f);
    auto four = [&](std::size_t at) {
        return _mm_cvttps_epi32(_mm_div_ps(_mm_mul_ps(bounded4(in + at), scale), hundred));
    };
    for (; i + 16 <= n; i += 16)
        store16(out + i, four(i), four(i + 4), four(i + 8), four(i + 12));
#endif
    for (; i < n; ++i)
        out[i] = levelByte(in[i]);
}

void componentBytes(std::span<const float> levels, std::span<const std::uint32_t> colors, unsigned shift,
                    std::uint8_t* out) {
    const std::size_t n = levels.size();
    const float* in = levels.data();
    const std::uint32_t* colour = colors.data();
    std::size_t i = 0;
#if defined(__SSE2__)
    // As componentByte: level x component, / 100, truncate.
    const __m128 hundred = _mm_set1_ps(100.0f);
    const __m128i mask = _mm_set1_epi32(0xFF);
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
    auto four = [&](std::size_t at) {
        const __m128i c = _mm_and_si128(
            _mm_srl_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(colour + at)), count), mask);
        return _mm_cvttps_epi32(_mm_div_ps(_mm_mul_ps(bounded4(in + at), _mm_cvtepi32_ps(c)), hundred));
    };
    for (; i + 16 <= n; i += 16)
        store16(out + i, four(i), four(i + 4), four(i + 8), four(i + 12));
#endif
    for (; i < n; ++i)
        out[i] = componentByte(in[i], colour[i] >> shift);
}

} // namespace vxo
