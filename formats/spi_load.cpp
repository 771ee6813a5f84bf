// Loading a picture through a plug-in: GetPictureCost, or GetPictureInfo's
// size, charged to the run's budget before the reading starts, GetPictureEx
// (with the cap for the plug-in's library) or GetPicture, then the checked
// bitmap: handed over in one block, it becomes the image block as it is;
// in two, they are copied into a new image block of 40 + palette + row
// bytes × height. A 32-bit bitmap with alpha becomes a 24-bit image without
// it (its alpha kept beside it when asked for and not all opaque); a bitmap
// of 16-bit samples becomes a 24-bit image, its colours converted from the
// full samples.
#include "formats/spi.h"
#include "formats/spi_find.h"
#include "formats/spi_handle.h"
#include "imaging/coded_colour.h"
#include "imaging/colour_profile.h"
#include "imaging/shrink.h"
#include "platform/crash_note.h"
#include "platform/page_alloc.h"
#include "platform/processor_share.h"
#include "records/declared_pixels.h"
#include "records/file_stop.h"
#include "records/image_budget.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kelvane {

static_assert(sizeof(kelvane_spi_bitmap_header) == bitmap_header_size);
static_assert(sizeof(kelvane_spi_picture_info) == 24 + sizeof(void*), "the 28-byte record, its handle widened");

