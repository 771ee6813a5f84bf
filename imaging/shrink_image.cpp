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

std::uint8_t average(std::uint64_t sum, const t_shrink_tap& tap)
{
    return static_cast<std::uint8_t>(tap.divider->divide(sum));
}

// Every column from old height to new height; row k of the output is tap k
// applied to whole source rows at once.
template <class Taps>
void shrink_columns(const std::uint8_t* in, std::uint8_t* out, std::uint64_t stride, std::uint64_t row_bytes,
                    std::uint64_t new_height, Taps& taps)
{
    for (std::uint64_t k = 0; k < new_height; ++k) {
        const t_shrink_tap tap = taps.next();
        const std::uint8_t* first = in + stride * tap.first;
        const std::uint8_t* last = tap.last_weight != 0 ? first + stride * (tap.middle_count + 1) : first;
        std::uint8_t* row = out + stride * k;
        for (std::uint64_t i = 0; i < row_bytes; ++i) {
            std::uint64_t sum = tap.first_weight * first[i];
            const std::uint8_t* middle = first + i;
            for (std::uint64_t m = 0; m < tap.middle_count; ++m) {
                middle += stride;
                sum += tap.middle_weight * *middle;
            }
            if (tap.last_weight != 0)
                sum += tap.last_weight * last[i];
            row[i] = average(sum, tap);
        }
    }
}

// Every row from old width to new width, three bytes a pixel.
template <class Taps>
void shrink_rows(const std::uint8_t* in, std::uint64_t in_stride, std::uint8_t* out, std::uint64_t out_stride,
                 std::uint64_t rows, std::uint64_t new_width, Taps& taps)
{
    for (std::uint64_t y = 0; y < rows; ++y) {
        taps.restart();
        const std::uint8_t* line = in + in_stride * y;
        std::uint8_t* row = out + out_stride * y;
        for (std::uint64_t k = 0; k < new_width; ++k) {
            const t_shrink_tap tap = taps.next();
            const std::uint8_t* p = line + 3 * tap.first;
            std::uint64_t blue = tap.first_weight * p[0];
            std::uint64_t green = tap.first_weight * p[1];
            std::uint64_t red = tap.first_weight * p[2];
            for (std::uint64_t m = 0; m < tap.middle_count; ++m) {
                p += 3;
                blue += tap.middle_weight * p[0];
                green += tap.middle_weight * p[1];
                red += tap.middle_weight * p[2];
            }
            if (tap.last_weight != 0) {
                p += 3;
                blue += tap.last_weight * p[0];
                green += tap.last_weight * p[1];
                red += tap.last_weight * p[2];
            }
            row[3 * k] = average(blue, tap);
            row[3 * k + 1] = average(green, tap);
            row[3 * k + 2] = average(red, tap);
        }
    }
}

template <class Taps>
void shrink_columns_by(const std::uint8_t* in, std::uint8_t* out, std::uint64_t stride, std::uint64_t width,
                       std::uint64_t old_height, std::uint64_t new_height)
{
    Taps taps(old_height, new_height);
    shrink_columns(in, out, stride, 3 * width, new_height, taps);
}

template <class Taps>
void shrink_rows_by(const std::uint8_t* in, std::uint64_t in_stride, std::uint8_t* out, std::uint64_t out_stride,
                    std::uint64_t rows, std::uint64_t old_width, std::uint64_t new_width)
{
    Taps taps(old_width, new_width);
    shrink_rows(in, in_stride, out, out_stride, rows, new_width, taps);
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
