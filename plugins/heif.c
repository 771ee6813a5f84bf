/*
 * heif-reader.so - HEIF/HEIC and AVIF pictures through libheif, for
 * heif.spi (heif_spi.c): the primary image (or, asked for, another of the
 * file's top-level images after it), with its rotation, mirror and
 * crop applied as libheif does by default, and its colour: the ICC profile
 * when it has one, else its nclx description. Deeper samples are handed
 * over as 16 bits when the host takes them and the picture's colour is
 * given, else cut to 8 bits by libheif. By the on-load shrink an 8-bit
 * picture is shrunk by a whole factor as it is copied into the bitmap.
 */
#define _GNU_SOURCE

#include "heif_extents.h"
#include "spi_bitmap.h"
#include "spi_reader.h"

#include <libheif/heif.h>

#include <limits.h>
#include <math.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>

/* Only the main error code decides; the subcode and message are dropped. A file type or feature
   that libheif does not support counts as an unknown format, and codes not listed count as broken
   data. */
static int result_of(struct heif_error error)
{
    switch (error.code) {
    case heif_error_Ok: return KELVANE_SPI_OK;
    case heif_error_Memory_allocation_error: return KELVANE_SPI_NO_MEMORY;
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature: return KELVANE_SPI_UNKNOWN_FORMAT;
    default: return KELVANE_SPI_BROKEN_DATA;
    }
}

/* The longest side libheif may make: a square picture of it, with alpha,
 * fits the bitmap limit. */
static int largest_side(void)
{
    /* Solves side * side * 4 = limit for the side: a limit of 400 bytes would give 10, as 10 * 10
       * 4 = 400. The cast rounds down, which keeps the square within the limit, and the result is
       capped at 32768. */
    const double side = sqrt((double)SPI_BITMAP_MAX_BYTES / 4);
    return side < 32768 ? (int)side : 32768;
}

/* The processors an AV1 decoding may keep busy. libheif 1.15 has no say
 * in its AV1 decoder's threads: dav1d starts one for each processor the
 * calling thread may run on, and its threads inherit them. So the calling
 * thread is kept to as many processors as the host gives the reading while
 * it decodes: the one it runs on and those after it. (libheif's HEVC
 * decoder works on one thread beside the caller's whatever it may use.) */
struct processors_kept {
    cpu_set_t before;
    int narrowed;
};

/* Keeps the calling thread to `threads` of its processors, when it may run
 * on more; 0 leaves them all. */
static void keep_to_processors(uint32_t threads, struct processors_kept* kept)
{
    kept->narrowed = 0;
    if (threads == 0 || pthread_getaffinity_np(pthread_self(), sizeof kept->before, &kept->before) != 0 ||
        (uint32_t)CPU_COUNT(&kept->before) <= threads)
        return;
    const int current = sched_getcpu();
    const int first = current > 0 ? current : 0;
    cpu_set_t narrow;
    CPU_ZERO(&narrow);
    uint32_t taken = 0;
    for (int i = 0; i < CPU_SETSIZE && taken < threads; ++i) {
        const int cpu = (first + i) % CPU_SETSIZE;
        if (CPU_ISSET(cpu, &kept->before)) {
            CPU_SET(cpu, &narrow);
            ++taken;
        }
    }
    kept->narrowed = pthread_setaffinity_np(pthread_self(), sizeof narrow, &narrow) == 0;
}

static void give_back_processors(const struct processors_kept* kept)
{
    if (kept->narrowed)
        pthread_setaffinity_np(pthread_self(), sizeof kept->before, &kept->before);
}

/* Image `number` of the file's top-level images: 0 its primary image,
 * then the others in the order the file lists them. */
