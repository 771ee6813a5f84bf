// BMP reading. 1, 4, 8 and 24 bits: everything after the file header goes
// with one read into the block, which keeps the file's information header,
// palette, any gap and the rows as stored; pixels = block + bfOffBits − 14.
// 16 and 32 bits: the rows at bfOffBits become 24-bit rows at the same place
// of a block whose header is rewritten for 24 bits.
//
// Lying headers: a pixel offset inside the headers or at/after the end of
// the file is refused; rows missing at the end of a truncated file read as
// zero (the block is sized for the rows the header promises and for a full
// palette, whatever the file holds).
#include "formats/bitfields.h"
#include "formats/bmp.h"
#include "formats/bmp_format.h"
#include "platform/page_block.h"

#include <algorithm>
#include <cstring>

namespace kelvane {

using namespace bmp_format;

namespace {

struct t_bmp_headers {
    std::uint8_t bytes[headers_size];  // file header, then information header
    std::uint32_t pixel_offset;
    std::int32_t width;
    std::int32_t height;
    int bit_count;
    std::uint32_t compression;
};

bool compression_allowed(int bit_count, std::uint32_t compression)
{
    switch (bit_count) {
    case 1:
    case 4:
    case 8:
    case 24: return compression == compression_rgb;
    case 16:
    case 32: return compression == compression_rgb || compression == compression_bitfields;
    default: return false;
    }
}

t_bmp_status read_headers(platform::File& file, std::uint64_t file_size, t_bmp_headers& headers)
{
    if (file_size < headers_size || !file.read_exact(headers.bytes, headers_size))
        return t_bmp_status::short_header;
    headers.pixel_offset = get_u32(headers.bytes + at_pixel_offset);
    headers.width = static_cast<std::int32_t>(get_u32(headers.bytes + at_width));
    headers.height = static_cast<std::int32_t>(get_u32(headers.bytes + at_height));
    headers.bit_count = static_cast<int>(get_u16(headers.bytes + at_bit_count));
    headers.compression = get_u32(headers.bytes + at_compression);
    // Top-down files (negative height) are refused.
    if (headers.height < 0)
        return t_bmp_status::top_down;
    if (!compression_allowed(headers.bit_count, headers.compression))
        return t_bmp_status::unsupported_kind;
    if (headers.width <= 0 || headers.height == 0 || headers.pixel_offset < headers_size ||
        headers.pixel_offset >= file_size)
        return t_bmp_status::bad_header;
    return t_bmp_status::ok;
}

void adopt(t_image& image, platform::PageBlock block, std::uint32_t pixel_offset)
{
    adopt_image(image, image_block_over(std::move(block), bitmap_header_size, pixel_offset - file_header_size));
}

t_bmp_status load_as_stored(t_image& image, platform::File& file, std::uint64_t file_size, const t_bmp_headers& headers)
{
    const std::uint64_t prefix = headers.pixel_offset - file_header_size;
    auto pixel_end = image_block_size(prefix, headers.width, headers.height, headers.bit_count);
    if (!pixel_end)
        return t_bmp_status::too_large;
    const std::uint64_t stored = file_size - file_header_size;
    const std::uint64_t size =
        std::max({*pixel_end, stored, std::uint64_t{bitmap_header_size} + palette_bytes(headers.bit_count)});
    auto block = platform::PageBlock::allocate(size);
    if (!block)
        return t_bmp_status::too_large;
    // The header bytes already read are the ones checked; the rest follows
    // in one read, the file being positioned right after them.
    std::memcpy(block.data(), headers.bytes + file_header_size, bitmap_header_size);
    if (!file.read_exact(block.data() + bitmap_header_size, stored - bitmap_header_size))
        return t_bmp_status::read_failed;
    adopt(image, std::move(block), headers.pixel_offset);
    return t_bmp_status::ok;
}

t_bmp_status read_masks(platform::File& file, const t_bmp_headers& headers, t_bit_masks& masks)
{
    if (headers.compression == compression_rgb) {
        masks = headers.bit_count == 16 ? standard_masks_16 : standard_masks_32;
        return t_bmp_status::ok;
    }
    // The masks stand at the same place after a 40-byte header and inside
    // the longer headers; they must lie before the pixels.
    std::uint8_t bytes[12];
    if (headers.pixel_offset < at_masks + sizeof bytes)
        return t_bmp_status::bad_header;
    if (!file.read_exact(bytes, sizeof bytes))
        return t_bmp_status::read_failed;
    masks = {get_u32(bytes), get_u32(bytes + 4), get_u32(bytes + 8)};
    return t_bmp_status::ok;
}

t_bmp_status load_converted(t_image& image, platform::File& file, std::uint64_t file_size, const t_bmp_headers& headers)
{
    t_bit_masks masks{};
    if (auto status = read_masks(file, headers, masks); status != t_bmp_status::ok)
        return status;
    const std::int32_t width = headers.width;
    const std::int32_t height = headers.height;
    const std::uint64_t prefix = headers.pixel_offset - file_header_size;
    auto block_size = image_block_size(prefix, width, height, 24);
    if (!block_size)
        return t_bmp_status::too_large;
    // Only the pixels the file holds are read and converted: its whole rows,
    // then what there is of the next one. The rest of the zero-filled block
    // is what converting zero bytes would give.
    const std::uint64_t source_stride = row_stride(width, headers.bit_count);
    const std::uint64_t pixel_bytes = static_cast<std::uint64_t>(headers.bit_count / 8);
    const std::uint64_t available = file_size - headers.pixel_offset;
    const auto whole_rows = static_cast<std::int32_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(height), available / source_stride));
    const std::uint64_t tail_bytes = whole_rows < height ? available - whole_rows * source_stride : 0;
    const auto tail_pixels = static_cast<std::int32_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(width), (tail_bytes + pixel_bytes - 1) / pixel_bytes));
    const std::uint64_t source_size =
        whole_rows * source_stride + static_cast<std::uint64_t>(tail_pixels) * pixel_bytes;

    auto block = platform::PageBlock::allocate(*block_size);
    auto source_block = platform::PageBlock::allocate(source_size);
    if (!block || !source_block)
        return t_bmp_status::too_large;
    const std::uint8_t* source = source_block.data();
    if (!file.seek(headers.pixel_offset) || !file.read_exact(source_block.data(), std::min(source_size, available)))
        return t_bmp_status::read_failed;
    const std::uint64_t output_stride = row_stride(width, 24);
    std::uint8_t* output = block.data() + prefix;
    bitfields_to_rgb24(source, source_stride, headers.bit_count, masks, width, whole_rows, output, output_stride);
    if (tail_pixels > 0)
        bitfields_to_rgb24(source + whole_rows * source_stride, source_stride, headers.bit_count, masks, tail_pixels, 1,
                           output + whole_rows * output_stride, output_stride);
    fill_bitmap_header(width, height, 24, block.data());
    adopt(image, std::move(block), headers.pixel_offset);
    return t_bmp_status::ok;
}

}  // namespace

t_failure failure_of(t_bmp_status status)
{
    switch (status) {
    case t_bmp_status::ok: return {};
    case t_bmp_status::short_header:
    case t_bmp_status::bad_header: return make_failure(failure_reason::damaged_header);
    case t_bmp_status::top_down: return make_failure(failure_reason::unsupported, "top-down BMP");
    case t_bmp_status::unsupported_kind:
        return make_failure(failure_reason::unsupported, "this BMP bit depth or compression");
    case t_bmp_status::too_large: return make_failure(failure_reason::too_large);
    case t_bmp_status::read_failed: return make_failure(failure_reason::damaged_data);
    }
    return make_failure(failure_reason::damaged_data);
}

t_bmp_status bmp_load(t_image& image, platform::File& file, std::uint64_t file_size)
{
    t_bmp_headers headers{};
    if (auto status = read_headers(file, file_size, headers); status != t_bmp_status::ok)
        return status;
    if (headers.bit_count == 16 || headers.bit_count == 32)
        return load_converted(image, file, file_size, headers);
    return load_as_stored(image, file, file_size, headers);
}

}  // namespace kelvane
