/*
 * Makes the bitmaps the plug-ins fill, moves their ownership to the host, and answers questions
 * about the host's versioned records. A bitmap is made by create(), filled row by row or through
 * its palette, and then either handed over, which empties the record, or discarded. The offset
 * field decides between two layouts throughout: 0 means header and rows are separate blocks,
 * anything else that the rows lie inside the header's block. Fields of the host's records are
 * touched only after a check that the record has room for them. The define comes before the first
 * include because glibc declares madvise() and MADV_HUGEPAGE only with it.
 */
#define _DEFAULT_SOURCE

#include "spi_bitmap.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

/* Returns the bytes copied without the terminator, and 0 for a number outside the table, which
   lets a caller count upwards until the texts end. A text too long is cut: "00IN" into a buffer of
   4 gives "00I" and 3. */
int spi_plugin_info(const char* const* info_texts, int count, int info_number, char* buffer, int buffer_length)
{
    if (info_number < 0 || info_number >= count || !buffer || buffer_length < 1)
        return 0;
    size_t length = strlen(info_texts[info_number]);
    if (length > (size_t)buffer_length - 1)
        length = (size_t)buffer_length - 1;
    memcpy(buffer, info_texts[info_number], length);
    buffer[length] = '\0';
    return (int)length;
}

int spi_read_file(const char* path, long offset, unsigned char** bytes, size_t* size)
{
    *bytes = NULL;
    *size = 0;
    FILE* file = fopen(path, "rb");
    if (!file)
        return KELVANE_SPI_READ_ERROR;
    int result = KELVANE_SPI_READ_ERROR;
    /* Stays -1 when the seek or ftell() fails, which puts every offset from 0 up beyond the end
       and leaves the read error standing. A negative offset is turned down by the fseek() to it
       below. */
    long end = -1;
    if (offset >= 0 && fseek(file, 0, SEEK_END) == 0)
        end = ftell(file);
    /* The limit counts the bytes from offset on, not the whole file. An offset exactly at the end
       succeeds with size 0 and a block that must still be freed. */
    if (end >= offset && (unsigned long long)(end - offset) <= SPI_FILE_MAX_BYTES &&
        fseek(file, offset, SEEK_SET) == 0) {
        size_t wanted = (size_t)(end - offset);
        /* One byte more than needed, so that an empty file is a block too. */
        unsigned char* block = malloc(wanted + 1);
        if (!block) {
            result = KELVANE_SPI_NO_MEMORY;
        } else if (fread(block, 1, wanted, file) != wanted) {
            free(block);
        } else {
            *bytes = block;
            *size = wanted;
            result = KELVANE_SPI_OK;
        }
    }
    fclose(file);
    return result;
}

/* Bitmaps from this size on are backed by huge pages where the system has them. */
#define HUGE_PAGE_THRESHOLD ((size_t)4 << 20)

/* Rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
   words, so 16 bytes of which 15 hold pixels. The division must come before the multiplication by
   4. */
static size_t stride_of(int64_t width, int bit_count)
{
    return (size_t)(((uint64_t)width * (uint64_t)bit_count + 31) / 32 * 4);
}

/* Room between the 40-byte header and the rows: 256 palette entries of 4 bytes, or the channel
   masks. The other depths have nothing there. */
static size_t extra_bytes_of(int bit_count)
{
    if (bit_count == 8)
        return 256 * 4;
    if (bit_count == 32)
        return KELVANE_SPI_ALPHA_MASK_BYTES;
    return 0;
}

int spi_bitmap_fits(int64_t width, int64_t height, int bit_count)
{
    /* Checked before stride_of(), whose cast to unsigned would turn a negative width into a huge
       one. */
    if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX)
        return 0;
    /* stride < 2^34 and height < 2^31: the product cannot wrap. */
    return (uint64_t)stride_of(width, bit_count) * (uint64_t)height <= SPI_BITMAP_MAX_BYTES;
}