namespace {

// The progress callback: a plug-in that calls it as it reads is told to
// stop once the run is asked to.
int keep_going(int, int, long) { return stop_requested() ? 1 : 0; }

std::uint32_t u32_at(const void* block, std::size_t offset)
{
    std::uint32_t value;
    std::memcpy(&value, static_cast<const std::uint8_t*>(block) + offset, sizeof value);
    return value;
}

bool is_alpha_layout(const kelvane_spi_bitmap_header& header, const t_spi_handle& info)
{
    return header.bit_count == 32 && header.compression == KELVANE_SPI_ALPHA_BITFIELDS &&
           spi_handle_bytes(info) >= bitmap_header_size + KELVANE_SPI_ALPHA_MASK_BYTES &&
           u32_at(info.get(), 40) == KELVANE_SPI_RED_MASK && u32_at(info.get(), 44) == KELVANE_SPI_GREEN_MASK &&
           u32_at(info.get(), 48) == KELVANE_SPI_BLUE_MASK && u32_at(info.get(), 52) == KELVANE_SPI_ALPHA_MASK;
}

// The bitmap a plug-in handed over: two blocks, or one whose rows begin at
// offset.
struct t_spi_bitmap {
    t_spi_handle info;
    t_spi_handle bits;
    std::uint32_t offset = 0;
};

// Where the handed-over rows begin and the bytes the block has from there.
struct t_spi_rows {
    const std::uint8_t* pixels = nullptr;
    std::uint64_t bytes = 0;
};

// Nothing when the hand-over breaks the interface: no rows, or an offset
// beside a second block, inside the prefix (header, then palette or masks)
// or past the block's end.
std::optional<t_spi_rows> rows_of(const t_spi_bitmap& handed, std::uint64_t prefix)
{
    if (handed.offset == 0) {
        if (!handed.bits)
            return std::nullopt;
        return t_spi_rows{static_cast<const std::uint8_t*>(handed.bits.get()), spi_handle_bytes(handed.bits)};
    }
    const std::size_t info_bytes = spi_handle_bytes(handed.info);
    if (handed.bits || handed.offset < prefix || handed.offset > info_bytes)
        return std::nullopt;
    return t_spi_rows{static_cast<const std::uint8_t*>(handed.info.get()) + handed.offset, info_bytes - handed.offset};
}

// The alpha beside the colours, when the load keeps it: a block for it, or
// nothing when it is not kept.
t_spi_status alpha_block_for(const kelvane_spi_bitmap_header& header, const t_load_options& options,
                             t_image_block& alpha)
{
    if (options.background || !options.keep_alpha)
        return t_spi_status::ok;
    auto allocated = allocate_alpha_block(header.width, header.height);
    if (!allocated)
        return t_spi_status::too_large;
    alpha = std::move(*allocated);
    return t_spi_status::ok;
}

// An alpha of 255 everywhere says nothing: the picture is opaque.
void drop_opaque_alpha(const kelvane_spi_bitmap_header& header, t_image_block& alpha)
{
    if (!alpha)
        return;
    const std::uint64_t stride = row_stride(header.width, 8);
    for (std::uint64_t y = 0; y < static_cast<std::uint64_t>(header.height); ++y)
        for (std::uint64_t x = 0; x < static_cast<std::uint64_t>(header.width); ++x)
            if (alpha.pixels[y * stride + x] != 255)
                return;
    alpha = {};
}

// Blue, green, red, alpha rows become blue, green, red rows: composited
// onto the background as PNG files are, (c × a + b × (255 − a)) / 255
// truncated, or without one the colours stay as the plug-in gave them and
// the alpha goes into its own block when one is kept, else is dropped.
t_spi_status drop_alpha(const kelvane_spi_bitmap_header& header, const t_spi_rows& rows, const t_load_options& options,
                        t_image_block& block, t_image_block& alpha)
{
    const std::optional<std::uint32_t>& background = options.background;
    auto in_bytes = image_block_size(0, header.width, header.height, 32);
    if (!in_bytes || !image_block_size(bitmap_header_size, header.width, header.height, 24))
        return t_spi_status::too_large;
    if (rows.bytes < *in_bytes)
        return t_spi_status::bad_bitmap;
    // Every pixel byte is written below.
    auto allocated = allocate_image(header.width, header.height, 24, platform::block_fill::unset);
    if (!allocated)
        return t_spi_status::too_large;
    block = std::move(*allocated);
    if (auto status = alpha_block_for(header, options, alpha); status != t_spi_status::ok)
        return status;
    const std::size_t width = static_cast<std::size_t>(header.width);
    const std::size_t in_stride = 4 * width;
    const std::size_t out_stride = row_stride(header.width, 24);
    const std::size_t alpha_stride = row_stride(header.width, 8);
    const std::uint8_t* in = rows.pixels;
    for (std::size_t row = 0; row < static_cast<std::size_t>(header.height); ++row) {
        const std::uint8_t* from = in + row * in_stride;
        std::uint8_t* to = block.pixels + row * out_stride;
        if (alpha)
            for (std::size_t x = 0; x < width; ++x)
                alpha.pixels[row * alpha_stride + x] = from[4 * x + 3];
        for (std::size_t x = 0; x < width; ++x, from += 4, to += 3) {
            for (int c = 0; c < 3; ++c) {
                if (!background) {
                    to[c] = from[c];
                    continue;
                }
                const unsigned under = (*background >> (8 * c)) & 0xFF;
                to[c] = static_cast<std::uint8_t>((from[c] * from[3] + under * (255u - from[3])) / 255);
            }
        }
    }
    drop_opaque_alpha(header, alpha);
    return t_spi_status::ok;
}

// 48-bit blue, green, red or 64-bit blue, green, red, alpha rows of 16-bit
// samples become 24-bit rows: alpha composited at 16 bits as drop_alpha
// does at 8 (or kept, rounded to 8 bits), then converted through the
// profile or cut to 8 bits.
t_spi_status narrow_deep(const kelvane_spi_bitmap_header& header, const t_spi_rows& source,
                         const t_load_options& options, const t_deep_rows& rows, t_image_block& block,
                         t_image_block& alpha)
{
    const std::optional<std::uint32_t>& background = options.background;
    const int channels = header.bit_count / 16;
    const std::uint64_t width = static_cast<std::uint64_t>(header.width);
    const std::uint64_t in_stride = (width * 2 * static_cast<std::uint64_t>(channels) + 3) / 4 * 4;
    if (!image_block_size(bitmap_header_size, header.width, header.height, 24))
        return t_spi_status::too_large;
    if (source.bytes / in_stride < static_cast<std::uint64_t>(header.height))
        return t_spi_status::bad_bitmap;
    auto allocated = allocate_image(header.width, header.height, 24);
    if (!allocated)
        return t_spi_status::too_large;
    block = std::move(*allocated);
    if (channels == 4)
        if (auto status = alpha_block_for(header, options, alpha); status != t_spi_status::ok)
            return status;
    const std::uint64_t out_stride = row_stride(header.width, 24);
    const std::uint64_t alpha_stride = row_stride(header.width, 8);
    std::vector<std::uint16_t> row(3 * width);
    std::uint16_t under[3] = {};
    if (background)
        for (int c = 0; c < 3; ++c)
            under[c] = static_cast<std::uint16_t>(((*background >> (8 * c)) & 0xFF) * 257);
    const std::uint8_t* in = source.pixels;
    for (std::uint64_t y = 0; y < static_cast<std::uint64_t>(header.height); ++y) {
        const std::uint8_t* from = in + y * in_stride;
        for (std::uint64_t x = 0; x < width; ++x) {
            std::uint16_t pixel[4];
            std::memcpy(pixel, from + x * 2 * static_cast<std::uint64_t>(channels),
                        2 * static_cast<std::size_t>(channels));
            if (alpha)
                alpha.pixels[y * alpha_stride + x] = static_cast<std::uint8_t>((pixel[3] * 255u + 32767u) / 65535u);
            for (int c = 0; c < 3; ++c) {
                std::uint32_t value = pixel[c];
                if (channels == 4 && background)
                    value = (value * pixel[3] + std::uint32_t{under[c]} * (65535u - pixel[3])) / 65535u;
                row[3 * x + static_cast<std::uint64_t>(c)] = static_cast<std::uint16_t>(value);
            }
        }
        rows.convert(row.data(), block.pixels + y * out_stride, header.width);
    }
    drop_opaque_alpha(header, alpha);
    return t_spi_status::ok;
}

bool is_deep_layout(const kelvane_spi_bitmap_header& header)
{
    return (header.bit_count == 48 || header.bit_count == 64) && header.compression == KELVANE_SPI_DEEP_SAMPLES;
}

// What GetPictureEx hands over beside the bitmap.
struct t_spi_colour {
    std::vector<std::uint8_t> icc;  // the file's, or made from its coded description
    // The colours are to be converted to sRGB: 16-bit samples are offered
    // for it. Otherwise each plug-in cuts them to 8 bits as it always has.
    bool to_srgb = false;
    bool end_missing = false;  // the plug-in decoded the picture in part
};

// Accepted: 1, 4, 8 or 24 bits, bottom-up, uncompressed, or 32 bits in the
// alpha layout, or 48 and 64 bits of 16-bit samples when they were offered,
// and the blocks as large as that layout needs. A deep bitmap is converted
// through the colour's profile, which is then dropped: its pixels are sRGB.
// A picture of 1 to 24 bits in one block is kept as it is: the block
// becomes the image's, charged to the budget as an image block.
t_spi_status take_bitmap(t_spi_bitmap& handed, const t_load_options& options, t_spi_colour& colour,
                         t_image_block& block, t_image_block& alpha)
{
    const std::size_t info_bytes = spi_handle_bytes(handed.info);
    if (info_bytes < bitmap_header_size)
        return t_spi_status::bad_bitmap;
    kelvane_spi_bitmap_header header;
    std::memcpy(&header, handed.info.get(), sizeof header);
    if (header.width <= 0 || header.height <= 0)
        return t_spi_status::bad_bitmap;
    if (is_alpha_layout(header, handed.info)) {
        const auto rows = rows_of(handed, bitmap_header_size + KELVANE_SPI_ALPHA_MASK_BYTES);
        return rows ? drop_alpha(header, *rows, options, block, alpha) : t_spi_status::bad_bitmap;
    }
    if (colour.to_srgb && is_deep_layout(header)) {
        const auto handed_rows = rows_of(handed, bitmap_header_size);
        if (!handed_rows)
            return t_spi_status::bad_bitmap;
        const t_deep_rows rows(colour.icc, true);
        const t_spi_status status = narrow_deep(header, *handed_rows, options, rows, block, alpha);
        if (rows.converts())
            colour.icc.clear();
        return status;
    }
    const int bit_count = header.bit_count;
    if ((bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 24) || header.compression != 0)
        return t_spi_status::bad_bitmap;
    const std::uint64_t prefix = bitmap_header_size + palette_bytes(bit_count);
    auto total = image_block_size(prefix, header.width, header.height, bit_count);
    if (!total)
        return t_spi_status::too_large;
    const auto rows = rows_of(handed, prefix);
    if (info_bytes < prefix || !rows || rows->bytes < *total - prefix)
        return t_spi_status::bad_bitmap;
    if (handed.offset != 0) {
        charge_image_budget(info_bytes);
        block = image_block_over(platform::PageBlock::adopt_malloc_block(handed.info.release(), info_bytes),
                                 palette_bytes(bit_count) != 0 ? bitmap_header_size : 0, handed.offset);
        return t_spi_status::ok;
    }
    // The rows are copied whole, padding and all.
    auto allocated = allocate_image_block(prefix, header.width, header.height, bit_count, platform::block_fill::unset);
    if (!allocated)
        return t_spi_status::too_large;
    block = std::move(*allocated);
    std::memcpy(block.header, handed.info.get(), prefix);
    std::memcpy(block.pixels, rows->pixels, *total - prefix);
    return t_spi_status::ok;
}

// The profile of the picture's colour; the handed-over block is freed.
std::vector<std::uint8_t> profile_of(const kelvane_spi_colour& colour)
{
    const t_spi_handle icc(colour.icc);
    switch (colour.kind) {
    case KELVANE_SPI_COLOUR_ICC: {
        // A block smaller than the length claimed is not read past its end.
        if (spi_handle_bytes(icc) < colour.icc_bytes)
            return {};
        const auto* bytes = static_cast<const std::uint8_t*>(icc.get());
        return {bytes, bytes + colour.icc_bytes};
    }
    case KELVANE_SPI_COLOUR_CODED:
        return icc_from_coded_colour({colour.primaries, colour.transfer, colour.matrix, colour.full_range != 0});
    default: return {};
    }
}

// What reading a file takes, as the plug-in tells it before the reading.
struct t_spi_reading {
    std::uint64_t reading_bytes = 0;  // the plug-in's peak, its bitmap included
    std::uint64_t block_bytes = 0;  // the 24-bit image block of the picture
    std::int32_t width = 0;  // as declared
    std::int32_t height = 0;
    std::uint32_t frames = 1;
    bool one_block = false;  // the bitmap, in one block, becomes the image block
};

std::uint64_t block_bytes_of(std::int64_t width, std::int64_t height)
{
    // A size beyond any block charges the most a block can take.
    return image_block_size(bitmap_header_size, width, height, 24).value_or(platform::page_alloc_limit);
}

// GetPictureCost for the frame when the plug-in has it; else GetPictureInfo's size and
// depth, the bitmap taken twice (the library's picture and the one handed
// over); else nothing, and the first image block charges the budget.
std::optional<t_spi_reading> reading_of(const t_spi_library& plugin, const std::string& path, long offset,
                                        std::uint32_t frame)
{
    if (plugin.get_picture_cost) {
        kelvane_spi_cost cost{};
        cost.size = sizeof cost;
        cost.frame = frame;
        if (plugin.get_picture_cost(path.c_str(), offset, &cost) == KELVANE_SPI_OK && cost.width > 0 && cost.height > 0)
            return t_spi_reading{cost.peak_bytes, block_bytes_of(cost.width, cost.height),
                                 cost.width,      cost.height,
                                 cost.frames,     cost.one_block == 1};
    }
    if (!plugin.get_picture_info)
        return std::nullopt;
    kelvane_spi_picture_info info{};
    if (plugin.get_picture_info(path.c_str(), offset, 0, &info) != KELVANE_SPI_OK)
        return std::nullopt;
    t_spi_handle_free{}(info.info_text);  // the text is not used
    if (info.width <= 0 || info.height <= 0)
        return std::nullopt;
    std::uint64_t bitmap = image_block_size(0, info.width, info.height, 32).value_or(platform::page_alloc_limit);
    if (info.colour_depth > 32)
        bitmap *= 2;  // 16-bit samples
    return t_spi_reading{2 * bitmap, block_bytes_of(info.width, info.height), info.width, info.height};
}

// By the on-load method: the shrink's size by the picture's full size, as
// the plug-in declares it, when it shrinks both sides; the plug-in may
// decode the picture down to it.
std::optional<t_shrink_size> on_load_target(const std::optional<t_spi_reading>& reading, const t_load_options& options,
                                            const t_shrink_options& shrink)
{
    if (!options.scaled_decode || !reading)
        return std::nullopt;
    const std::optional<t_shrink_size> target = shrink_target(reading->width, reading->height, shrink);
    if (!target || target->width >= reading->width || target->height >= reading->height)
        return std::nullopt;
    return target;
}

// Whether a picture handed over is the whole one or one scaled down from it
// to at least the target, with the aspect ratio kept to a pixel: the
// shrink then goes to the target, which the whole picture gives.
bool keeps_target(const t_image& image, const t_spi_reading& reading, const t_shrink_size& target)
{
    const std::int64_t width = image.width;
    const std::int64_t height = image.height;
    const std::int64_t skew = width * reading.height - height * reading.width;
    return width >= target.width && height >= target.height && width <= reading.width && height <= reading.height &&
           std::abs(skew) <= std::int64_t{reading.width} + reading.height;
}

// The plug-in's result of a failed read as the reason the user sees.
t_spi_status status_of_result(int result)
{
    switch (result) {
    case KELVANE_SPI_UNKNOWN_FORMAT: return t_spi_status::not_its_format;
    case KELVANE_SPI_BROKEN_DATA: return t_spi_status::damaged;
    case KELVANE_SPI_NO_MEMORY: return t_spi_status::too_large;
    case KELVANE_SPI_READ_ERROR: return t_spi_status::unreadable;
    default: return t_spi_status::plugin_failed;
    }
}

// GetPictureEx when the plug-in has it, else GetPicture: the plug-in's
// result.
int get_picture(const t_spi_library& plugin, const std::string& path, long offset, const t_preview_choice& preview,
                std::uint64_t memory_limit, std::uint32_t frame, const std::optional<t_shrink_size>& scaled_to,
                t_spi_bitmap& handed, t_spi_colour& colour)
{
    kelvane_spi_handle info_handle = nullptr;
    kelvane_spi_handle bits_handle = nullptr;
    if (plugin.get_picture_ex) {
        kelvane_spi_picture picture{};
        picture.size = sizeof picture;
        picture.accepts = KELVANE_SPI_ACCEPTS_ONE_BLOCK | (colour.to_srgb ? KELVANE_SPI_ACCEPTS_16_BITS : 0);
        picture.request = preview.will_do ? KELVANE_SPI_REQUEST_PREVIEW : 0;
        picture.least_width = preview.least_width;
        picture.least_height = preview.least_height;
        picture.memory_limit = memory_limit;
        picture.frame = frame;
        // The processors idle meanwhile serve the library's own threads.
        const platform::ProcessorLoan idle;
        picture.threads = static_cast<std::uint32_t>(1 + idle.count());
        if (scaled_to) {
            // The size the host shrinks to; the plug-in knows how near it
            // its library may go.
            picture.request |= KELVANE_SPI_REQUEST_SCALED;
            picture.least_width = scaled_to->width;
            picture.least_height = scaled_to->height;
        }
        if (const int result = plugin.get_picture_ex(path.c_str(), offset, &picture, keep_going, 0);
            result != KELVANE_SPI_OK)
            return result;
        handed.info.reset(picture.bitmap_info);
        handed.bits.reset(picture.bitmap);
        handed.offset = picture.bitmap_offset;
        colour.icc = profile_of(picture.colour);
        colour.end_missing = picture.damage == KELVANE_SPI_DAMAGE_END_MISSING;
        return KELVANE_SPI_OK;
    }
    if (const int result = plugin.get_picture(path.c_str(), offset, 0, &info_handle, &bits_handle, keep_going, 0);
        result != KELVANE_SPI_OK)
        return result;
    handed.info.reset(info_handle);
    handed.bits.reset(bits_handle);
    return KELVANE_SPI_OK;
}

}  // namespace

