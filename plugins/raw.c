/*
 * raw-reader.so - camera raw files through LibRaw, for raw.spi
 * (raw_spi.c): the picture developed as the camera meant it (its white
 * balance, its orientation, sRGB, 8 bits), or, when the host's request
 * allows it, the preview JPEG the camera stored in the file, when it is at
 * least as large as the output needs (raw_preview.c).
 */
#define _GNU_SOURCE

#include "raw_preview.h"
#include "spi_bitmap.h"
#include "spi_reader.h"

#include <libraw/libraw.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

/* LibRaw's own buffers for one file: the raw samples (2 bytes each, 4 for
 * some formats) and the developed image (four 16-bit samples a pixel),
 * each kept within this. */
#define RAW_MAX_WORK_BYTES (4 * SPI_BITMAP_MAX_BYTES)

/* LibRaw develops on OpenMP's threads, which stay after a call, idle in
 * the OpenMP library. Once loaded, this part and what it links stay
 * mapped until the program ends: unloaded with the .spi, the idle threads
 * would run in unmapped code. */
static const char inside_this_part = 0;

__attribute__((constructor)) static void stay_loaded(void)
{
    Dl_info self;
    if (dladdr(&inside_this_part, &self) && self.dli_fname)
        dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

static int result_of(int error)
{
    switch (error) {
    case LIBRAW_SUCCESS: return KELVANE_SPI_OK;
    case LIBRAW_FILE_UNSUPPORTED: return KELVANE_SPI_UNKNOWN_FORMAT;
    case LIBRAW_UNSUFFICIENT_MEMORY:
    case LIBRAW_TOO_BIG:
    case LIBRAW_MEMPOOL_OVERFLOW: return KELVANE_SPI_NO_MEMORY;
    case LIBRAW_IO_ERROR: return KELVANE_SPI_READ_ERROR;
    default: return KELVANE_SPI_BROKEN_DATA;
    }
}

/* LibRaw reports damage and lack of memory through these as well as
 * through its results; the results say enough, so nothing is printed. */
static void quiet_memory_error(void* data, const char* file, const char* where)
{
    (void)data;
    (void)file;
    (void)where;
}

static void quiet_data_error(void* data, const char* file, const int offset)
{
    (void)data;
    (void)file;
    (void)offset;
}

static void close_raw(libraw_data_t* raw)
{
    if (raw)
        libraw_close(raw);
}

/* The picture's size as shown: LibRaw's flip 4 exchanges the sides. */
static int32_t shown_width(const libraw_data_t* raw)
{
    return raw->sizes.flip & 4 ? raw->sizes.iheight : raw->sizes.iwidth;
}

static int32_t shown_height(const libraw_data_t* raw)
{
    return raw->sizes.flip & 4 ? raw->sizes.iwidth : raw->sizes.iheight;
}

/* Opens the file and reads what LibRaw needs to know of it, checking the
 * buffers its development will take before any is allocated. */
static int open_raw(const char* path, long offset, libraw_data_t** opened)
{
    *opened = NULL;
    /* LibRaw reads a file from its first byte. */
    if (offset != 0)
        return KELVANE_SPI_UNKNOWN_FORMAT;
    libraw_data_t* raw = libraw_init(LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
    if (!raw)
        return KELVANE_SPI_NO_MEMORY;
    libraw_set_memerror_handler(raw, quiet_memory_error, NULL);
    libraw_set_dataerror_handler(raw, quiet_data_error, NULL);
    const unsigned long long limit_mb = RAW_MAX_WORK_BYTES >> 20;
    if (limit_mb < raw->params.max_raw_memory_mb)
        raw->params.max_raw_memory_mb = limit_mb > 0 ? (unsigned)limit_mb : 1;
    int result = result_of(libraw_open_file(raw, path));
    if (result == KELVANE_SPI_OK) {
        const libraw_image_sizes_t* sizes = &raw->sizes;
        const uint64_t raw_bytes = 4ull * sizes->raw_width * sizes->raw_height;
        const uint64_t image_bytes = 8ull * sizes->iwidth * sizes->iheight;
        if (sizes->iwidth < 1 || sizes->iheight < 1)
            result = KELVANE_SPI_BROKEN_DATA;
        else if (raw_bytes > RAW_MAX_WORK_BYTES || image_bytes > RAW_MAX_WORK_BYTES ||
                 !spi_bitmap_fits(shown_width(raw), shown_height(raw), 24))
            result = KELVANE_SPI_NO_MEMORY;
    }
    if (result != KELVANE_SPI_OK) {
        close_raw(raw);
        return result;
    }
    *opened = raw;
    return KELVANE_SPI_OK;
}

KELVANE_SPI_EXPORT int spi_reader_picture_info(const char* path, long offset, unsigned int flag,
                                               struct kelvane_spi_picture_info* info)
{
    (void)flag;
    libraw_data_t* raw;
    int result = open_raw(path, offset, &raw);
    if (result == KELVANE_SPI_OK) {
        info->left = 0;
        info->top = 0;
        info->width = shown_width(raw);
        info->height = shown_height(raw);
        info->colour_depth = 24;
        info->info_text = NULL;
    }
    close_raw(raw);
    return result;
}

/* LibRaw's raw samples (16 bits each) and its four-sample picture, the
 * developed 8-bit picture it makes from them and the bitmap; a preview,
 * when one serves, takes less. LibRaw's own cap (see open_raw) bounds its
 * allocations, and the development is checked against the host's limit. */
static uint64_t reading_bytes(const libraw_data_t* raw)
{
    const libraw_image_sizes_t* sizes = &raw->sizes;
    const uint64_t bitmap = spi_bitmap_bytes(shown_width(raw), shown_height(raw), 24);
    const uint64_t peak = spi_bytes_plus(spi_bytes_times(2ull * sizes->raw_width, sizes->raw_height),
                                         spi_bytes_times(8ull * sizes->iwidth, sizes->iheight));
    return spi_bytes_plus(peak, spi_bytes_times(bitmap, 2));
}

KELVANE_SPI_EXPORT int spi_reader_picture_cost(const char* path, long offset, struct kelvane_spi_cost* cost)
{
    libraw_data_t* raw;
    int result = open_raw(path, offset, &raw);
    if (result == KELVANE_SPI_OK)
        spi_cost_set(cost, shown_width(raw), shown_height(raw), 3, 16, 1, reading_bytes(raw));
    close_raw(raw);
    return result;
}

/* Develops the raw samples: the camera's white balance, sRGB, 8 bits, the
 * camera's orientation; LibRaw's other settings as its own tools have
 * them. */
static int develop(libraw_data_t* raw, struct spi_bitmap* bitmap)
{
    raw->params.use_camera_wb = 1;
    raw->params.output_color = 1;
    raw->params.output_bps = 8;
    int result = result_of(libraw_unpack(raw));
    if (result == KELVANE_SPI_OK)
        result = result_of(libraw_dcraw_process(raw));
    if (result != KELVANE_SPI_OK)
        return result;
    int error = LIBRAW_SUCCESS;
    libraw_processed_image_t* image = libraw_dcraw_make_mem_image(raw, &error);
    if (!image)
        return error != LIBRAW_SUCCESS ? result_of(error) : KELVANE_SPI_NO_MEMORY;
    const size_t row_bytes = (size_t)image->width * image->colors;
    if (image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 || (image->colors != 1 && image->colors != 3) ||
        image->data_size < row_bytes * image->height)
        result = KELVANE_SPI_BROKEN_DATA;
    if (result == KELVANE_SPI_OK)
        result = spi_bitmap_create(bitmap, image->width, image->height, 24);
    for (int32_t y = 0; result == KELVANE_SPI_OK && y < image->height; ++y)
        spi_bitmap_put_rgb_row(bitmap, y, image->data + (size_t)y * row_bytes, image->colors);
    libraw_dcraw_clear_mem(image);
    return result;
}

/* The least size the request leaves to the preview, upright: without
 * either side, the developed picture's. */
static void least_size(const libraw_data_t* raw, const struct kelvane_spi_picture* request, int32_t* width,
                       int32_t* height)
{
    const int whole = request->least_width <= 0 && request->least_height <= 0;
    *width = whole ? shown_width(raw) : request->least_width;
    *height = whole ? shown_height(raw) : request->least_height;
}

/* Whether LibRaw's preview, as shown, is at least the least size. */
static int preview_serves(const libraw_data_t* raw, int32_t least_width, int32_t least_height)
{
    const int turned = raw->sizes.flip & 4;
    const int32_t width = turned ? raw->thumbnail.theight : raw->thumbnail.twidth;
    const int32_t height = turned ? raw->thumbnail.twidth : raw->thumbnail.theight;
    return width >= least_width && height >= least_height;
}

/* The camera's preview JPEG, when the request allows it and it is large
 * enough; KELVANE_SPI_UNKNOWN_FORMAT when there is none that serves. Its
 * size is known on opening, its format once it is unpacked. */
static int use_preview(libraw_data_t* raw, const struct kelvane_spi_picture* request, struct spi_bitmap* bitmap)
{
    if (!KELVANE_SPI_PICTURE_HAS(request, least_height) || !(request->request & KELVANE_SPI_REQUEST_PREVIEW))
        return KELVANE_SPI_UNKNOWN_FORMAT;
    int32_t least_width, least_height;
    least_size(raw, request, &least_width, &least_height);
    if (!preview_serves(raw, least_width, least_height))
        return KELVANE_SPI_UNKNOWN_FORMAT;
    int result = result_of(libraw_unpack_thumb(raw));
    if (result != KELVANE_SPI_OK)
        return result;
    if (raw->thumbnail.tformat != LIBRAW_THUMBNAIL_JPEG || !preview_serves(raw, least_width, least_height))
        return KELVANE_SPI_UNKNOWN_FORMAT;
    int error = LIBRAW_SUCCESS;
    libraw_processed_image_t* thumb = libraw_dcraw_make_mem_thumb(raw, &error);
    if (!thumb)
        return error != LIBRAW_SUCCESS ? result_of(error) : KELVANE_SPI_NO_MEMORY;
    if (thumb->type == LIBRAW_IMAGE_JPEG)
        result = raw_preview_decode(thumb->data, thumb->data_size, raw->sizes.flip, least_width, least_height, bitmap);
    else
        result = KELVANE_SPI_UNKNOWN_FORMAT;
    libraw_dcraw_clear_mem(thumb);
    return result;
}

/* The preview when the record asks for one that serves, else the
 * developed raw samples; GetPicture's record asks for nothing. */
static int read_picture(const char* path, long offset, struct kelvane_spi_picture* picture)
{
    libraw_data_t* raw;
    int result = open_raw(path, offset, &raw);
    struct spi_bitmap out;
    /* A preview that cannot be had, or is damaged, leaves the raw samples. */
    if (result == KELVANE_SPI_OK && use_preview(raw, picture, &out) != KELVANE_SPI_OK)
        result = spi_picture_memory_allows(picture, reading_bytes(raw)) ? develop(raw, &out) : KELVANE_SPI_NO_MEMORY;
    if (result == KELVANE_SPI_OK)
        spi_bitmap_hand_over_picture(&out, picture);
    close_raw(raw);
    return result;
}

KELVANE_SPI_EXPORT int spi_reader_picture_ex(const char* path, long offset, struct kelvane_spi_picture* picture,
                                             kelvane_spi_progress progress, long data)
{
    (void)progress;
    (void)data;
    return read_picture(path, offset, picture);
}