static int image_handle(struct heif_context* context, uint32_t number, struct heif_image_handle** handle)
{
    if (number == 0)
        return result_of(heif_context_get_primary_image_handle(context, handle));
    const int count = heif_context_get_number_of_top_level_images(context);
    if (count < 1 || number >= (uint32_t)count)
        return KELVANE_SPI_BROKEN_DATA;
    heif_item_id* ids = malloc((size_t)count * sizeof *ids);
    if (!ids)
        return KELVANE_SPI_NO_MEMORY;
    heif_item_id primary = 0;
    int result = result_of(heif_context_get_primary_image_ID(context, &primary));
    const int listed = heif_context_get_list_of_top_level_image_IDs(context, ids, count);
    uint32_t others = 0;
    int at = -1;
    for (int i = 0; i < listed && at < 0; ++i)
        if (ids[i] != primary && ++others == number)
            at = i;
    if (result == KELVANE_SPI_OK)
        result = at < 0 ? KELVANE_SPI_BROKEN_DATA : result_of(heif_context_get_image_handle(context, ids[at], handle));
    free(ids);
    return result;
}

/* The file's primary image, or another top-level image; the caller
 * releases both. */
static int open_image(const char* path, long offset, uint32_t number, unsigned char** bytes, size_t* file_size,
                      struct heif_context** context, struct heif_image_handle** handle)
{
    size_t size = 0;
    *file_size = 0;
    *context = NULL;
    *handle = NULL;
    int result = spi_read_file(path, offset, bytes, &size);
    if (result != KELVANE_SPI_OK)
        return result;
    *file_size = size;
    if (!heif_extents_inside(*bytes, size))
        return KELVANE_SPI_BROKEN_DATA;
    *context = heif_context_alloc();
    if (!*context)
        return KELVANE_SPI_NO_MEMORY;
    /* libheif allocates a grid's whole picture before its tiles are read:
     * keep both sides within what the host takes. */
    heif_context_set_maximum_image_size_limit(*context, largest_side());
    result = result_of(heif_context_read_from_memory_without_copy(*context, *bytes, size, NULL));
    if (result == KELVANE_SPI_OK)
        result = image_handle(*context, number, handle);
    return result;
}

static int open_primary(const char* path, long offset, unsigned char** bytes, size_t* file_size,
                        struct heif_context** context, struct heif_image_handle** handle)
{
    return open_image(path, offset, 0, bytes, file_size, context, handle);
}

static void close_primary(unsigned char* bytes, struct heif_context* context, struct heif_image_handle* handle)
{
    if (handle)
        heif_image_handle_release(handle);
    if (context)
        heif_context_free(context);
    free(bytes);
}

KELVANE_SPI_EXPORT int spi_reader_picture_info(const char* path, long offset, unsigned int flag,
                                               struct kelvane_spi_picture_info* info)
{
    (void)flag;
    unsigned char* bytes;
    struct heif_context* context;
    struct heif_image_handle* handle;
    size_t file_size;
    int result = open_primary(path, offset, &bytes, &file_size, &context, &handle);
    if (result == KELVANE_SPI_OK) {
        info->left = 0;
        info->top = 0;
        info->width = heif_image_handle_get_width(handle);
        info->height = heif_image_handle_get_height(handle);
        info->colour_depth = heif_image_handle_has_alpha_channel(handle) ? 32 : 24;
        info->info_text = NULL;
    }
    close_primary(bytes, context, handle);
    return result;
}

/* For the image asked for: the file in memory, and twice the interleaved
 * picture: while libheif decodes, its decoder's pictures and its own
 * planes (or a grid's tiles) beside the picture it converts them to, then
 * that picture beside the bitmap. Measured for a 12-megapixel HEIC: 78 MB
 * at its peak against 79 told (the file 7 MB). What the host budgets, and
 * what the reading checks against the host's limit. */
static uint64_t reading_bytes(const struct heif_image_handle* handle, uint64_t pixels, size_t file_size)
{
    const uint64_t sample_bytes = heif_image_handle_get_luma_bits_per_pixel(handle) > 8 ? 2 : 1;
    const uint64_t channels = heif_image_handle_has_alpha_channel(handle) ? 4 : 3;
    const uint64_t planes = spi_bytes_times(pixels, channels * sample_bytes);
    return spi_bytes_plus(file_size, spi_bytes_times(planes, 2));
}

