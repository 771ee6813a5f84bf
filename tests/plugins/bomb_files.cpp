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

void put_be32(t_bomb& bytes, std::uint32_t value)
{
    put_be16(bytes, value >> 16);
    put_be16(bytes, value & 0xFFFF);
}

void put_type(t_bomb& bytes, const char* type) { bytes.insert(bytes.end(), type, type + 4); }

// A box of the type around the payload; a full box when version is given.
t_bomb box(const char* type, const t_bomb& payload, int version = -1, std::uint32_t flags = 0)
{
    t_bomb bytes;
    const bool full = version >= 0;
    put_be32(bytes, static_cast<std::uint32_t>(8 + (full ? 4 : 0) + payload.size()));
    put_type(bytes, type);
    if (full)
        put_be32(bytes, static_cast<std::uint32_t>(version) << 24 | flags);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

t_bomb joined(std::initializer_list<t_bomb> parts)
{
    t_bomb bytes;
    for (const t_bomb& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

t_bomb ispe(std::uint32_t width, std::uint32_t height)
{
    t_bomb size;
    put_be32(size, width);
    put_be32(size, height);
    return box("ispe", size, 0);
}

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

t_bomb avif_grid_bomb(std::uint32_t grid_width, std::uint32_t grid_height, std::uint32_t declared_width,
                      std::uint32_t declared_height, bool overlay)
{
    constexpr std::uint32_t tiles = 4;
    // The derived image's description: 32-bit sizes (flags 1).
    t_bomb derived = {0, 1};
    if (overlay)
        derived.resize(derived.size() + 8, 0xFF);  // the canvas's fill
    else
        put(derived, {1, 1});  // two rows, two columns
    put_be32(derived, grid_width);
    put_be32(derived, grid_height);
    for (std::uint32_t tile = 0; overlay && tile < tiles; ++tile) {
        put_be32(derived, tile % 2 * ((grid_width + 1) / 2));
        put_be32(derived, tile / 2 * ((grid_height + 1) / 2));
    }
    const t_bomb tile_data = {0x12, 0x00, 0x0A, 0x05, 0x00, 0x00, 0x00, 0x00};

    t_bomb brands;
    put_type(brands, "avif");
    put_be32(brands, 0);
    put_type(brands, "mif1");
    put_type(brands, "avif");
    const t_bomb ftyp = box("ftyp", brands);

    t_bomb handler(4, 0);
    put_type(handler, "pict");
    handler.resize(handler.size() + 13, 0);
    t_bomb primary;
    put_be16(primary, 1);
    t_bomb items;
    put_be16(items, 1 + tiles);
    for (std::uint32_t item = 1; item <= 1 + tiles; ++item) {
        t_bomb entry;
        put_be16(entry, item);
        put_be16(entry, 0);
        put_type(entry, item > 1 ? "av01" : overlay ? "iovl" : "grid");
        put(entry, {0});
        items = joined({items, box("infe", entry, 2, item > 1 ? 1 : 0)});
    }
    t_bomb references;
    put_be16(references, 1);
    put_be16(references, tiles);
    for (std::uint32_t item = 2; item <= 1 + tiles; ++item)
        put_be16(references, item);
    const t_bomb av1c = box("av1C", {0x81, 0x00, 0x0C, 0x00});
    t_bomb associations;
    put_be32(associations, 1 + tiles);
    put_be16(associations, 1);
    put(associations, {1, 3});  // the derived image: its declared size
    for (std::uint32_t item = 2; item <= 1 + tiles; ++item) {
        put_be16(associations, item);
        put(associations, {2, 0x81, 2});  // a tile: its coding, its size
    }
    const t_bomb properties =
        box("iprp", joined({box("ipco", joined({av1c, ispe((grid_width + 1) / 2, (grid_height + 1) / 2),
                                                ispe(declared_width, declared_height)})),
                            box("ipma", associations, 0)}));
    // Item locations (offsets in the file, 32 bits) once the boxes before
    // the data are laid out.
    auto locations = [&](std::uint32_t data_at) {
        t_bomb table = {0x44, 0x00};
        put_be16(table, 1 + tiles);
        for (std::uint32_t item = 1; item <= 1 + tiles; ++item) {
            put_be16(table, item);
            put_be16(table, 0);
            put_be16(table, 1);
            put_be32(table, item == 1 ? data_at : data_at + static_cast<std::uint32_t>(derived.size()));
            put_be32(table, static_cast<std::uint32_t>(item == 1 ? derived.size() : tile_data.size()));
        }
        return box("iloc", table, 0);
    };
    auto meta = [&](std::uint32_t data_at) {
        return box("meta",
                   joined({box("hdlr", handler, 0), box("pitm", primary, 0), locations(data_at), box("iinf", items, 0),
                           box("iref", box("dimg", references), 0), properties}),
                   0);
    };
    const std::uint32_t data_at = static_cast<std::uint32_t>(ftyp.size() + meta(0).size() + 8);
    return joined({ftyp, meta(data_at), box("mdat", joined({derived, tile_data}))});
}

}  // namespace kelvane
