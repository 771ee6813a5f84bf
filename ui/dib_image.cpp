/*
 * Turns a stored bitmap into a QImage that shares no memory with it. image_from_block refuses what
 * it cannot show, then fills the image from the top line down: unpack_row spreads palette indices
 * to one byte each, while 24-bit rows are copied as they are. Indexed images get their colours
 * from colour_table at the end.
 */
#include "ui/dib_image.h"

#include <cstring>

namespace kelvane {

namespace {

constexpr std::size_t at_colours_used = 32;

// Puts a little-endian value together byte by byte, so the header needs no alignment. The top byte
// is widened first, since shifting it as an int could run into the sign bit.
std::uint32_t header_u32(const std::uint8_t* header, std::size_t at)
{
    return header[at] | header[at + 1] << 8 | header[at + 2] << 16 | static_cast<std::uint32_t>(header[at + 3]) << 24;
}

QList<QRgb> colour_table(const t_image& image)
{
    const std::uint32_t full = 1u << image.bit_count;
    // Caps the palette reads: a count of 20 at 4 bits reads 16 entries.
    std::uint32_t used = header_u32(image.header, at_colours_used);
    if (used == 0 || used > full)
        used = full;
    // Indices past the table show black rather than reading beyond it.
    QList<QRgb> table(static_cast<qsizetype>(full), qRgb(0, 0, 0));
    for (std::uint32_t i = 0; i < used; ++i) {
        const std::uint8_t* entry = image.palette + 4 * i;
        // Entries are four bytes, blue first; the fourth is not used.
        table[static_cast<qsizetype>(i)] = qRgb(entry[2], entry[1], entry[0]);
    }
    return table;
}

// One stored row of 1, 4 or 8 bits as one byte per pixel.
void unpack_row(const std::uint8_t* row, int bits, int width, uchar* out)
{
    if (bits == 8) {
        std::memcpy(out, row, static_cast<std::size_t>(width));
        return;
    }
    const int per_byte = 8 / bits;
    const int mask = (1 << bits) - 1;
    for (int x = 0; x < width; ++x) {
        // The leftmost pixel sits in the byte's high bits.
        const int shift = (per_byte - 1 - x % per_byte) * bits;
        // At 4 bits, pixel 3 is in byte 1 with shift 0, the low half; at 1 bit, pixel 10 is in
        // byte 1 with shift 5.
        out[x] = static_cast<uchar>(row[x / per_byte] >> shift & mask);
    }
}

}  // namespace

QImage image_from_block(const t_image& image)
{
    const int bits = image.bit_count;
    if (image.header == nullptr || image.pixels == nullptr || image.width < 1 || image.height < 1)
        return {};
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return {};
    const bool indexed = bits != 24;
    if (indexed && image.palette == nullptr)
        return {};
    QImage result(image.width, image.height, indexed ? QImage::Format_Indexed8 : QImage::Format_BGR888);
    if (result.isNull())
        return {};
    const std::uint64_t stride = row_stride(image.width, bits);
    // Pixel bytes only: the stored stride and the QImage line may each be padded differently.
    const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 3;
    for (int y = 0; y < image.height; ++y) {
        // Stored rows run bottom-up.
        const std::uint8_t* row = image.pixels + stride * static_cast<std::uint64_t>(image.height - 1 - y);
        if (indexed)
            unpack_row(row, bits, image.width, result.scanLine(y));
        else
            std::memcpy(result.scanLine(y), row, row_bytes);
    }
    if (indexed)
        result.setColorTable(colour_table(image));
    return result;
}

}  // namespace kelvane