static uint64_t declared_pixels(const struct heif_image_handle* handle)
{
    const int width = heif_image_handle_get_width(handle);
    const int height = heif_image_handle_get_height(handle);
    return spi_bytes_times((uint64_t)(width > 0 ? width : 0), (uint64_t)(height > 0 ? height : 0));
}

KELVANE_SPI_EXPORT int spi_reader_picture_cost(const char* path, long offset, struct kelvane_spi_cost* cost)
{
    unsigned char* bytes;
    struct heif_context* context;
    struct heif_image_handle* handle;
    size_t file_size;
    int result = open_image(path, offset, KELVANE_SPI_COST_HAS(cost, frame) ? cost->frame : 0, &bytes, &file_size,
                            &context, &handle);
    if (result == KELVANE_SPI_OK) {
        const int bits = heif_image_handle_get_luma_bits_per_pixel(handle);
        const int with_alpha = heif_image_handle_has_alpha_channel(handle);
        spi_cost_set(cost, heif_image_handle_get_width(handle), heif_image_handle_get_height(handle),
                     with_alpha ? 4 : 3, bits > 0 ? (uint32_t)bits : 8, 1,
                     reading_bytes(handle, declared_pixels(handle), file_size));
        /* 8-bit pictures without alpha: the host keeps the bitmap itself. */
        if (!with_alpha && bits <= 8)
            spi_cost_set_one_block(cost);
    }
    close_primary(bytes, context, handle);
    return result;
}

static int copy_picture(const struct heif_image* picture, int with_alpha, int deep,
                        const struct kelvane_spi_picture* out, struct spi_bitmap* bitmap)
{
    const int width = heif_image_get_width(picture, heif_channel_interleaved);
    const int height = heif_image_get_height(picture, heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(picture, heif_channel_interleaved, &stride);
    const int channels = with_alpha ? 4 : 3;
    const int sample_bytes = deep ? 2 : 1;
    if (!plane || width < 1 || height < 1 || stride < width * channels * sample_bytes)
        return KELVANE_SPI_BROKEN_DATA;
    int result = spi_bitmap_create_for(bitmap, out, width, height, (with_alpha ? 32 : 24) * sample_bytes);
    if (result != KELVANE_SPI_OK)
        return result;
    if (!deep) {
        for (int y = 0; y < height; ++y)
            spi_bitmap_put_rgb_row(bitmap, y, plane + (size_t)y * (size_t)stride, channels);
        return KELVANE_SPI_OK;
    }
    const int bits = heif_image_get_bits_per_pixel_range(picture, heif_channel_interleaved);
    if (bits <= 8 || bits > 16)
        return KELVANE_SPI_BROKEN_DATA;
    uint16_t* row = malloc((size_t)width * (size_t)channels * sizeof *row);
    if (!row)
        return KELVANE_SPI_NO_MEMORY;
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = plane + (size_t)y * (size_t)stride;
        /* Little-endian samples, whatever the machine's order. */
        for (size_t i = 0; i < (size_t)width * (size_t)channels; ++i)
            row[i] = (uint16_t)(in[2 * i] | in[2 * i + 1] << 8);
        spi_bitmap_put_deep_row(bitmap, y, row, channels, (1u << bits) - 1);
    }
    free(row);
    return KELVANE_SPI_OK;
}

/* By the on-load shrink the host asks for a reduced size: the largest
 * whole factor that divides both sides and keeps twice that size on both,
 * as libjpeg's scales do for JPEG; 1 when none does, or it does not ask.
 * A factor that divides the sides leaves no part-square at the edges: the
 * shrunk picture covers the whole one evenly, as the host's shrink takes
 * it to. */
