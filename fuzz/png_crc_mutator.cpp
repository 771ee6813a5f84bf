// Mutates a PNG input and then mends the CRC of every whole chunk, so that
// mutations reach the chunk and pixel decoding instead of stopping at the
// checksum. Linked into the libFuzzer binary only.
#include <zlib.h>

#include <cstddef>
#include <cstdint>

namespace kelvane {

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace {

std::uint32_t get_u32(const std::uint8_t* in)
{
    return std::uint32_t{in[0]} << 24 | std::uint32_t{in[1]} << 16 | std::uint32_t{in[2]} << 8 | in[3];
}

void put_u32(std::uint8_t* out, std::uint32_t value)
{
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int /*seed*/)
{
    size = LLVMFuzzerMutate(data, size, max_size);
    constexpr std::size_t signature = 8;
    for (std::size_t at = signature; at + 12 <= size;) {
        const std::uint64_t length = get_u32(data + at);
        if (length > size - at - 12)
            break;
        const std::uint8_t* typed = data + at + 4;
        put_u32(data + at + 8 + length, static_cast<std::uint32_t>(crc32(0, typed, static_cast<uInt>(4 + length))));
        at += 12 + length;
    }
    return size;
}

}  // namespace kelvane
