// Shrinking with the aspect ratio kept. Target: the size setting fixes the
// width (or the height); the other side is R(size × other / fixed) with
// R(x) = ⌊x + 0.5⌋, at least 1. The columns are resampled first (old height
// to new height), then the rows (old width to new width), each byte of a
// pixel on its own, by the exact area average or the quick whole-pixel
// average of shrink_taps.h. The result is 24-bit with no palette.
#include "imaging/shrink.h"

#include "imaging/expand.h"
#include "imaging/shrink_taps.h"
#include "platform/page_alloc.h"

#include <algorithm>

namespace {

struct t_target {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

std::int32_t rounded_side(std::int32_t size, std::int32_t other, std::int32_t fixed)
{
    // A 64-bit product: the 32-bit one wraps for sides above 2^31 / 9999.
    const double exact = static_cast<double>(static_cast<std::int64_t>(size) * other) / fixed;
    const auto rounded = static_cast<std::int32_t>(exact + 0.5);
    return std::clamp(rounded, 1, other);
}

// Nothing when the size does not shrink the fixed side; shrink_step never
// asks for that.
bool target_size(const t_load_image& image, const t_save_image& settings, t_target& target)
{
    const std::int32_t size = settings.shrink_size;
    if (settings.shrink_by_height) {
        if (size < 1 || size >= image.height)
            return false;
        target = {rounded_side(size, image.width, image.height), size};
    } else {
        if (size < 1 || size >= image.width)
            return false;
        target = {size, rounded_side(size, image.height, image.width)};
    }
    return true;
}

// Sums of one output byte stay below 2^32 when every divisor of the line is
// below 2^24; then the passes sum in 32 bits and divide by multiplying.
bool sums_fit_32_bits(std::uint64_t old_length) { return old_length + 2 < t_divider::small_limit; }

// Bytes of a row summed at a time by the column pass, so that the sums stay
// in the first-level cache.
constexpr std::uint64_t column_chunk = 4096;

// Every column from old height to new height; row k of the output is tap k
// applied to whole stretches of source rows at once.
template <class Sum, class Taps>
void shrink_columns(const std::uint8_t* in, std::uint8_t* out, std::uint64_t stride, std::uint64_t row_bytes,
                    std::uint64_t new_height, Taps& taps)
{
    Sum sums[column_chunk];
    for (std::uint64_t chunk = 0; chunk < row_bytes; chunk += column_chunk) {
        const std::uint64_t bytes = std::min(column_chunk, row_bytes - chunk);
        taps.restart();
        for (std::uint64_t k = 0; k < new_height; ++k) {
            const t_shrink_tap tap = taps.next();
            const std::uint8_t* row = in + stride * tap.first + chunk;
            const auto first_weight = static_cast<Sum>(tap.first_weight);
            for (std::uint64_t i = 0; i < bytes; ++i)
                sums[i] = first_weight * row[i];
            const auto middle_weight = static_cast<Sum>(tap.middle_weight);
            for (std::uint64_t m = 0; m < tap.middle_count; ++m) {
                row += stride;
                for (std::uint64_t i = 0; i < bytes; ++i)
                    sums[i] += middle_weight * row[i];
            }
            if (tap.last_weight != 0) {
                row += stride;
                const auto last_weight = static_cast<Sum>(tap.last_weight);
                for (std::uint64_t i = 0; i < bytes; ++i)
                    sums[i] += last_weight * row[i];
            }
            tap.divider->divide_all(sums, out + stride * k + chunk, bytes);
        }
    }
}

// Output bytes of a row summed at a time by the row pass.
constexpr std::uint64_t row_chunk = 3 * 1024;

// Every row from old width to new width, three bytes a pixel. The sums of a
// stretch of outputs are formed first and divided together when they share
// one divisor (always for the exact average).
template <class Sum, class Taps>
void shrink_rows(const std::uint8_t* in, std::uint64_t in_stride, std::uint8_t* out, std::uint64_t out_stride,
                 std::uint64_t rows, std::uint64_t new_width, Taps& taps)
{
    Sum sums[row_chunk];
    const t_divider* dividers[row_chunk / 3];
    for (std::uint64_t y = 0; y < rows; ++y) {
        taps.restart();
        const std::uint8_t* line = in + in_stride * y;
        std::uint8_t* row = out + out_stride * y;
        for (std::uint64_t chunk = 0; chunk < new_width; chunk += row_chunk / 3) {
            const std::uint64_t pixels = std::min(row_chunk / 3, new_width - chunk);
            bool one_divisor = true;
            for (std::uint64_t k = 0; k < pixels; ++k) {
                const t_shrink_tap tap = taps.next();
                const std::uint8_t* p = line + 3 * tap.first;
                const auto first_weight = static_cast<Sum>(tap.first_weight);
                Sum blue = first_weight * p[0];
                Sum green = first_weight * p[1];
                Sum red = first_weight * p[2];
                const auto middle_weight = static_cast<Sum>(tap.middle_weight);
                for (std::uint64_t m = 0; m < tap.middle_count; ++m) {
                    p += 3;
                    blue += middle_weight * p[0];
                    green += middle_weight * p[1];
                    red += middle_weight * p[2];
                }
                if (tap.last_weight != 0) {
                    p += 3;
                    const auto last_weight = static_cast<Sum>(tap.last_weight);
                    blue += last_weight * p[0];
                    green += last_weight * p[1];
                    red += last_weight * p[2];
                }
                sums[3 * k] = blue;
                sums[3 * k + 1] = green;
                sums[3 * k + 2] = red;
                dividers[k] = tap.divider;
                one_divisor = one_divisor && tap.divider == dividers[0];
            }
            std::uint8_t* target = row + 3 * chunk;
            if (one_divisor) {
                dividers[0]->divide_all(sums, target, 3 * pixels);
                continue;
            }
            for (std::uint64_t k = 0; k < pixels; ++k)
                dividers[k]->divide_all(sums + 3 * k, target + 3 * k, 3);
        }
    }
}

template <class Taps>
void shrink_columns_by(const std::uint8_t* in, std::uint8_t* out, std::uint64_t stride, std::uint64_t width,
                       std::uint64_t old_height, std::uint64_t new_height)
{
    Taps taps(old_height, new_height);
    if (sums_fit_32_bits(old_height))
        shrink_columns<std::uint32_t>(in, out, stride, 3 * width, new_height, taps);
    else
        shrink_columns<std::uint64_t>(in, out, stride, 3 * width, new_height, taps);
}

template <class Taps>
void shrink_rows_by(const std::uint8_t* in, std::uint64_t in_stride, std::uint8_t* out, std::uint64_t out_stride,
                    std::uint64_t rows, std::uint64_t old_width, std::uint64_t new_width)
{
    Taps taps(old_width, new_width);
    if (sums_fit_32_bits(old_width))
        shrink_rows<std::uint32_t>(in, in_stride, out, out_stride, rows, new_width, taps);
    else
        shrink_rows<std::uint64_t>(in, in_stride, out, out_stride, rows, new_width, taps);
}

}  // namespace

bool shrink_image(t_load_image& image, const t_save_image& settings)
{
    if (!image.header || !image.pixels)
        return false;
    switch (image.bit_count) {
    case 1: case 4: case 8: case 24: break;
    default: return false;
    }
    t_target target;
    if (!target_size(image, settings, target))
        return false;
    const bool quick = settings.quick_shrink != 0;
    const auto old_width = static_cast<std::uint64_t>(image.width);
    const auto old_height = static_cast<std::uint64_t>(image.height);
    const std::uint64_t old_stride = row_stride(image.width, 24);

    // A 24-bit image's own rows serve as the work copy: the passes only read
    // them, and only their pixel bytes.
    const std::uint8_t* work = image.pixels;
    std::uint8_t* expanded = nullptr;
    if (image.bit_count != 24) {
        const auto bytes = image_block_size(0, image.width, image.height, 24);
        expanded = bytes ? static_cast<std::uint8_t*>(platform::page_alloc(*bytes)) : nullptr;
        if (!expanded)
            return false;
        expand_to_24(image, expanded, old_stride);
        work = expanded;
    }

    std::optional<t_image_block> result;
    if (target.height != image.height) {
        result = allocate_image_block(bitmap_header_size, image.width, target.height, 24);
        if (!result) {
            platform::page_free(expanded);
            return false;
        }
        const auto new_height = static_cast<std::uint64_t>(target.height);
        if (quick)
            shrink_columns_by<t_quick_taps>(work, result->pixels, old_stride, old_width, old_height, new_height);
        else
            shrink_columns_by<t_exact_taps>(work, result->pixels, old_stride, old_width, old_height, new_height);
        platform::page_free(expanded);
        expanded = nullptr;
        work = result->pixels;
    }
    if (target.width != image.width) {
        auto rows = allocate_image_block(bitmap_header_size, target.width, target.height, 24);
        if (!rows) {
            platform::page_free(expanded);
            if (result)
                free_image_block(*result);
            return false;
        }
        const std::uint64_t new_stride = row_stride(target.width, 24);
        const auto new_width = static_cast<std::uint64_t>(target.width);
        const auto height = static_cast<std::uint64_t>(target.height);
        if (quick)
            shrink_rows_by<t_quick_taps>(work, old_stride, rows->pixels, new_stride, height, old_width, new_width);
        else
            shrink_rows_by<t_exact_taps>(work, old_stride, rows->pixels, new_stride, height, old_width, new_width);
        platform::page_free(expanded);
        if (result)
            free_image_block(*result);
        result = rows;
    }
    fill_bitmap_header(target.width, target.height, 24, result->header);
    replace_image(image, *result);
    return true;
}