/* A photo's rows are tens of megabytes that are written once: huge pages
 * spare the thousands of faults that small pages would take for them. Only
 * the whole pages inside the block are advised; the advice changes nothing
 * but how the pages are backed. */
static void ask_for_huge_pages(unsigned char* block, size_t size)
{
    if (size < HUGE_PAGE_THRESHOLD)
        return;
    const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    /* madvise() wants a page-aligned start, so the start is rounded up and the end down: with
       pages of 0x1000 a block at 0x1010 is advised from 0x2000. Its result is ignored, as a
       refusal leaves the memory usable. */
    const uintptr_t start = ((uintptr_t)block + page - 1) / page * page;
    const uintptr_t end = ((uintptr_t)block + size) / page * page;
    if (end > start)
        madvise((void*)start, end - start, MADV_HUGEPAGE);
}

/* Byte by byte, so the masks are little-endian in the header whatever the machine's own order. */
static void put_u32(unsigned char* at, uint32_t value)
{
    at[0] = (unsigned char)value;
    at[1] = (unsigned char)(value >> 8);
    at[2] = (unsigned char)(value >> 16);
    at[3] = (unsigned char)(value >> 24);
}

/* Every failure leaves the record zeroed, so a caller may discard it again without harm. On
   success all bytes start at zero, including the row padding, which the row writers never touch. */
static int create(struct spi_bitmap* bitmap, int64_t width, int64_t height, int bit_count, int one_block)
{
    memset(bitmap, 0, sizeof *bitmap);
    if (!spi_bitmap_fits(width, height, bit_count))
        return KELVANE_SPI_NO_MEMORY;
    bitmap->width = (int32_t)width;
    bitmap->height = (int32_t)height;
    bitmap->bit_count = bit_count;
    bitmap->stride = stride_of(width, bit_count);
    const size_t prefix = 40 + extra_bytes_of(bit_count);
    if (one_block) {
        /* The rows are at most SPI_BITMAP_MAX_BYTES: the sum cannot wrap. */
        bitmap->info = calloc(1, prefix + bitmap->stride * (size_t)height);
        bitmap->bits = bitmap->info ? bitmap->info + prefix : NULL;
        /* At least 40, so never 0: a nonzero offset is what marks the single block for discarding,
           narrowing and handing over. */
        bitmap->offset = (uint32_t)prefix;
    } else {
        bitmap->info = calloc(1, prefix);
        bitmap->bits = calloc(bitmap->stride, (size_t)height);
    }
    if (!bitmap->info || !bitmap->bits) {
        spi_bitmap_discard(bitmap);
        return KELVANE_SPI_NO_MEMORY;
    }
    /* Asked before any row is written, since the advice pays off when the pages are first touched. */
    ask_for_huge_pages(bitmap->bits, bitmap->stride * (size_t)height);
    struct kelvane_spi_bitmap_header header = {0};
    header.size = 40;
    header.width = bitmap->width;
    header.height = bitmap->height;
    header.planes = 1;
    header.bit_count = (uint16_t)bit_count;
    header.compression = bit_count == 32 ? KELVANE_SPI_ALPHA_BITFIELDS : bit_count >= 48 ? KELVANE_SPI_DEEP_SAMPLES : 0;
    memcpy(bitmap->info, &header, sizeof header);
    /* The masks take bytes 40 to 55, in the room extra_bytes_of() added to the prefix. */
    if (bit_count == 32) {
        put_u32(bitmap->info + 40, KELVANE_SPI_RED_MASK);
        put_u32(bitmap->info + 44, KELVANE_SPI_GREEN_MASK);
        put_u32(bitmap->info + 48, KELVANE_SPI_BLUE_MASK);
        put_u32(bitmap->info + 52, KELVANE_SPI_ALPHA_MASK);
    }
    return KELVANE_SPI_OK;
}

int spi_bitmap_create(struct spi_bitmap* bitmap, int64_t width, int64_t height, int bit_count)
{
    return create(bitmap, width, height, bit_count, 0);
}

