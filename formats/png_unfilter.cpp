#include "formats/png_unfilter.h"

#include "formats/png_layout.h"

#include <algorithm>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelvane {

namespace {

// One instance per filter distance, so each pixel's bytes stay in registers
// and the inner loops unroll. Bytes before `from` are already reconstructed.
template <std::uint32_t u>
void unfilter(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prior, std::uint64_t n,
              std::uint64_t from = 0)
{
    std::uint64_t lead = std::min<std::uint64_t>(u, n);
    std::uint64_t rest = std::max<std::uint64_t>(u, from);
    switch (filter) {
    case 1:
        for (std::uint64_t i = rest; i < n; ++i)
            row[i] = static_cast<std::uint8_t>(row[i] + row[i - u]);
        break;
    case 2:
        for (std::uint64_t i = from; i < n; ++i)
            row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
        break;
    case 3:
        for (std::uint64_t i = from; i < lead; ++i)
            row[i] = static_cast<std::uint8_t>(row[i] + (prior[i] >> 1));
        for (std::uint64_t i = rest; i < n; ++i)
            row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - u] + prior[i]) >> 1));
        break;
    case 4:
        // With a = c = 0 the predictor is b.
        for (std::uint64_t i = from; i < lead; ++i)
            row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
        for (std::uint64_t i = rest; i < n; ++i)
            row[i] = static_cast<std::uint8_t>(row[i] + png_paeth(row[i - u], prior[i], prior[i - u]));
        break;
    default: break;
    }
}

#if defined(__SSE2__)
// Three- and four-byte pixels (8-bit RGB and RGBA): each pixel depends on
// the one before it, so the lanes are a pixel's channels, reconstructed
// together, 16 / u pixels from one load of the row and of the prior row.
// Bytes after the last whole pixel (a row cut short) go through the byte
// loop.

// The bytes are put together in a general register: going through memory
// would stall every load on the stores just made.
template <std::uint32_t u>
__m128i load_pixel(const std::uint8_t* at)
{
    std::uint32_t bytes = std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16;
    if constexpr (u == 4)
        bytes |= std::uint32_t{at[3]} << 24;
    return _mm_cvtsi32_si128(static_cast<int>(bytes));
}

template <std::uint32_t u>
void store_pixel(std::uint8_t* at, __m128i pixel)
{
    auto bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(pixel));
    at[0] = static_cast<std::uint8_t>(bytes);
    at[1] = static_cast<std::uint8_t>(bytes >> 8);
    at[2] = static_cast<std::uint8_t>(bytes >> 16);
    if constexpr (u == 4)
        at[3] = static_cast<std::uint8_t>(bytes >> 24);
}

// The first `count` bytes (15 or 16) of v; the byte after them is the next
// block's and is not touched.
template <std::uint32_t count>
void store_block(std::uint8_t* at, __m128i v)
{
    if constexpr (count == 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at), v);
        store_pixel<4>(at + 8, _mm_srli_si128(v, 8));
        store_pixel<3>(at + 12, _mm_srli_si128(v, 12));
    }
}

// floor((a + b) / 2): the rounding-up average less the carried-out bit.
__m128i average_floor(__m128i a, __m128i b)
{
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

__m128i absolute_16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// P(a, b, c) on 16-bit lanes: a where its distance is the least, else b
// where its distance is the lesser of the other two, else c.
__m128i paeth_16(__m128i a, __m128i b, __m128i c)
{
    __m128i pa = absolute_16(_mm_sub_epi16(b, c));
    __m128i pb = absolute_16(_mm_sub_epi16(a, c));
    __m128i pc = absolute_16(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
    __m128i least = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
    __m128i take_a = _mm_cmpeq_epi16(pa, least);
    __m128i take_b = _mm_andnot_si128(take_a, _mm_cmpeq_epi16(pb, least));
    __m128i take_c = _mm_andnot_si128(_mm_or_si128(take_a, take_b), _mm_set1_epi16(-1));
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(take_a, a), _mm_and_si128(take_b, b)), _mm_and_si128(take_c, c));
}