std::uint32_t spi_frame_count(const t_plugin_scan& plugins, const std::string& path)
{
    auto found = spi_find(plugins, path);
    if (!found || !found->plugin.get_picture_ex)
        return 1;
    auto one_at_a_time = spi_one_call_at_a_time(found->shipped);
    platform::CrashNote note("kelvane: the image plug-in " + found->path + " crashed while reading " + path);
    kelvane_spi_picture picture{};
    picture.size = sizeof picture;
    picture.request = KELVANE_SPI_REQUEST_FRAME_COUNT;
    if (found->plugin.get_picture_ex(path.c_str(), found->offset, &picture, keep_going, 0) != KELVANE_SPI_OK)
        return 1;
    // A plug-in that read the picture all the same hands its blocks over.
    t_spi_handle info(picture.bitmap_info);
    t_spi_handle bits(picture.bitmap);
    t_spi_handle icc(picture.colour.icc);
    return std::max<std::uint32_t>(picture.frame_count, 1);
}

t_failure failure_of(const t_spi_outcome& outcome)
{
    switch (outcome.status) {
    case t_spi_status::ok: return {};
    case t_spi_status::no_plugin:
    case t_spi_status::not_its_format: return make_failure(failure_reason::unknown_format);
    case t_spi_status::damaged: return make_failure(failure_reason::damaged_data);
    case t_spi_status::unreadable: return make_failure(failure_reason::unreadable_file);
    case t_spi_status::too_large: return make_failure(failure_reason::too_large);
    case t_spi_status::too_many_pixels: return make_failure(failure_reason::too_many_pixels);
    case t_spi_status::stopped: return make_failure(failure_reason::stopped);
    case t_spi_status::plugin_failed:
    case t_spi_status::bad_bitmap: break;
    }
    return make_failure(failure_reason::plugin_failed, outcome.plugin);
}

