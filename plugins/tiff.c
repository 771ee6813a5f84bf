/*
 * tiff-reader.so - TIFF pictures through libtiff, for tiff.spi
 * (tiff_spi.c): the first page, in every photometric kind, bit depth,
 * tiling and compression that libtiff's RGBA interface reads (deeper
 * samples cut to 8 bits), and floating-point gray and RGB pages, which it
 * does not. Plain 8-bit RGB pages, the common photo, are read around the
 * RGBA interface (tiff_rgb.c), and so are 16-bit RGB pages with an ICC
 * profile when the host takes their full samples (tiff_deep.c). The ICC
 * profile tag is handed over as the picture's colour.
 */
#define _POSIX_C_SOURCE 200809L

#include "spi_bitmap.h"
#include "spi_reader.h"
#include "tiff_deep.h"
#include "tiff_float.h"
#include "tiff_rgb.h"

#include <tiffio.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* The file from the offset on, read by libtiff through these procedures a
 * piece at a time. It is never mapped: a file cut short while mapped would
 * fault on the next access. Bytes gone from a file that shrank are a short
 * read, which libtiff reports like any cut file. */
struct source_file {
    int descriptor;
    uint64_t offset;
    uint64_t size; /* from the offset, when opened */
    uint64_t position;
};

static tmsize_t read_source(thandle_t handle, void* buffer, tmsize_t count)
{
    struct source_file* file = handle;
    if (count < 0)
        return -1;
    size_t done = 0;
    while (done < (size_t)count) {
        ssize_t n = pread(file->descriptor, (unsigned char*)buffer + done, (size_t)count - done,
                          (off_t)(file->offset + file->position + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    file->position += done;
    return (tmsize_t)done;
}

static tmsize_t write_nothing(thandle_t handle, void* buffer, tmsize_t count)
{
    (void)handle;
    (void)buffer;
    (void)count;
    return -1;
}

static toff_t seek_source(thandle_t handle, toff_t offset, int whence)
{
    struct source_file* file = handle;
    uint64_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->size : 0;
    /* Offsets arrive unsigned; a negative relative one has wrapped. */
    uint64_t target = base + offset;
    if (target > file->size)
        return (toff_t)-1;
    file->position = target;
    return target;
}

static int close_nothing(thandle_t handle)
{
    (void)handle;
    return 0;
}

static toff_t size_of_source(thandle_t handle) { return ((struct source_file*)handle)->size; }

static int map_nothing(thandle_t handle, void** base, toff_t* size)
{
    (void)handle;
    (void)base;
    (void)size;
    return 0;
}

static void unmap_nothing(thandle_t handle, void* base, toff_t size)
{
    (void)handle;
    (void)base;
    (void)size;
}

static int open_source(const char* path, long offset, struct source_file* file)
{
    file->descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (file->descriptor < 0)
        return KELVANE_SPI_READ_ERROR;
    struct stat status;
    if (offset < 0 || fstat(file->descriptor, &status) != 0 || status.st_size < offset)
        return KELVANE_SPI_READ_ERROR;
    file->offset = (uint64_t)offset;
    file->size = (uint64_t)status.st_size - file->offset;
    return KELVANE_SPI_OK;
}

/* libtiff's messages are not shown: the host reports a failed file. */
static int quiet(TIFF* tiff, void* user_data, const char* module, const char* format, va_list arguments)
{
    (void)tiff;
    (void)user_data;
    (void)module;
    (void)format;
    (void)arguments;
    return 1;
}

/* libtiff passes over tags whose values lie past the end of the file, and
 * reads a palette picture whose palette is cut off as gray: such a file is
 * cut short, and refused. */
static int note_cut_tags(TIFF* tiff, void* user_data, const char* module, const char* format, va_list arguments)
{
    (void)tiff;
    (void)module;
    (void)arguments;
    if (format && strstr(format, "IO error"))
        *(int*)user_data = 1;
    return 1;
}

static TIFF* open_tiff(struct source_file* file, int* cut_short)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return NULL;
    TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, NULL);
    TIFFOpenOptionsSetWarningHandlerExtR(options, note_cut_tags, cut_short);
    TIFFOpenOptionsSetMaxSingleMemAlloc(
        options, (tmsize_t)(SPI_BITMAP_MAX_BYTES < 0x7FFFFFFF ? SPI_BITMAP_MAX_BYTES : 0x7FFFFFFF));
    TIFF* tiff = TIFFClientOpenExt("tiff.spi", "rm", file, read_source, write_nothing, seek_source, close_nothing,
                                   size_of_source, map_nothing, unmap_nothing, options);
    TIFFOpenOptionsFree(options);
    return tiff;
}

struct first_page {
    struct source_file file;
    TIFF* tiff;
    uint32_t width;
    uint32_t height;
    int with_alpha;
    int floating; /* read by tiff_float.c */
    int plain_rgb; /* read by tiff_rgb.c */
    int cut_short;
};

/* The pages of a file are its first directory and each later one that is
 * not a reduced-resolution copy (a thumbnail) of another. Moves to the
 * next page; 0 when there is none. */
static int next_page(TIFF* tiff)
{
    while (TIFFReadDirectory(tiff)) {
        uint32_t kind = 0;
        if (!TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &kind) || !(kind & FILETYPE_REDUCEDIMAGE))
            return 1;
    }
    return 0;
}

