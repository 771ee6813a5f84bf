#include "tests/plugins/bomb_files.h"

#include <initializer_list>

namespace kelvane {

namespace {

void put(t_bomb& bytes, std::initializer_list<std::uint8_t> more) { bytes.insert(bytes.end(), more); }

void put_le16(t_bomb& bytes, std::uint32_t value) { put(bytes, {std::uint8_t(value), std::uint8_t(value >> 8)}); }

void put_le32(t_bomb& bytes, std::uint32_t value)
{
    put_le16(bytes, value & 0xFFFF);
    put_le16(bytes, value >> 16);
}

void put_be16(t_bomb& bytes, std::uint32_t value) { put(bytes, {std::uint8_t(value >> 8), std::uint8_t(value)}); }

// Bits packed from the lowest bit of each byte up, as JPEG XL packs them.
class t_bit_writer {
public:
    void put(std::uint32_t value, int bits)
    {
        for (int i = 0; i < bits; ++i, ++count_) {
            if (count_ % 8 == 0)
                bytes_.push_back(0);
            bytes_.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << (count_ % 8));
        }
    }
    const t_bomb& bytes() const { return bytes_; }

private:
    t_bomb bytes_;
    int count_ = 0;
};

}  // namespace

t_bomb gif_bomb(std::uint16_t width, std::uint16_t height)
{
    t_bomb bytes = {'G', 'I', 'F', '8', '9', 'a'};
    put_le16(bytes, width);
    put_le16(bytes, height);
    put(bytes, {0x80, 0, 0, 0, 0, 0, 255, 255, 255});  // a global table of two colours
    put(bytes, {0x21, 0xF9, 4, 1, 0, 0, 0, 0});  // colour 0 transparent
    put(bytes, {0x2C, 0, 0, 0, 0});
    put_le16(bytes, width);
    put_le16(bytes, height);
    put(bytes, {0, 2, 2, 0x4C, 0x01, 0, 0x3B});  // two codes of data, the trailer
    return bytes;
}

t_bomb webp_bomb(std::uint32_t width, std::uint32_t height)
{
    t_bomb bytes = {'R', 'I', 'F', 'F'};
    put_le32(bytes, 26);
    put(bytes, {'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'});
    put_le32(bytes, 14);
    put(bytes, {0x2F});
    put_le32(bytes, (width - 1) | (height - 1) << 14 | 1u << 28);
    bytes.resize(bytes.size() + 9);
    return bytes;
}

t_bomb jxl_bomb(std::uint32_t width, std::uint32_t height)
{
    t_bit_writer bits;
    bits.put(0, 1);  // not a small size
    bits.put(3, 2);  // the height in 30 bits
    bits.put(height - 1, 30);
    bits.put(0, 3);  // the width given, not a ratio
    bits.put(3, 2);
    bits.put(width - 1, 30);
    bits.put(1, 1);  // the image metadata all default
    t_bomb bytes = {0xFF, 0x0A};
    bytes.insert(bytes.end(), bits.bytes().begin(), bits.bytes().end());
    bytes.resize(bytes.size() + 32);
    return bytes;
}

t_bomb progressive_jpeg_bomb(std::uint16_t width, std::uint16_t height)
{
    t_bomb bytes = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    bytes.resize(bytes.size() + 64, 1);  // a table of ones
    put(bytes, {0xFF, 0xC2, 0x00, 0x11, 0x08});
    put_be16(bytes, height);
    put_be16(bytes, width);
    put(bytes, {3, 1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0});
    put(bytes, {0xFF, 0xC4, 0x00, 0x14, 0x00, 1});  // one DC code of one bit
    bytes.resize(bytes.size() + 15);
    put(bytes, {0});
    put(bytes, {0xFF, 0xDA, 0x00, 0x0C, 3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 0, 0});  // the first DC scan
    bytes.resize(bytes.size() + 16);
    put(bytes, {0xFF, 0xD9});
    return bytes;
}

}  // namespace kelvane