static int shrink_factor(const struct kelvane_spi_picture* picture, int width, int height)
{
    if (!KELVANE_SPI_PICTURE_HAS(picture, least_height) || !(picture->request & KELVANE_SPI_REQUEST_SCALED) ||
        picture->least_width <= 0 || picture->least_height <= 0 || width < 1 || height < 1)
        return 1;
    const int64_t by_width = width / (2 * (int64_t)picture->least_width);
    const int64_t by_height = height / (2 * (int64_t)picture->least_height);
    for (int64_t factor = by_width < by_height ? by_width : by_height; factor > 1; --factor)
        if (width % factor == 0 && height % factor == 0)
            return (int)factor;
    return 1;
}

/* An 8-bit RGB picture shrunk as it is copied by a factor that divides its
 * sides: each pixel the rounded mean of a square of factor x factor. */
static int copy_shrunk(const struct heif_image* picture, int factor, const struct kelvane_spi_picture* out,
                       struct spi_bitmap* bitmap)
{
    const int width = heif_image_get_width(picture, heif_channel_interleaved);
    const int height = heif_image_get_height(picture, heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(picture, heif_channel_interleaved, &stride);
    if (!plane || width < 1 || height < 1 || stride < width * 3 || width % factor != 0 || height % factor != 0)
        return KELVANE_SPI_BROKEN_DATA;
    const int out_width = width / factor;
    const int out_height = height / factor;
    int result = spi_bitmap_create_for(bitmap, out, out_width, out_height, 24);
    if (result != KELVANE_SPI_OK)
        return result;
    uint32_t* sums = malloc((size_t)out_width * 3 * sizeof *sums);
    uint8_t* row = malloc((size_t)out_width * 3);
    if (!sums || !row)
        result = KELVANE_SPI_NO_MEMORY;
    const uint32_t count = (uint32_t)factor * (uint32_t)factor;
    for (int out_y = 0; out_y < out_height && result == KELVANE_SPI_OK; ++out_y) {
        memset(sums, 0, (size_t)out_width * 3 * sizeof *sums);
        for (int y = out_y * factor; y < (out_y + 1) * factor; ++y) {
            const uint8_t* in = plane + (size_t)y * (size_t)stride;
            for (int out_x = 0; out_x < out_width; ++out_x) {
                uint32_t red = 0, green = 0, blue = 0;
                for (const uint8_t* pixel = in + 3 * (size_t)out_x * (size_t)factor;
                     pixel < in + 3 * (size_t)(out_x + 1) * (size_t)factor; pixel += 3) {
                    red += pixel[0];
                    green += pixel[1];
                    blue += pixel[2];
                }
                sums[3 * (size_t)out_x] += red;
                sums[3 * (size_t)out_x + 1] += green;
                sums[3 * (size_t)out_x + 2] += blue;
            }
        }
        for (size_t i = 0; i < (size_t)out_width * 3; ++i)
            row[i] = (uint8_t)((sums[i] + count / 2) / count);
        spi_bitmap_put_rgb_row(bitmap, out_y, row, 3);
    }
    free(sums);
    free(row);
    return result;
}

/* The ICC profile when the file has one, else the nclx description. */
static int read_colour(const struct heif_image_handle* handle, struct kelvane_spi_picture* picture)
{
    const enum heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
        void* bytes = size > 0 ? malloc(size) : NULL;
        if (size > 0 && !bytes)
            return KELVANE_SPI_NO_MEMORY;
        int result = KELVANE_SPI_OK;
        if (bytes && heif_image_handle_get_raw_color_profile(handle, bytes).code == heif_error_Ok)
            result = spi_picture_set_icc(picture, bytes, size);
        free(bytes);
        if (result != KELVANE_SPI_OK || spi_picture_has_colour(picture))
            return result;
    }
    struct heif_color_profile_nclx* nclx = NULL;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code == heif_error_Ok && nclx)
        spi_picture_set_coded(picture, (uint16_t)nclx->color_primaries, (uint16_t)nclx->transfer_characteristics,
                              (uint16_t)nclx->matrix_coefficients, nclx->full_range_flag);
    if (nclx)
        heif_nclx_color_profile_free(nclx);
    return KELVANE_SPI_OK;
}

