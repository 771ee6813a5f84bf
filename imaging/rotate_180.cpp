// Half turn in the image's own depth: source pixel (x, y) of a W × H picture
// goes to (W − 1 − x, H − 1 − y), so destination row k in memory is source
// row H − 1 − k read from its last pixel to its first. Fill bits stay 0.
#include "imaging/rotate.h"

#include "platform/processor_share.h"

#include <array>
#include <bit>
#include <cstring>

namespace kelvane {

namespace {

constexpr std::array<std::uint8_t, 256> make_bit_reversal()
{
    std::array<std::uint8_t, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        unsigned reversed = 0;
        for (unsigned bit = 0; bit < 8; ++bit)
            reversed |= ((value >> bit) & 1u) << (7 - bit);
        table[value] = static_cast<std::uint8_t>(reversed);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> bit_reversal = make_bit_reversal();

// The row's used bytes reversed bit by bit give the mirrored row shifted
// right by the unused bits of its last byte; shifting left by that amount
// puts the last pixel at bit 7 and leaves the tail 0.
void mirror_row_1(const std::uint8_t* in, std::uint8_t* out, std::uint64_t width)
{
    const std::uint64_t used = (width + 7) / 8;
    const unsigned unused = static_cast<unsigned>(8 * used - width);
    const auto last_mask = static_cast<std::uint8_t>(0xFFu << unused);
    auto reversed = [&](std::uint64_t j) -> unsigned {
        if (j >= used)
            return 0;
        const std::uint64_t source = used - 1 - j;
        return bit_reversal[source == used - 1 ? in[source] & last_mask : in[source]];
    };
    if (unused == 0) {
        for (std::uint64_t j = 0; j < used; ++j)
            out[j] = static_cast<std::uint8_t>(reversed(j));
        return;
    }
    unsigned current = reversed(0);
    for (std::uint64_t j = 0; j < used; ++j) {
        const unsigned next = reversed(j + 1);
        out[j] = static_cast<std::uint8_t>((current << unused) | (next >> (8 - unused)));
        current = next;
    }
}

void mirror_row_4(const std::uint8_t* in, std::uint8_t* out, std::uint64_t width)
{
    const std::uint64_t used = (width + 1) / 2;
    if (width % 2 == 0) {
        for (std::uint64_t j = 0; j < used; ++j) {
            const unsigned pair = in[used - 1 - j];
            out[j] = static_cast<std::uint8_t>((pair << 4) | (pair >> 4));
        }
        return;
    }
    // Odd width: the last pixel is the high nibble of the last byte, and the
    // pixel before it the low nibble of the byte before.
    for (std::uint64_t j = 0; j + 1 < used; ++j)
        out[j] = static_cast<std::uint8_t>((in[used - 1 - j] & 0xF0u) | (in[used - 2 - j] & 0x0Fu));
    out[used - 1] = static_cast<std::uint8_t>(in[0] & 0xF0u);
}

void mirror_row_8(const std::uint8_t* in, std::uint8_t* out, std::uint64_t width)
{
    for (std::uint64_t x = 0; x < width; ++x)
        out[x] = in[width - 1 - x];
}

std::uint64_t load_64(const std::uint8_t* at)
{
    std::uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

static_assert(std::endian::native == std::endian::little, "the word moves below assume little-endian words");

// Four pixels a b c d (12 bytes) become d c b a, as one 8-byte and one
// 4-byte store built from two overlapping loads (little-endian words).
void mirror_row_24(const std::uint8_t* in, std::uint8_t* out, std::uint64_t width)
{
    const std::uint8_t* from = in + 3 * width;
    std::uint64_t x = 0;
    for (; x + 4 <= width; x += 4) {
        from -= 12;
        const std::uint64_t low = load_64(from);  // a, b, c's first two bytes
        const std::uint64_t high = load_64(from + 4);  // b's last two bytes, c, d
        const std::uint64_t a = low & 0xFFFFFF;
        const std::uint64_t b = (low >> 24) & 0xFFFFFF;
        const std::uint64_t c = (high >> 16) & 0xFFFFFF;
        const std::uint64_t d = high >> 40;
        const std::uint64_t first = d | (c << 24) | (b << 48);
        const auto last = static_cast<std::uint32_t>((b >> 16) | (a << 8));
        std::memcpy(out + 3 * x, &first, sizeof first);
        std::memcpy(out + 3 * x + 8, &last, sizeof last);
    }
    for (; x < width; ++x) {
        from -= 3;
        out[3 * x] = from[0];
        out[3 * x + 1] = from[1];
        out[3 * x + 2] = from[2];
    }
}

}  // namespace

void rotate_pixels_180(const t_image& source, const t_image_block& destination)
{
    void (*mirror_row)(const std::uint8_t*, std::uint8_t*, std::uint64_t) = nullptr;
    switch (source.bit_count) {
    case 1: mirror_row = mirror_row_1; break;
    case 4: mirror_row = mirror_row_4; break;
    case 8: mirror_row = mirror_row_8; break;
    case 24: mirror_row = mirror_row_24; break;
    default: return;
    }
    const std::uint64_t stride = row_stride(source.width, source.bit_count);
    const auto width = static_cast<std::uint64_t>(source.width);
    const auto height = static_cast<std::uint64_t>(source.height);
    auto mirror_rows = [&](std::int64_t first, std::int64_t end) {
        for (auto row = static_cast<std::uint64_t>(first); row < static_cast<std::uint64_t>(end); ++row)
            mirror_row(source.pixels + stride * (height - 1 - row), destination.pixels + stride * row, width);
    };
    platform::run_in_bands(static_cast<std::int64_t>(height), platform::smallest_band(stride), mirror_rows);
}

}  // namespace kelvane
