/*
 * tga.spi - Truevision TGA pictures, read by the program itself: true
 * colour of 15, 16, 24 and 32 bits, 8-bit gray and 8-bit indexes into a
 * colour map of 15, 16, 24 or 32-bit entries, uncompressed or run-length
 * encoded, with the rows stored from the bottom or the top and the columns
 * from the left or the right as the descriptor says. 32-bit pixels and
 * 16-bit ones whose descriptor gives them alpha bits keep their alpha, as
 * do 32-bit map entries. 5-bit channels become 8 bits to the nearest
 * (spi_sample_to_8 of 31). Gray is handed over as 8 bits with a gray
 * palette, a colour map without alpha as 8 bits with that palette.
 *
 * The format has no signature: a file is taken when its 18-byte header is
 * one that this reader reads, every field within its range.
 */
#include "spi_bitmap.h"
#include "spi_cursor.h"

#include <stdlib.h>
#include <string.h>

static const char* const info_texts[] = {"00IN", "Kelvane TGA reader 1.0", "*.tga;*.icb;*.vda;*.vst", "TGA"};

KELVANE_SPI_EXPORT int GetPluginInfo(int info_number, char* buffer, int buffer_length)
{
    return spi_plugin_info(info_texts, (int)(sizeof info_texts / sizeof info_texts[0]), info_number, buffer,
                           buffer_length);
}

enum tga_kind { TGA_MAPPED = 1, TGA_TRUE_COLOUR = 2, TGA_GRAY = 3 };
#define TGA_RLE 8
#define TGA_HEADER_BYTES 18

struct header {
    uint8_t id_length;
    uint8_t map_type; /* 1: a colour map follows the identification */
    uint8_t image_type; /* a tga_kind, plus TGA_RLE when run-length encoded */
    uint16_t map_first; /* the index of the map's first entry */
    uint16_t map_length;
    uint8_t map_entry_bits;
    uint16_t width;
    uint16_t height;
    uint8_t pixel_bits;
    uint8_t descriptor; /* alpha bits 0-3, right to left 4, top down 5 */
};

static struct header header_of(const unsigned char* bytes)
{
    struct spi_cursor cursor = spi_cursor_of(bytes, TGA_HEADER_BYTES);
    struct header header;
    header.id_length = spi_u8(&cursor);
    header.map_type = spi_u8(&cursor);
    header.image_type = spi_u8(&cursor);
    header.map_first = spi_u16le(&cursor);
    header.map_length = spi_u16le(&cursor);
    header.map_entry_bits = spi_u8(&cursor);
    spi_take(&cursor, 4); /* the screen origin */
    header.width = spi_u16le(&cursor);
    header.height = spi_u16le(&cursor);
    header.pixel_bits = spi_u8(&cursor);
    header.descriptor = spi_u8(&cursor);
    return header;
}

static enum tga_kind kind_of(const struct header* header) { return (enum tga_kind)(header->image_type & ~TGA_RLE); }