t_spi_outcome spi_load(t_image& image, const t_plugin_scan& plugins, const std::string& path,
                       const t_load_options& options, const t_shrink_options& shrink)
{
    auto found = spi_find(plugins, path);
    if (!found)
        return {t_spi_status::no_plugin, {}};
    const auto& plugin = found->plugin;
    auto one_at_a_time = spi_one_call_at_a_time(found->shipped);
    // Plug-ins run inside the process: a crash ends it, but not unexplained.
    platform::CrashNote note("kelvane: the image plug-in " + found->path + " crashed while reading " + path);
    const std::optional<t_spi_reading> reading = reading_of(plugin, path, found->offset, options.frame);
    const std::optional<t_shrink_size> target = on_load_target(reading, options, shrink);
    if (!plugin.get_picture && !plugin.get_picture_ex)
        return {t_spi_status::plugin_failed, found->name};
    if (reading && declares_too_many_pixels(options, static_cast<std::uint64_t>(reading->width),
                                            static_cast<std::uint64_t>(reading->height), reading->frames))
        return {t_spi_status::too_many_pixels, found->name};
    std::uint64_t memory_limit = 0;
    if (reading) {
        charge_image_budget_ahead(reading->one_block
                                      ? file_peak_bytes_holding_block(reading->reading_bytes, reading->block_bytes)
                                      : file_peak_bytes(reading->reading_bytes, reading->block_bytes));
        memory_limit = library_memory_cap(reading->reading_bytes);
    }
    t_spi_bitmap handed;
    t_spi_colour colour;
    colour.to_srgb = options.use_profiles;
    if (const int result = get_picture(plugin, path, found->offset, options.preview, memory_limit, options.frame,
                                       target, handed, colour);
        result != KELVANE_SPI_OK)
        return {stop_requested() ? t_spi_status::stopped : status_of_result(result), found->name};
    if (stop_requested())
        return {t_spi_status::stopped, found->name};
    t_image_block block;
    t_image_block alpha;
    if (auto status = take_bitmap(handed, options, colour, block, alpha); status != t_spi_status::ok)
        return {status, found->name};
    replace_image(image, std::move(block));
    if (alpha)
        attach_alpha(image, std::move(alpha));
    if (target && keeps_target(image, *reading, *target)) {
        image.extras.shrink_width = target->width;
        image.extras.shrink_height = target->height;
    }
    image.extras.icc = std::move(colour.icc);
    image.extras.end_missing = colour.end_missing;
    return {t_spi_status::ok, found->name};
}

}  // namespace kelvane
