#include "imaging/colour_matrix_avx2.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kelvane {

#if defined(__x86_64__)

bool colour_row_avx2_available() { return __builtin_cpu_supports("avx2"); }

namespace {

// Sample `channel` (0 blue, 1 green, 2 red) of each of a 128-bit lane's four
// pixels, as four 32-bit values.
__attribute__((target("avx2"))) __m256i channel_of(__m256i pixels, int channel)
{
    const char c = static_cast<char>(channel);
    // An index of -1 writes a zero byte, so each sample arrives zero-extended and can serve as a
    // gather index from 0 to 255. The shuffle works within each 128-bit lane, hence the same
    // offsets twice: channel 2 takes bytes 2, 5, 8 and 11 of both.
    const __m256i spread = _mm256_setr_epi8(c, -1, -1, -1, c + 3, -1, -1, -1, c + 6, -1, -1, -1, c + 9, -1, -1, -1, c,
                                            -1, -1, -1, c + 3, -1, -1, -1, c + 6, -1, -1, -1, c + 9, -1, -1, -1);
    return _mm256_shuffle_epi8(pixels, spread);
}

__attribute__((target("avx2"))) __m256i out_channel(const t_colour_matrix& m, int c, __m256i red, __m256i green,
                                                    __m256i blue)
{
    const __m256i half = _mm256_set1_epi32(1 << (t_colour_matrix::matrix_bits - 1));
    __m256i sum = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(m.matrix[c][0]), red),
                                   _mm256_mullo_epi32(_mm256_set1_epi32(m.matrix[c][1]), green));
    sum = _mm256_add_epi32(sum, _mm256_add_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(m.matrix[c][2]), blue), half));
    // An arithmetic shift keeps negative sums negative, so the clamp below brings them to 0 and
    // not to the top.
    sum = _mm256_srai_epi32(sum, t_colour_matrix::matrix_bits);
    sum =
        _mm256_min_epi32(_mm256_max_epi32(sum, _mm256_setzero_si256()), _mm256_set1_epi32(t_colour_matrix::linear_top));
    // Four bytes from each entry; the table's tail keeps the last in bounds.
    const __m256i encoded = _mm256_i32gather_epi32(reinterpret_cast<const int*>(m.encode.data()), sum, 1);
    // The lowest byte is the entry asked for, as x86 is little-endian; the other three belong to
    // the entries after it.
    return _mm256_and_si256(encoded, _mm256_set1_epi32(0xFF));
}

}  // namespace

__attribute__((target("avx2"))) std::int32_t convert_colour_row_avx2(const t_colour_matrix& m, std::uint8_t* bgr,
                                                                     std::int32_t pixels)
{
    const auto* red_curve = reinterpret_cast<const int*>(m.linear[0]);
    const auto* green_curve = reinterpret_cast<const int*>(m.linear[1]);
    const auto* blue_curve = reinterpret_cast<const int*>(m.linear[2]);
    // Each lane's twelve bytes packed together, then the two lanes' 24.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8,
                                          9, 10, 12, 13, 14, -1, -1, -1, -1);
    // Moves the six useful 32-bit words to the front and the two zeroed ones, 3 and 7, to the end.
    // The byte shuffle before it cannot cross lanes.
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    std::int32_t i = 0;
    // The second load reads 28 bytes from the group's start: ten pixels.
    for (; i + 10 <= pixels; i += 8) {
        std::uint8_t* group = bgr + 3 * static_cast<std::ptrdiff_t>(i);
        // The second load starts at byte 12, the fifth pixel, so both lanes begin on a pixel and
        // channel_of can treat them alike. The last four bytes of each lane go unused.
        const __m256i in = _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(group)),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(group + 12)));
        const __m256i red = _mm256_i32gather_epi32(red_curve, channel_of(in, 2), 4);
        const __m256i green = _mm256_i32gather_epi32(green_curve, channel_of(in, 1), 4);
        const __m256i blue = _mm256_i32gather_epi32(blue_curve, channel_of(in, 0), 4);
        // Blue lands in byte 0, green in byte 1 and red in byte 2 of each 32-bit value, the order
        // of the row; byte 3 stays zero and is dropped by the packing.
        const __m256i out = _mm256_or_si256(_mm256_or_si256(out_channel(m, 2, red, green, blue),
                                                            _mm256_slli_epi32(out_channel(m, 1, red, green, blue), 8)),
                                            _mm256_slli_epi32(out_channel(m, 0, red, green, blue), 16));
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(out, pack), join);
        // The two stores write 16 + 8 = 24 bytes exactly. A full 32-byte store would overwrite
        // pixels that the next step has yet to read.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(group), _mm256_castsi256_si128(packed));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(group + 16), _mm256_extracti128_si256(packed, 1));
    }
    // With 17 pixels one step runs, since 8 + 10 exceeds 17, and 8 is returned, leaving nine.
    return i;
}

#else

bool colour_row_avx2_available() { return false; }

std::int32_t convert_colour_row_avx2(const t_colour_matrix&, std::uint8_t*, std::int32_t) { return 0; }

#endif

}  // namespace kelvane