/* Opens the file at page number `number`, 0 the first. */
static int open_page(const char* path, long offset, uint32_t number, struct first_page* page)
{
    memset(page, 0, sizeof *page);
    page->file.descriptor = -1;
    int result = open_source(path, offset, &page->file);
    if (result != KELVANE_SPI_OK)
        return result;
    page->tiff = open_tiff(&page->file, &page->cut_short);
    if (!page->tiff || page->cut_short)
        return KELVANE_SPI_BROKEN_DATA;
    for (uint32_t skipped = 0; skipped < number; ++skipped)
        if (!next_page(page->tiff) || page->cut_short)
            return KELVANE_SPI_BROKEN_DATA;
    char message[1024];
    page->floating = tiff_float_page(page->tiff);
    if ((!page->floating && !TIFFRGBAImageOK(page->tiff, message)) ||
        !TIFFGetField(page->tiff, TIFFTAG_IMAGEWIDTH, &page->width) ||
        !TIFFGetField(page->tiff, TIFFTAG_IMAGELENGTH, &page->height))
        return KELVANE_SPI_UNKNOWN_FORMAT;
    uint16_t extra_count = 0;
    uint16_t* extra_kinds = NULL;
    if (TIFFGetField(page->tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_kinds) && extra_count > 0)
        page->with_alpha = extra_kinds[0] == EXTRASAMPLE_ASSOCALPHA || extra_kinds[0] == EXTRASAMPLE_UNASSALPHA;
    page->plain_rgb = !page->floating && tiff_rgb_page(page->tiff);
    return KELVANE_SPI_OK;
}

static int open_first_page(const char* path, long offset, struct first_page* page)
{
    return open_page(path, offset, 0, page);
}

static void close_first_page(struct first_page* page)
{
    if (page->tiff)
        TIFFClose(page->tiff);
    if (page->file.descriptor >= 0)
        close(page->file.descriptor);
}

KELVANE_SPI_EXPORT int spi_reader_picture_info(const char* path, long offset, unsigned int flag,
                                               struct kelvane_spi_picture_info* info)
{
    (void)flag;
    struct first_page page;
    int result = open_first_page(path, offset, &page);
    if (result == KELVANE_SPI_OK) {
        info->left = 0;
        info->top = 0;
        info->width = (int32_t)page.width;
        info->height = (int32_t)page.height;
        info->colour_depth = page.with_alpha ? 32 : 24;
        info->info_text = NULL;
    }
    close_first_page(&page);
    return result;
}