int spi_bitmap_create_for(struct spi_bitmap* bitmap, const struct kelvane_spi_picture* picture, int64_t width,
                          int64_t height, int bit_count)
{
    return create(bitmap, width, height, bit_count, spi_picture_takes_one_block(picture));
}

/* With height 3, row 0 starts 2 strides into bits and row 2 at bits itself, so going one row down
   the picture moves one stride back in memory. y must be within 0 to height - 1. */
unsigned char* spi_bitmap_row(const struct spi_bitmap* bitmap, int32_t y)
{
    return bitmap->bits + (size_t)(bitmap->height - 1 - y) * bitmap->stride;
}

/* The entry's fourth byte keeps the zero from the allocation. Only an 8-bit bitmap has room for
   these entries, and index must be 0 to 255. */
void spi_bitmap_set_colour(struct spi_bitmap* bitmap, int index, uint8_t red, uint8_t green, uint8_t blue)
{
    unsigned char* entry = bitmap->info + 40 + 4 * index;
    entry[0] = blue;
    entry[1] = green;
    entry[2] = red;
}

void spi_bitmap_set_gray_palette(struct spi_bitmap* bitmap)
{
    for (int i = 0; i < 256; ++i)
        spi_bitmap_set_colour(bitmap, i, (uint8_t)i, (uint8_t)i, (uint8_t)i);
}

/* Adding half of maxval makes the division round to nearest: 512 of 1023 gives (130560 + 511) /
   1023 = 128. A value above maxval would be cut by the cast to 8 bits. */
uint8_t spi_sample_to_8(uint32_t value, uint32_t maxval) { return (uint8_t)((value * 255u + maxval / 2) / maxval); }

/* Moves no pixels: it rewrites the header and stride, then gives back the tail of the block. The
   caller must have packed the rows first, or the shrinking would cut off pixels. */
void spi_bitmap_narrow_to_24(struct spi_bitmap* bitmap)
{
    struct kelvane_spi_bitmap_header header;
    memcpy(&header, bitmap->info, sizeof header);
    header.bit_count = 24;
    header.compression = 0;
    memcpy(bitmap->info, &header, sizeof header);
    bitmap->bit_count = 24;
    bitmap->stride = stride_of(bitmap->width, 24);
    /* Only a smaller block: when it cannot be had, the larger one serves.
     * In one block the masks stay between the header and the rows. */
    const size_t rows = bitmap->stride * (size_t)bitmap->height;
    /* The offset stays as it was, but realloc() may move the block, so bits is worked out anew
       from the new address. */
    if (bitmap->offset != 0) {
        unsigned char* info = realloc(bitmap->info, bitmap->offset + rows);
        if (info) {
            bitmap->info = info;
            bitmap->bits = info + bitmap->offset;
        }
        return;
    }
    /* A failed realloc() leaves the old block valid, so bits is replaced only on success. */
    unsigned char* bits = realloc(bitmap->bits, rows);
    if (bits)
        bitmap->bits = bits;
}

void spi_bitmap_hand_over(struct spi_bitmap* bitmap, kelvane_spi_handle* bitmap_info, kelvane_spi_handle* bits)
{
    *bitmap_info = bitmap->info;
    *bits = bitmap->bits;
    /* Emptying the record ends this side's ownership: a later discard then frees nothing. */
    memset(bitmap, 0, sizeof *bitmap);
}

/* On failure the host's two handles are not written. */
int spi_bitmap_finish(struct spi_bitmap* bitmap, int result, kelvane_spi_handle* bitmap_info, kelvane_spi_handle* bits)
{
    if (result == KELVANE_SPI_OK)
        spi_bitmap_hand_over(bitmap, bitmap_info, bits);
    else
        spi_bitmap_discard(bitmap);
    return result;
}

void spi_bitmap_discard(struct spi_bitmap* bitmap)
{
    free(bitmap->info);
    /* In one block bits points into the middle of info's allocation, which has just been freed
       whole. */
    if (bitmap->offset == 0)
        free(bitmap->bits);
    memset(bitmap, 0, sizeof *bitmap);
}