// One pixel from its filtered bytes x and the prior row's b, in the low
// lanes; each keeps the neighbours it needs (a = c = 0 at the row start).
struct t_sub_step {
    __m128i a = _mm_setzero_si128();
    __m128i operator()(__m128i x, __m128i) { return a = _mm_add_epi8(x, a); }
};

struct t_average_step {
    __m128i a = _mm_setzero_si128();
    __m128i operator()(__m128i x, __m128i b) { return a = _mm_add_epi8(x, average_floor(a, b)); }
};

struct t_paeth_step {
    __m128i a = _mm_setzero_si128();  // 16-bit lanes
    __m128i c = _mm_setzero_si128();
    __m128i operator()(__m128i x, __m128i b_bytes)
    {
        const __m128i zero = _mm_setzero_si128();
        __m128i b = _mm_unpacklo_epi8(b_bytes, zero);
        __m128i pixel = _mm_add_epi8(x, _mm_packus_epi16(paeth_16(a, b, c), zero));
        a = _mm_unpacklo_epi8(pixel, zero);
        c = b;
        return pixel;
    }
};

// Returns the bytes done: all whole pixels.
template <std::uint32_t u, typename Step>
std::uint64_t reconstruct_pixels(std::uint8_t* row, const std::uint8_t* prior, std::uint64_t n, Step step)
{
    constexpr std::uint32_t per_block = 16 / u;
    constexpr std::uint32_t block = per_block * u;
    const __m128i mask = u == 4 ? _mm_set_epi32(0, 0, 0, -1) : _mm_set_epi32(0, 0, 0, 0xFFFFFF);
    std::uint64_t i = 0;
    for (; i + 16 <= n; i += block) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
        __m128i out = _mm_setzero_si128();
        [&]<std::uint32_t... k>(std::integer_sequence<std::uint32_t, k...>)
        {
            ((out = _mm_or_si128(
                  out, _mm_slli_si128(_mm_and_si128(step(_mm_srli_si128(x, k * u), _mm_srli_si128(b, k * u)), mask),
                                      k * u))),
             ...);
        }
        (std::make_integer_sequence<std::uint32_t, per_block>{});
        store_block<block>(row + i, out);
    }
    for (; i + u <= n; i += u)
        store_pixel<u>(row + i, step(load_pixel<u>(row + i), load_pixel<u>(prior + i)));
    return i;
}

template <std::uint32_t u>
std::uint64_t unfilter_pixels(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prior, std::uint64_t n)
{
    switch (filter) {
    case 1: return reconstruct_pixels<u>(row, prior, n, t_sub_step{});
    case 3: return reconstruct_pixels<u>(row, prior, n, t_average_step{});
    case 4: return reconstruct_pixels<u>(row, prior, n, t_paeth_step{});
    default: return 0;
    }
}
#endif

}  // namespace

void png_unfilter_row(std::uint8_t filter, std::uint8_t* data, const std::uint8_t* prior, std::uint64_t length,
                      std::uint32_t distance)
{
    switch (distance) {
    case 1: unfilter<1>(filter, data, prior, length); break;
    case 2: unfilter<2>(filter, data, prior, length); break;
#if defined(__SSE2__)
    case 3: unfilter<3>(filter, data, prior, length, unfilter_pixels<3>(filter, data, prior, length)); break;
    case 4: unfilter<4>(filter, data, prior, length, unfilter_pixels<4>(filter, data, prior, length)); break;
#else
    case 3: unfilter<3>(filter, data, prior, length); break;
    case 4: unfilter<4>(filter, data, prior, length); break;
#endif
    case 6: unfilter<6>(filter, data, prior, length); break;
    case 8: unfilter<8>(filter, data, prior, length); break;
    default: break;
    }
}

}  // namespace kelvane