/* For the page asked for: libtiff's raster, made into the bitmap in place
 * (32 bits a pixel), or a bitmap of 16-bit samples for a deeper page, and
 * two strips or tiles of the file's data; the file is read as needed, not
 * held. What the host budgets, and what the reading checks against the
 * host's limit. */
static uint64_t reading_bytes(const struct first_page* page)
{
    uint16_t bits = 8;
    TIFFGetFieldDefaulted(page->tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    const tmsize_t chunk = TIFFIsTiled(page->tiff) ? TIFFTileSize(page->tiff) : TIFFStripSize(page->tiff);
    const uint64_t raster = spi_bitmap_bytes(page->width, page->height, bits > 8 ? 64 : 32);
    return spi_bytes_plus(raster, spi_bytes_times(chunk > 0 ? (uint64_t)chunk : 0, 2));
}

KELVANE_SPI_EXPORT int spi_reader_picture_cost(const char* path, long offset, struct kelvane_spi_cost* cost)
{
    struct first_page page;
    int result = open_page(path, offset, KELVANE_SPI_COST_HAS(cost, frame) ? cost->frame : 0, &page);
    if (result == KELVANE_SPI_OK) {
        uint16_t samples = 1, bits = 8;
        TIFFGetFieldDefaulted(page.tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(page.tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        spi_cost_set(cost, page.width, page.height, samples, bits, 1, reading_bytes(&page));
    }
    close_first_page(&page);
    return result;
}

/* libtiff's raster, bottom row first, one 32-bit word per pixel (red in
 * the low byte, alpha multiplied in), becomes the bitmap in place: 24-bit
 * rows are never longer than the raster's, so each write stays behind the
 * next read. */
static void raster_to_bitmap(struct spi_bitmap* bitmap, int with_alpha)
{
    const size_t width = (size_t)bitmap->width;
    const size_t raster_stride = 4 * width;
    const size_t stride = with_alpha ? raster_stride : (3 * width + 3) / 4 * 4;
    for (size_t row = 0; row < (size_t)bitmap->height; ++row) {
        const unsigned char* in = bitmap->bits + row * raster_stride;
        unsigned char* out = bitmap->bits + row * stride;
        for (size_t x = 0; x < width; ++x, in += 4) {
            uint32_t word;
            memcpy(&word, in, 4);
            unsigned red = TIFFGetR(word), green = TIFFGetG(word), blue = TIFFGetB(word);
            if (with_alpha) {
                unsigned alpha = TIFFGetA(word);
                if (alpha != 0 && alpha != 255) {
                    red = (red * 255 + alpha / 2) / alpha;
                    green = (green * 255 + alpha / 2) / alpha;
                    blue = (blue * 255 + alpha / 2) / alpha;
                }
                *out++ = (unsigned char)(blue > 255 ? 255 : blue);
                *out++ = (unsigned char)(green > 255 ? 255 : green);
                *out++ = (unsigned char)(red > 255 ? 255 : red);
                *out++ = (unsigned char)alpha;
            } else {
                *out++ = (unsigned char)blue;
                *out++ = (unsigned char)green;
                *out++ = (unsigned char)red;
            }
        }
        for (size_t pad = 3 * width; !with_alpha && pad < stride; ++pad)
            *out++ = 0;
    }
}

/* Through libtiff's RGBA interface, its raster filling the bitmap's block. */
static int read_rgba(struct first_page* page, struct spi_bitmap* out)
{
    int result = spi_bitmap_create(out, page->width, page->height, 32);
    if (result != KELVANE_SPI_OK)
        return result;
    if (!TIFFReadRGBAImageOriented(page->tiff, page->width, page->height, (uint32_t*)(void*)out->bits,
                                   ORIENTATION_BOTLEFT, 1))
        return KELVANE_SPI_BROKEN_DATA;
    raster_to_bitmap(out, page->with_alpha);
    if (!page->with_alpha)
        spi_bitmap_narrow_to_24(out);
    return KELVANE_SPI_OK;
}

static int read_floating(struct first_page* page, struct spi_bitmap* out)
{
    int result = spi_bitmap_create(out, page->width, page->height, page->with_alpha ? 32 : 24);
    return result == KELVANE_SPI_OK ? tiff_read_float_page(page->tiff, out) : result;
}

static int read_plain_rgb(struct first_page* page, struct spi_bitmap* out)
{
    int result = spi_bitmap_create(out, page->width, page->height, 24);
    return result == KELVANE_SPI_OK ? tiff_read_rgb_page(page->tiff, out) : result;
}

static int read_page(struct first_page* page, int deep, struct spi_bitmap* out)
{
    if (page->floating)
        return read_floating(page, out);
    if (deep) {
        int result = spi_bitmap_create(out, page->width, page->height, page->with_alpha ? 64 : 48);
        return result == KELVANE_SPI_OK ? tiff_read_deep_page(page->tiff, out) : result;
    }
    return page->plain_rgb ? read_plain_rgb(page, out) : read_rgba(page, out);
}

static int read_colour(struct first_page* page, struct kelvane_spi_picture* picture)
{
    uint32_t size = 0;
    void* profile = NULL;
    if (!TIFFGetField(page->tiff, TIFFTAG_ICCPROFILE, &size, &profile))
        return KELVANE_SPI_OK;
    return spi_picture_set_icc(picture, profile, size);
}

/* The number of pages, for the host's question. */
static int count_pages(const char* path, long offset, struct kelvane_spi_picture* picture)
{
    struct first_page page;
    memset(&page, 0, sizeof page);
    page.file.descriptor = -1;
    int result = open_source(path, offset, &page.file);
    if (result == KELVANE_SPI_OK) {
        page.tiff = open_tiff(&page.file, &page.cut_short);
        if (page.tiff) {
            uint32_t count = 1;
            while (next_page(page.tiff))
                ++count;
            spi_picture_set_frame_count(picture, count);
        } else {
            result = KELVANE_SPI_BROKEN_DATA;
        }
    }
    close_first_page(&page);
    return result;
}

static int read_picture(const char* path, long offset, struct kelvane_spi_picture* picture)
{
    if (spi_picture_counts_frames_only(picture))
        return count_pages(path, offset, picture);
    struct first_page page;
    struct spi_bitmap out;
    memset(&out, 0, sizeof out);
    int result = open_page(path, offset, spi_picture_frame(picture), &page);
    if (result == KELVANE_SPI_OK && !spi_picture_memory_allows(picture, reading_bytes(&page)))
        result = KELVANE_SPI_NO_MEMORY;
    if (result == KELVANE_SPI_OK)
        result = read_colour(&page, picture);
    int with_alpha = 0;
    const int deep = result == KELVANE_SPI_OK && !page.floating && spi_picture_wants_16_bits(picture) &&
                     tiff_deep_page(page.tiff, &with_alpha) && with_alpha == page.with_alpha;
    if (result == KELVANE_SPI_OK)
        result = read_page(&page, deep, &out);
    /* Strips or tiles past the end of the file. */
    if (result == KELVANE_SPI_OK && page.cut_short)
        result = KELVANE_SPI_BROKEN_DATA;
    if (result == KELVANE_SPI_OK) {
        spi_bitmap_hand_over_picture(&out, picture);
    } else {
        spi_bitmap_discard(&out);
        spi_picture_discard(picture);
    }
    close_first_page(&page);
    return result;
}

KELVANE_SPI_EXPORT int spi_reader_picture_ex(const char* path, long offset, struct kelvane_spi_picture* picture,
                                             kelvane_spi_progress progress, long data)
{
    (void)progress;
    (void)data;
    return read_picture(path, offset, picture);
}