/* On a little-endian machine four pixels at a time, as three 32-bit words:
 *   in   r0 g0 b0 r1 | g1 b1 r2 g2 | b2 r3 g3 b3
 *   out  b0 g0 r0 b1 | g1 r1 b2 g2 | r2 b3 g3 r3 */
void spi_bgr_from_rgb(unsigned char* out, const unsigned char* in, uint32_t pixels)
{
    /* Shared by both loops: of 10 pixels the word loop takes 8 and the byte loop the last 2. The
       two buffers must not be the same, because the byte loop overwrites in[0] before reading it. */
    uint32_t x = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (; x + 4 <= pixels; x += 4, in += 12, out += 12) {
        uint32_t w[3];
        /* Copied rather than read through a cast pointer, since rows of 3-byte pixels need not be
           aligned for 32-bit words. */
        memcpy(w, in, sizeof w);
        const uint32_t o[3] = {
            (w[0] >> 16 & 0xFF) | (w[0] & 0xFF00) | (w[0] & 0xFF) << 16 | (w[1] >> 8 & 0xFF) << 24,
            (w[1] & 0xFF) | (w[0] >> 24) << 8 | (w[2] & 0xFF) << 16 | (w[1] & 0xFF000000),
            (w[1] >> 16 & 0xFF) | (w[2] >> 24) << 8 | (w[2] & 0xFF0000) | (w[2] >> 8 & 0xFF) << 24,
        };
        memcpy(out, o, sizeof o);
    }
#endif
    for (; x < pixels; ++x, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

void spi_bitmap_put_rgb_row(struct spi_bitmap* bitmap, int32_t y, const uint8_t* samples, int channels)
{
    unsigned char* out = spi_bitmap_row(bitmap, y);
    if (channels == 3 && bitmap->bit_count == 24) {
        spi_bgr_from_rgb(out, samples, (uint32_t)bitmap->width);
        return;
    }
    const int with_alpha = bitmap->bit_count == 32;
    const int gray = channels < 3;
    /* Alpha is the last channel of 2 or 4; -1 means none, and a 32-bit bitmap then gets opaque
       pixels. A 24-bit bitmap drops any alpha. */
    const int alpha_at = channels == 2 || channels == 4 ? channels - 1 : -1;
    for (int32_t x = 0; x < bitmap->width; ++x, samples += channels) {
        out[0] = samples[gray ? 0 : 2];
        out[1] = samples[gray ? 0 : 1];
        out[2] = samples[0];
        if (with_alpha) {
            out[3] = alpha_at >= 0 ? samples[alpha_at] : 255;
            out += 4;
        } else {
            out += 3;
        }
    }
}

/* Rounds to nearest as spi_sample_to_8 does: with top 1023, a sample of 512 becomes (33553920 +
   511) / 1023 = 32800. top must not be 0. */
void spi_bitmap_put_deep_row(struct spi_bitmap* bitmap, int32_t y, const uint16_t* samples, int channels, uint32_t top)
{
    unsigned char* row = spi_bitmap_row(bitmap, y);
    const int with_alpha = bitmap->bit_count == 64;
    const int gray = channels < 3;
    const int alpha_at = channels == 2 || channels == 4 ? channels - 1 : -1;
    /* Which sample goes to blue, green and red in turn: 2, 1, 0 for colour, and sample 0 three
       times for gray. */
    const int order[3] = {gray ? 0 : 2, gray ? 0 : 1, 0};
    for (int32_t x = 0; x < bitmap->width; ++x, samples += channels) {
        uint16_t out[4];
        for (int c = 0; c < 3; ++c)
            out[c] = (uint16_t)(((uint64_t)samples[order[c]] * 65535u + top / 2) / top);
        out[3] = alpha_at >= 0 ? (uint16_t)(((uint64_t)samples[alpha_at] * 65535u + top / 2) / top) : 65535;
        const size_t bytes = with_alpha ? 8 : 6;
        memcpy(row + (size_t)x * bytes, out, bytes);
    }
}

int spi_picture_takes_16_bits(const struct kelvane_spi_picture* picture)
{
    return KELVANE_SPI_PICTURE_HAS(picture, accepts) && (picture->accepts & KELVANE_SPI_ACCEPTS_16_BITS) != 0;
}

/* Asks for room for bitmap_offset because spi_bitmap_hand_over_picture() must write it: without it
   the host could not learn where the rows begin. */
int spi_picture_takes_one_block(const struct kelvane_spi_picture* picture)
{
    return KELVANE_SPI_PICTURE_HAS(picture, bitmap_offset) && (picture->accepts & KELVANE_SPI_ACCEPTS_ONE_BLOCK) != 0;
}

int spi_picture_set_icc(struct kelvane_spi_picture* picture, const void* bytes, size_t size)
{
    /* No profile, or no room for one, is not a failure: the picture goes on without it. The size
       must fit the 32-bit icc_bytes. */
    if (!KELVANE_SPI_PICTURE_HAS(picture, colour) || !bytes || size == 0 || size > UINT32_MAX)
        return KELVANE_SPI_OK;
    void* copy = malloc(size);
    if (!copy)
        return KELVANE_SPI_NO_MEMORY;
    memcpy(copy, bytes, size);
    /* Freed only once the new copy exists, so running out of memory leaves the earlier profile in
       place. */
    free(picture->colour.icc);
    picture->colour.kind = KELVANE_SPI_COLOUR_ICC;
    picture->colour.icc = copy;
    picture->colour.icc_bytes = (uint32_t)size;
    return KELVANE_SPI_OK;
}

void spi_picture_set_coded(struct kelvane_spi_picture* picture, uint16_t primaries, uint16_t transfer, uint16_t matrix,
                           int full_range)
{
    if (!KELVANE_SPI_PICTURE_HAS(picture, colour))
        return;
    picture->colour.kind = KELVANE_SPI_COLOUR_CODED;
    picture->colour.primaries = primaries;
    picture->colour.transfer = transfer;
    picture->colour.matrix = matrix;
    picture->colour.full_range = full_range ? 1 : 0;
}

int spi_picture_has_colour(const struct kelvane_spi_picture* picture)
{
    return KELVANE_SPI_PICTURE_HAS(picture, colour) && picture->colour.kind != KELVANE_SPI_COLOUR_NONE;
}

uint32_t spi_picture_frame(const struct kelvane_spi_picture* picture)
{
    return KELVANE_SPI_PICTURE_HAS(picture, frame) ? picture->frame : 0;
}

int spi_picture_counts_frames_only(const struct kelvane_spi_picture* picture)
{
    return KELVANE_SPI_PICTURE_HAS(picture, frame_count) && (picture->request & KELVANE_SPI_REQUEST_FRAME_COUNT) != 0;
}

void spi_picture_set_frame_count(struct kelvane_spi_picture* picture, uint32_t count)
{
    if (KELVANE_SPI_PICTURE_HAS(picture, frame_count))
        picture->frame_count = count;
}

uint32_t spi_picture_threads(const struct kelvane_spi_picture* picture)
{
    return KELVANE_SPI_PICTURE_HAS(picture, threads) ? picture->threads : 0;
}

/* Call it after the colour is set, as no colour gives 0. An ICC profile always counts as needing
   16 bits, since its contents are not looked at; coded primaries 1 with transfer 13 do not. */
int spi_picture_wants_16_bits(const struct kelvane_spi_picture* picture)
{
    if (!spi_picture_takes_16_bits(picture) || !spi_picture_has_colour(picture))
        return 0;
    const struct kelvane_spi_colour* colour = &picture->colour;
    /* Primaries 1 or unspecified (2), transfer 13 or unspecified. */
    return !(colour->kind == KELVANE_SPI_COLOUR_CODED && (colour->primaries == 1 || colour->primaries == 2) &&
             (colour->transfer == 13 || colour->transfer == 2));
}

void spi_bitmap_hand_over_picture(struct spi_bitmap* bitmap, struct kelvane_spi_picture* picture)
{
    if (bitmap->offset == 0) {
        spi_bitmap_hand_over(bitmap, &picture->bitmap_info, &picture->bitmap);
        return;
    }
    /* One block: the rows go with the header. */
    picture->bitmap_info = bitmap->info;
    /* The record's separate bitmap handle is left alone here; the host finds the rows at this
       offset into bitmap_info. */
    picture->bitmap_offset = bitmap->offset;
    memset(bitmap, 0, sizeof *bitmap);
}

int spi_picture_bitmap_only(spi_picture_reader read, const char* path, long offset, kelvane_spi_handle* bitmap_info,
                            kelvane_spi_handle* bitmap)
{
    struct kelvane_spi_picture picture;
    memset(&picture, 0, sizeof picture);
    /* The size ends the record before colour, so the room checks fail for that field, and the
       zeroed accepts offers neither 16-bit samples nor one block. */
    picture.size = offsetof(struct kelvane_spi_picture, colour);
    int result = read(path, offset, &picture);
    *bitmap_info = picture.bitmap_info;
    *bitmap = picture.bitmap;
    return result;
}

void spi_picture_discard(struct kelvane_spi_picture* picture)
{
    if (!KELVANE_SPI_PICTURE_HAS(picture, colour))
        return;
    /* Freed whatever kind says, because spi_picture_set_coded() changes kind without releasing an
       earlier profile. */
    free(picture->colour.icc);
    picture->colour.icc = NULL;
    picture->colour.kind = KELVANE_SPI_COLOUR_NONE;
}

/* Compares against what is left below the maximum, so the test itself cannot wrap. */
uint64_t spi_bytes_plus(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

/* The test for 0 guards the division; a product with 0 is 0. */
uint64_t spi_bytes_times(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

/* The same padding as stride_of(), but with saturating steps, so it may be called on declared
   sizes that spi_bitmap_fits() has not passed. */
uint64_t spi_bitmap_bytes(int64_t width, int64_t height, int bit_count)
{
    if (width < 1 || height < 1)
        return 0;
    const uint64_t stride = spi_bytes_plus(spi_bytes_times((uint64_t)width, (uint64_t)bit_count), 31) / 32 * 4;
    return spi_bytes_times(stride, (uint64_t)height);
}

/* Negative sides become 0. */
static int32_t side_of(int64_t side) { return side < 0 ? 0 : side > INT32_MAX ? INT32_MAX : (int32_t)side; }

void spi_cost_set(struct kelvane_spi_cost* cost, int64_t width, int64_t height, uint32_t components,
                  uint32_t bits_per_sample, uint32_t frames, uint64_t peak_bytes)
{
    if (KELVANE_SPI_COST_HAS(cost, frames))
        cost->frames = frames;
    if (KELVANE_SPI_COST_HAS(cost, width))
        cost->width = side_of(width);
    if (KELVANE_SPI_COST_HAS(cost, height))
        cost->height = side_of(height);
    if (KELVANE_SPI_COST_HAS(cost, components))
        cost->components = components;
    if (KELVANE_SPI_COST_HAS(cost, bits_per_sample))
        cost->bits_per_sample = bits_per_sample;
    if (KELVANE_SPI_COST_HAS(cost, peak_bytes))
        cost->peak_bytes = peak_bytes;
}

void spi_cost_set_one_block(struct kelvane_spi_cost* cost)
{
    if (KELVANE_SPI_COST_HAS(cost, one_block))
        cost->one_block = 1;
}

uint64_t spi_picture_memory_limit(const struct kelvane_spi_picture* picture)
{
    return KELVANE_SPI_PICTURE_HAS(picture, memory_limit) ? picture->memory_limit : 0;
}

/* A count equal to the limit passes. One that saturated at UINT64_MAX fails under any smaller
   limit, but passes when there is none. */
int spi_picture_memory_allows(const struct kelvane_spi_picture* picture, uint64_t bytes)
{
    const uint64_t limit = spi_picture_memory_limit(picture);
    return limit == 0 || bytes <= limit;
}