static int is_colour_bits(int bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

static int alpha_bits(const struct header* header) { return header->descriptor & 0x0F; }

/* Whether this reader reads a file of this header. */
static int readable(const struct header* header)
{
    const int kind = kind_of(header);
    if (header->map_type > 1 || (kind != TGA_MAPPED && kind != TGA_TRUE_COLOUR && kind != TGA_GRAY))
        return 0;
    if (header->map_type == 1 && !is_colour_bits(header->map_entry_bits))
        return 0;
    if (kind == TGA_MAPPED && (header->map_type != 1 || header->map_length == 0 || header->pixel_bits != 8))
        return 0;
    if (kind == TGA_TRUE_COLOUR ? !is_colour_bits(header->pixel_bits) : header->pixel_bits != 8)
        return 0;
    /* Interleaving (bits 6 and 7) went out of use long ago; alpha takes
     * at most the bits a pixel has beyond its colour. */
    const int most_alpha = kind != TGA_TRUE_COLOUR ? 0 : header->pixel_bits == 32 ? 8 : header->pixel_bits == 16;
    return header->width > 0 && header->height > 0 && (header->descriptor & 0xC0) == 0 &&
           alpha_bits(header) <= most_alpha;
}

KELVANE_SPI_EXPORT int IsSupported(const char* path, const unsigned char* head)
{
    (void)path;
    const struct header header = header_of(head);
    return readable(&header);
}

static int pixel_bytes(const struct header* header) { return (header->pixel_bits + 7) / 8; }

static int map_has_alpha(const struct header* header)
{
    return kind_of(header) == TGA_MAPPED && header->map_entry_bits == 32;
}

static int bit_count_of(const struct header* header)
{
    if (kind_of(header) == TGA_TRUE_COLOUR)
        return alpha_bits(header) > 0 ? 32 : 24;
    return map_has_alpha(header) ? 32 : 8;
}

/* The file read and checked up to its pixels. */
struct picture {
    unsigned char* bytes;
    struct header header;
    const unsigned char* map; /* the colour map's entries */
    struct spi_cursor pixels; /* from the first pixel to the end */
};

/* Blue, green, red and alpha of a 15, 16, 24 or 32-bit value stored
 * low byte first. */
static void bgra_of(const unsigned char* stored, int bits, int with_alpha, unsigned char* bgra)
{
    if (bits >= 24) {
        memcpy(bgra, stored, 3);
        bgra[3] = bits == 32 && with_alpha ? stored[3] : 255;
        return;
    }
    const unsigned value = stored[0] | (unsigned)stored[1] << 8;
    bgra[0] = spi_sample_to_8(value & 31, 31);
    bgra[1] = spi_sample_to_8(value >> 5 & 31, 31);
    bgra[2] = spi_sample_to_8(value >> 10 & 31, 31);
    bgra[3] = with_alpha && !(value & 0x8000) ? 0 : 255;
}

static int open_picture(const char* path, long offset, struct picture* picture)
{
    memset(picture, 0, sizeof *picture);
    size_t size;
    int result = spi_read_file(path, offset, &picture->bytes, &size);
    if (result != KELVANE_SPI_OK)
        return result;
    if (size < TGA_HEADER_BYTES)
        return KELVANE_SPI_BROKEN_DATA;
    picture->header = header_of(picture->bytes);
    const struct header* header = &picture->header;
    if (!readable(header))
        return KELVANE_SPI_UNKNOWN_FORMAT;
    if (!spi_bitmap_fits(header->width, header->height, bit_count_of(header)))
        return KELVANE_SPI_NO_MEMORY;
    struct spi_cursor cursor = spi_cursor_of(picture->bytes + TGA_HEADER_BYTES, size - TGA_HEADER_BYTES);
    spi_take(&cursor, header->id_length);
    if (header->map_type == 1)
        picture->map = spi_take(&cursor, (uint64_t)header->map_length * ((header->map_entry_bits + 7) / 8));
    if (cursor.failed)
        return KELVANE_SPI_BROKEN_DATA;
    picture->pixels = cursor;
    /* The pixels must be there: all of them, or for run-length encoding a
     * packet of at most 128 pixels for every 1 + pixel bytes. */
    const uint64_t count = (uint64_t)header->width * header->height;
    const uint64_t least = header->image_type & TGA_RLE ? (count + 127) / 128 * (uint64_t)(1 + pixel_bytes(header))
                                                        : count * (uint64_t)pixel_bytes(header);
    return least > cursor.left ? KELVANE_SPI_BROKEN_DATA : KELVANE_SPI_OK;
}

/* The stored pixels one after another, unpacking run-length packets: a
 * byte whose top bit is set repeats the pixel after it (low bits + 1)
 * times, otherwise (low bits + 1) pixels follow as they are. Packets may
 * run on from one row to the next. */
struct pixel_source {
    struct spi_cursor data;
    int bytes;
    int rle;
    int left_in_packet;
    int repeated;
    const unsigned char* pixel;
};

static const unsigned char* next_pixel(struct pixel_source* source)
{
    if (!source->rle)
        return spi_take(&source->data, (uint64_t)source->bytes);
    if (source->left_in_packet == 0) {
        const unsigned char* packet = spi_take(&source->data, 1);
        if (!packet)
            return NULL;
        source->left_in_packet = (*packet & 0x7F) + 1;
        source->repeated = *packet >> 7;
        if (source->repeated && !(source->pixel = spi_take(&source->data, (uint64_t)source->bytes)))
            return NULL;
    }
    --source->left_in_packet;
    return source->repeated ? source->pixel : spi_take(&source->data, (uint64_t)source->bytes);
}

/* The index of a map entry of the stored index, or -1 outside the map. */
static int map_entry_of(const struct header* header, unsigned index)
{
    return index >= header->map_first && index - header->map_first < header->map_length
               ? (int)(index - header->map_first)
               : -1;
}

static void set_palette(const struct picture* picture, struct spi_bitmap* bitmap)
{
    const struct header* header = &picture->header;
    if (kind_of(header) == TGA_GRAY) {
        spi_bitmap_set_gray_palette(bitmap);
        return;
    }
    const int entry_bytes = (header->map_entry_bits + 7) / 8;
    for (unsigned index = 0; index < 256; ++index) {
        const int entry = map_entry_of(header, index);
        if (entry < 0)
            continue;
        unsigned char bgra[4];
        bgra_of(picture->map + entry * entry_bytes, header->map_entry_bits, 0, bgra);
        spi_bitmap_set_colour(bitmap, (int)index, bgra[2], bgra[1], bgra[0]);
    }
}

/* Writes a stored pixel to out (the bitmap's bytes of one pixel). */
static int put_pixel(const struct picture* picture, const unsigned char* stored, int bit_count, unsigned char* out)
{
    const struct header* header = &picture->header;
    const enum tga_kind kind = kind_of(header);
    if (kind == TGA_TRUE_COLOUR) {
        unsigned char bgra[4];
        bgra_of(stored, header->pixel_bits, bit_count == 32, bgra);
        memcpy(out, bgra, (size_t)bit_count / 8);
        return 1;
    }
    if (kind == TGA_MAPPED && map_entry_of(header, *stored) < 0)
        return 0;
    if (bit_count == 8) {
        *out = *stored;
        return 1;
    }
    const int entry = map_entry_of(header, *stored);
    bgra_of(picture->map + entry * 4, 32, 1, out);
    return 1;
}

static int read_pixels(const struct picture* picture, struct spi_bitmap* bitmap)
{
    const struct header* header = &picture->header;
    if (bitmap->bit_count == 8)
        set_palette(picture, bitmap);
    struct pixel_source source = {
        picture->pixels, pixel_bytes(header), (header->image_type & TGA_RLE) != 0, 0, 0, NULL};
    const int top_down = (header->descriptor & 0x20) != 0;
    const int right_to_left = (header->descriptor & 0x10) != 0;
    const int out_bytes = bitmap->bit_count / 8;
    for (int32_t row = 0; row < bitmap->height; ++row) {
        unsigned char* out = spi_bitmap_row(bitmap, top_down ? row : bitmap->height - 1 - row);
        for (int32_t column = 0; column < bitmap->width; ++column) {
            const unsigned char* stored = next_pixel(&source);
            const int32_t x = right_to_left ? bitmap->width - 1 - column : column;
            if (!stored || !put_pixel(picture, stored, bitmap->bit_count, out + (size_t)x * (size_t)out_bytes))
                return KELVANE_SPI_BROKEN_DATA;
        }
    }
    return KELVANE_SPI_OK;
}

KELVANE_SPI_EXPORT int GetPictureInfo(const char* path, long offset, unsigned int flag,
                                      struct kelvane_spi_picture_info* info)
{
    (void)flag;
    struct picture picture;
    int result = open_picture(path, offset, &picture);
    if (result == KELVANE_SPI_OK) {
        info->width = picture.header.width;
        info->height = picture.header.height;
        info->colour_depth = (int16_t)bit_count_of(&picture.header);
    }
    free(picture.bytes);
    return result;
}

/* The file in memory and the bitmap; packets are unpacked pixel by pixel. */
KELVANE_SPI_EXPORT int GetPictureCost(const char* path, long offset, struct kelvane_spi_cost* cost)
{
    struct picture picture;
    int result = open_picture(path, offset, &picture);
    if (result == KELVANE_SPI_OK) {
        const int bit_count = bit_count_of(&picture.header);
        const uint64_t file_bytes = (uint64_t)(picture.pixels.at - picture.bytes) + picture.pixels.left;
        spi_cost_set(
            cost, picture.header.width, picture.header.height, (uint32_t)(bit_count / 8), 8, 1,
            spi_bytes_plus(file_bytes, spi_bitmap_bytes(picture.header.width, picture.header.height, bit_count)));
    }
    free(picture.bytes);
    return result;
}

KELVANE_SPI_EXPORT int GetPicture(const char* path, long offset, unsigned int flag, kelvane_spi_handle* bitmap_info,
                                  kelvane_spi_handle* bitmap, kelvane_spi_progress progress, long data)
{
    (void)flag;
    (void)progress;
    (void)data;
    struct picture picture;
    struct spi_bitmap out;
    memset(&out, 0, sizeof out);
    int result = open_picture(path, offset, &picture);
    if (result == KELVANE_SPI_OK)
        result = spi_bitmap_create(&out, picture.header.width, picture.header.height, bit_count_of(&picture.header));
    if (result == KELVANE_SPI_OK)
        result = read_pixels(&picture, &out);
    result = spi_bitmap_finish(&out, result, bitmap_info, bitmap);
    free(picture.bytes);
    return result;
}
