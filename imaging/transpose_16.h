// 16 × 16 byte transposes in the compiler's 16-byte vectors. Interleaving
// rows i and i + 8 into rows 2i and 2i + 1 rotates the four row bits and the
// four column bits of every byte's place by one; four rounds swap them.
#pragma once

#include <cstdint>
#include <cstring>

namespace kelvane {

using t_bytes_16 = std::uint8_t __attribute__((vector_size(16)));

inline t_bytes_16 load_16(const std::uint8_t* in)
{
    t_bytes_16 bytes;
    std::memcpy(&bytes, in, 16);
    return bytes;
}

inline void store_16(std::uint8_t* out, t_bytes_16 bytes) { std::memcpy(out, &bytes, 16); }

// Byte j of rows[i] becomes byte i of rows[j].
inline void transpose_16(t_bytes_16 (&rows)[16])
{
    for (int round = 0; round < 4; ++round) {
        t_bytes_16 next[16];
        for (int i = 0; i < 8; ++i) {
            next[2 * i] =
                __builtin_shufflevector(rows[i], rows[i + 8], 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
            next[2 * i + 1] = __builtin_shufflevector(rows[i], rows[i + 8], 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13,
                                                      29, 14, 30, 15, 31);
        }
        for (int i = 0; i < 16; ++i)
            rows[i] = next[i];
    }
}

}  // namespace kelvane