static int read_picture(const char* path, long offset, struct kelvane_spi_picture* out)
{
    unsigned char* bytes;
    struct heif_context* context;
    struct heif_image_handle* handle;
    size_t file_size;
    if (spi_picture_counts_frames_only(out)) {
        int result = open_primary(path, offset, &bytes, &file_size, &context, &handle);
        const int count = result == KELVANE_SPI_OK ? heif_context_get_number_of_top_level_images(context) : 0;
        spi_picture_set_frame_count(out, count > 0 ? (uint32_t)count : 1);
        close_primary(bytes, context, handle);
        return result;
    }
    int result = open_image(path, offset, spi_picture_frame(out), &bytes, &file_size, &context, &handle);
    if (result == KELVANE_SPI_OK)
        result = read_colour(handle, out);
    if (result == KELVANE_SPI_OK) {
        const int with_alpha = heif_image_handle_has_alpha_channel(handle);
        const int deep = spi_picture_wants_16_bits(out) && heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
        /* Refuse a picture too large for the host before decoding it, or
         * for what the host lets libheif take, a grid's or an overlay's own
         * picture (which libheif makes whole) counted when it is larger. */
        const uint64_t derived = heif_largest_derived_pixels(bytes, file_size);
        const uint64_t pixels = derived > declared_pixels(handle) ? derived : declared_pixels(handle);
        if (!spi_bitmap_fits(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle),
                             (with_alpha ? 32 : 24) * (deep ? 2 : 1)) ||
            !spi_picture_memory_allows(out, reading_bytes(handle, pixels, file_size)))
            result = KELVANE_SPI_NO_MEMORY;
        const enum heif_chroma chroma =
            deep ? (with_alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                 : (with_alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
        struct heif_image* picture = NULL;
        if (result == KELVANE_SPI_OK) {
            const int av1 = heif_has_compatible_brand(bytes, file_size < INT_MAX ? (int)file_size : INT_MAX, "avif");
            struct processors_kept kept;
            keep_to_processors(av1 ? spi_picture_threads(out) : 0, &kept);
            result = result_of(heif_decode_image(handle, &picture, heif_colorspace_RGB, chroma, NULL));
            give_back_processors(&kept);
        }
        struct spi_bitmap bitmap;
        memset(&bitmap, 0, sizeof bitmap);
        /* A decoded picture larger than its image says is damaged: its
         * memory was never told of (GetPictureCost). */
        if (result == KELVANE_SPI_OK &&
            (heif_image_get_width(picture, heif_channel_interleaved) > heif_image_handle_get_width(handle) ||
             heif_image_get_height(picture, heif_channel_interleaved) > heif_image_handle_get_height(handle)))
            result = KELVANE_SPI_BROKEN_DATA;
        const int factor = with_alpha || deep ? 1
                                              : shrink_factor(out, heif_image_handle_get_width(handle),
                                                              heif_image_handle_get_height(handle));
        if (result == KELVANE_SPI_OK)
            result = factor > 1 ? copy_shrunk(picture, factor, out, &bitmap)
                                : copy_picture(picture, with_alpha, deep, out, &bitmap);
        if (result == KELVANE_SPI_OK)
            spi_bitmap_hand_over_picture(&bitmap, out);
        else
            spi_bitmap_discard(&bitmap);
        if (picture)
            heif_image_release(picture);
    }
    if (result != KELVANE_SPI_OK)
        spi_picture_discard(out);
    close_primary(bytes, context, handle);
    return result;
}

KELVANE_SPI_EXPORT int spi_reader_picture_ex(const char* path, long offset, struct kelvane_spi_picture* picture,
                                             kelvane_spi_progress progress, long data)
{
    (void)progress;
    (void)data;
    return read_picture(path, offset, picture);
}
