/*
 * psd.spi - the merged picture that a Photoshop document (PSD, and its
 * large form PSB) keeps after its layers, read by the program itself: gray,
 * indexed, RGB and CMYK of 8 bits per channel, and but for indexed of 16,
 * uncompressed or PackBits-compressed. 16-bit samples become 8 bits to the
 * nearest (spi_sample_to_8 of 65535), or, for RGB and gray documents
 * without transparency whose profile the host converts, are handed over as
 * they are (48 bits). Gray and indexed pictures are handed
 * over as 8 bits with a palette, RGB and CMYK as 24 bits; gray and RGB ones
 * whose document says that the channel after the colours is the merged
 * transparency (a negative layer count) as 32 bits with that alpha. The
 * merged colours of such a document are stored blended onto white, and
 * are taken off it: c = (stored - (255 - alpha)) x 255 / alpha to the
 * nearest, 0 at least.
 *
 * CMYK is stored as what is left of each ink's white (255 for no ink), and
 * becomes red = C x K / 255 truncated, likewise green of M and blue of Y,
 * the program's own conversion of CMYK without a profile. The ICC profile
 * among the document's resources is handed over with gray, indexed and RGB
 * pictures through GetPictureEx; a CMYK picture's describes inks that are
 * RGB by then, and is not. The layers are not read.
 */
#include "spi_bitmap.h"
#include "spi_cursor.h"

#include <stdlib.h>
#include <string.h>

static const char* const info_texts[] = {"00IN", "Kelvane PSD reader 1.0", "*.psd;*.psb", "PSD/PSB"};

KELVANE_SPI_EXPORT int GetPluginInfo(int info_number, char* buffer, int buffer_length)
{
    return spi_plugin_info(info_texts, (int)(sizeof info_texts / sizeof info_texts[0]), info_number, buffer,
                           buffer_length);
}

enum psd_mode { PSD_GRAY = 1, PSD_INDEXED = 2, PSD_RGB = 3, PSD_CMYK = 4 };
enum psd_compression { PSD_RAW = 0, PSD_PACKBITS = 1 };
#define PSD_HEADER_BYTES 26
#define PSD_PALETTE_BYTES 768
#define PSD_ICC_PROFILE 1039 /* the image resource of the ICC profile */

struct header {
    uint16_t version; /* 1 PSD, 2 PSB */
    uint16_t channels;
    uint32_t height;
    uint32_t width;
    uint16_t depth; /* bits per channel */
    uint16_t mode;
};

static int header_of(const unsigned char* bytes, size_t size, struct header* header)
{
    struct spi_cursor cursor = spi_cursor_of(bytes, size);
    const unsigned char* signature = spi_take(&cursor, 4);
    header->version = spi_u16be(&cursor);
    spi_take(&cursor, 6);
    header->channels = spi_u16be(&cursor);
    header->height = spi_u32be(&cursor);
    header->width = spi_u32be(&cursor);
    header->depth = spi_u16be(&cursor);
    header->mode = spi_u16be(&cursor);
    return !cursor.failed && memcmp(signature, "8BPS", 4) == 0;
}

static int colours_of(uint16_t mode) { return mode == PSD_RGB ? 3 : mode == PSD_CMYK ? 4 : 1; }

/* The kinds this reader reads. */
static int readable(const struct header* header)
{
    const int mode = header->mode;
    if (mode != PSD_GRAY && mode != PSD_INDEXED && mode != PSD_RGB && mode != PSD_CMYK)
        return 0;
    if (header->depth != 8 && (header->depth != 16 || mode == PSD_INDEXED))
        return 0;
    return (header->version == 1 || header->version == 2) && header->channels >= 1 && header->channels <= 56 &&
           header->width > 0 && header->height > 0;
}

KELVANE_SPI_EXPORT int IsSupported(const char* path, const unsigned char* head)
{
    (void)path;
    struct header header;
    return header_of(head, PSD_HEADER_BYTES, &header) && readable(&header);
}

/* The document read and checked up to its merged picture's samples. */
struct document {
    unsigned char* bytes;
    struct header header;
    const unsigned char* palette; /* indexed: 256 reds, greens, blues */
    struct spi_cursor resources; /* the image resources */
    int alpha; /* the channel after the colours is the transparency */
    uint16_t compression;
    const unsigned char* counts; /* PackBits: the bytes of each row */
    struct spi_cursor samples; /* from the first row to the end */
};

static int planes_read(const struct document* document) { return colours_of(document->header.mode) + document->alpha; }

static int bit_count_of(const struct document* document)
{
    if (document->alpha)
        return 32;
    return document->header.mode == PSD_RGB || document->header.mode == PSD_CMYK ? 24 : 8;
}

static uint64_t row_bytes_of(const struct header* header) { return (uint64_t)header->width * header->depth / 8; }

/* A length of 4 bytes, or of 8 in a PSB where long is set. */
static uint64_t length_of(struct spi_cursor* cursor, const struct header* header, int long_in_psb)
{
    return header->version == 2 && long_in_psb ? spi_u64be(cursor) : spi_u32be(cursor);
}

static uint64_t count_of(const struct document* document, uint64_t row)
{
    if (document->header.version == 2) {
        struct spi_cursor cursor = spi_cursor_of(document->counts + 4 * row, 4);
        return spi_u32be(&cursor);
    }
    struct spi_cursor cursor = spi_cursor_of(document->counts + 2 * row, 2);
    return spi_u16be(&cursor);
}

/* PackBits rows: their counts there, each at least the 2 bytes for every
 * 128 of its row that runs take, all of them within the file. This also
 * bounds the picture to 64 times the file's size before it is allocated. */
static int check_counts(struct document* document)
{
    const struct header* header = &document->header;
    const uint64_t rows = (uint64_t)header->height * header->channels;
    document->counts = spi_take(&document->samples, rows * (header->version == 2 ? 4 : 2));
    if (!document->counts)
        return KELVANE_SPI_BROKEN_DATA;
    const uint64_t least = (row_bytes_of(header) + 127) / 128 * 2;
    uint64_t total = 0;
    for (uint64_t row = 0; row < (uint64_t)header->height * (uint64_t)planes_read(document); ++row) {
        const uint64_t count = count_of(document, row);
        if (count < least)
            return KELVANE_SPI_BROKEN_DATA;
        total += count;
    }
    return total > document->samples.left ? KELVANE_SPI_BROKEN_DATA : KELVANE_SPI_OK;
}

static int open_document(const char* path, long offset, struct document* document)
{
    memset(document, 0, sizeof *document);
    size_t size;
    int result = spi_read_file(path, offset, &document->bytes, &size);
    if (result != KELVANE_SPI_OK)
        return result;
    struct header* header = &document->header;
    if (!header_of(document->bytes, size, header))
        return size < PSD_HEADER_BYTES ? KELVANE_SPI_BROKEN_DATA : KELVANE_SPI_UNKNOWN_FORMAT;
    if (!readable(header))
        return KELVANE_SPI_UNKNOWN_FORMAT;
    struct spi_cursor cursor = spi_cursor_of(document->bytes + PSD_HEADER_BYTES, size - PSD_HEADER_BYTES);
    const uint64_t colour_data = spi_u32be(&cursor);
    document->palette = spi_take(&cursor, colour_data);
    if (header->mode == PSD_INDEXED && colour_data < PSD_PALETTE_BYTES)
        return KELVANE_SPI_BROKEN_DATA;
    const uint32_t resource_bytes = spi_u32be(&cursor);
    const unsigned char* resources = spi_take(&cursor, resource_bytes);
    document->resources = spi_cursor_of(resources, resources ? resource_bytes : 0);
    const uint64_t layers_and_masks = length_of(&cursor, header, 1);
    const unsigned char* layers = spi_take(&cursor, layers_and_masks);
    document->compression = spi_u16be(&cursor);
    if (cursor.failed)
        return KELVANE_SPI_BROKEN_DATA;
    /* The layer count, when there is one, after the layers' length. */
    struct spi_cursor layer_info = spi_cursor_of(layers, (size_t)layers_and_masks);
    if (length_of(&layer_info, header, 1) >= 2) {
        const uint16_t count = spi_u16be(&layer_info);
        document->alpha = !layer_info.failed && (count & 0x8000) && header->mode != PSD_CMYK &&
                          header->mode != PSD_INDEXED && header->channels > colours_of(header->mode);
    }
    if (header->channels < planes_read(document))
        return KELVANE_SPI_BROKEN_DATA;
    if (!spi_bitmap_fits(header->width, header->height, bit_count_of(document)))
        return KELVANE_SPI_NO_MEMORY;
    document->samples = cursor;
    if (document->compression == PSD_PACKBITS)
        return check_counts(document);
    if (document->compression != PSD_RAW)
        return KELVANE_SPI_UNKNOWN_FORMAT;
    const uint64_t plane_bytes = row_bytes_of(header) * header->height;
    return plane_bytes * (uint64_t)planes_read(document) > cursor.left ? KELVANE_SPI_BROKEN_DATA : KELVANE_SPI_OK;
}

/* Unpacks a PackBits row: a byte n of 0 to 127 is followed by n + 1 bytes
 * as they are, one of -1 to -127 by a byte repeated 1 - n times; -128 is
 * nothing. The row must come out whole and not overflow. */
static int unpack_row(struct spi_cursor in, unsigned char* out, size_t length)
{
    size_t at = 0;
    while (at < length) {
        const int n = (signed char)spi_u8(&in);
        if (in.failed)
            return 0;
        if (n == -128)
            continue;
        const size_t run = n >= 0 ? (size_t)n + 1 : (size_t)(1 - n);
        if (run > length - at)
            return 0;
        const unsigned char* bytes = spi_take(&in, n >= 0 ? run : 1);
        if (!bytes)
            return 0;
        if (n >= 0)
            memcpy(out + at, bytes, run);
        else
            memset(out + at, *bytes, run);
        at += run;
    }
    return 1;
}

/* Where channel plane of the colours (or the alpha after them) goes in a
 * pixel of the bitmap: blue, green, red, alpha. CMYK's inks go to red,
 * green and blue, and K multiplies them. */
static int byte_of_plane(const struct document* document, int plane)
{
    static const int rgb_alpha[] = {2, 1, 0, 3};
    if (document->header.mode == PSD_GRAY || document->header.mode == PSD_INDEXED)
        return plane == 0 ? 0 : 3;
    return rgb_alpha[plane];
}

/* Puts one row of 8-bit samples of a plane into row y of the bitmap. */
static void put_row(const struct document* document, int plane, const unsigned char* samples, struct spi_bitmap* bitmap,
                    int32_t y)
{
    unsigned char* out = spi_bitmap_row(bitmap, y);
    const int pixel = bitmap->bit_count / 8;
    if (bitmap->bit_count == 8) {
        memcpy(out, samples, (size_t)bitmap->width);
        return;
    }
    const int gray = document->header.mode == PSD_GRAY;
    const int at = byte_of_plane(document, plane);
    for (int32_t x = 0; x < bitmap->width; ++x, out += pixel) {
        if (document->header.mode == PSD_CMYK && plane == 3) {
            for (int c = 0; c < 3; ++c)
                out[c] = (unsigned char)(out[c] * samples[x] / 255);
        } else if (gray && plane == 0) {
            out[0] = out[1] = out[2] = samples[x];
        } else {
            out[at] = samples[x];
        }
    }
}

/* The colours of a 32-bit bitmap taken off the white they were blended
 * onto; clear and opaque pixels keep theirs. */
static void unblend_from_white(struct spi_bitmap* bitmap)
{
    for (int32_t y = 0; y < bitmap->height; ++y) {
        unsigned char* pixel = spi_bitmap_row(bitmap, y);
        for (int32_t x = 0; x < bitmap->width; ++x, pixel += 4) {
            const unsigned alpha = pixel[3];
            if (alpha == 0 || alpha == 255)
                continue;
            for (int c = 0; c < 3; ++c) {
                const unsigned over = pixel[c] + alpha > 255 ? pixel[c] + alpha - 255 : 0;
                pixel[c] = (unsigned char)((over * 255 + alpha / 2) / alpha);
            }
        }
    }
}

/* Puts one row of 16-bit big-endian samples of an RGB or gray plane into
 * row y of a 48-bit bitmap: blue, green, red in the machine's order. */
static void put_deep_row(const struct document* document, int plane, const unsigned char* bytes,
                         struct spi_bitmap* bitmap, int32_t y)
{
    unsigned char* out = spi_bitmap_row(bitmap, y);
    const int gray = document->header.mode == PSD_GRAY;
    const int at = byte_of_plane(document, plane);
    for (int32_t x = 0; x < bitmap->width; ++x, out += 6) {
        const uint16_t sample = (uint16_t)(bytes[2 * x] << 8 | bytes[2 * x + 1]);
        for (int c = 0; c < 3; ++c)
            if (gray || c == at)
                memcpy(out + 2 * c, &sample, 2);
    }
}

/* The planes into the bitmap: 8-bit samples, or with a 48-bit bitmap the
 * 16-bit samples as they are. */
static int read_planes(const struct document* document, struct spi_bitmap* bitmap)
{
    const struct header* header = &document->header;
    const size_t row_bytes = (size_t)row_bytes_of(header);
    unsigned char* unpacked = malloc(row_bytes);
    unsigned char* samples = malloc((size_t)header->width);
    int result = unpacked && samples ? KELVANE_SPI_OK : KELVANE_SPI_NO_MEMORY;
    struct spi_cursor data = document->samples;
    uint64_t row = 0; /* of all planes, for the PackBits counts */
    for (int plane = 0; plane < planes_read(document) && result == KELVANE_SPI_OK; ++plane) {
        for (int32_t y = 0; y < bitmap->height; ++y, ++row) {
            const uint64_t stored = document->compression == PSD_PACKBITS ? count_of(document, row) : row_bytes;
            const unsigned char* bytes = spi_take(&data, stored);
            if (document->compression == PSD_PACKBITS) {
                if (!bytes || !unpack_row(spi_cursor_of(bytes, (size_t)stored), unpacked, row_bytes)) {
                    result = KELVANE_SPI_BROKEN_DATA;
                    break;
                }
                bytes = unpacked;
            }
            if (!bytes) {
                result = KELVANE_SPI_BROKEN_DATA;
                break;
            }
            if (bitmap->bit_count == 48) {
                put_deep_row(document, plane, bytes, bitmap, y);
                continue;
            }
            for (uint32_t x = 0; x < header->width; ++x)
                samples[x] = header->depth == 8
                                 ? bytes[x]
                                 : spi_sample_to_8((uint32_t)bytes[2 * x] << 8 | bytes[2 * x + 1], 65535);
            put_row(document, plane, samples, bitmap, y);
        }
    }
    free(samples);
    free(unpacked);
    if (result == KELVANE_SPI_OK && document->alpha)
        unblend_from_white(bitmap);
    return result;
}

/* The data of the image resource id, or NULL. Each resource is a
 * signature, its id, a name (a length byte and that many bytes, padded to
 * an even count), the data's length and the data, padded to an even
 * count. */
static const unsigned char* find_resource(const struct document* document, uint16_t id, uint32_t* length)
{
    struct spi_cursor cursor = document->resources;
    while (cursor.left > 0) {
        spi_take(&cursor, 4);
        const uint16_t found = spi_u16be(&cursor);
        const uint8_t name = spi_u8(&cursor);
        spi_take(&cursor, (uint64_t)name + (name % 2 == 0));
        *length = spi_u32be(&cursor);
        const unsigned char* data = spi_take(&cursor, *length);
        if (cursor.failed)
            return NULL;
        if (found == id)
            return data;
        spi_take(&cursor, *length % 2);
    }
    return NULL;
}

KELVANE_SPI_EXPORT int GetPictureInfo(const char* path, long offset, unsigned int flag,
                                      struct kelvane_spi_picture_info* info)
{
    (void)flag;
    struct document document;
    int result = open_document(path, offset, &document);
    if (result == KELVANE_SPI_OK) {
        info->width = (int32_t)document.header.width;
        info->height = (int32_t)document.header.height;
        info->colour_depth = (int16_t)bit_count_of(&document);
    }
    free(document.bytes);
    return result;
}

/* The file in memory and the bitmap; planes are read a row at a time. */
KELVANE_SPI_EXPORT int GetPictureCost(const char* path, long offset, struct kelvane_spi_cost* cost)
{
    struct document document;
    int result = open_document(path, offset, &document);
    if (result == KELVANE_SPI_OK) {
        const int bit_count = bit_count_of(&document);
        const uint64_t file_bytes = (uint64_t)(document.samples.at - document.bytes) + document.samples.left;
        uint64_t peak = spi_bitmap_bytes(document.header.width, document.header.height, bit_count);
        peak = spi_bytes_plus(peak, spi_bytes_plus(file_bytes, 2 * row_bytes_of(&document.header)));
        spi_cost_set(cost, document.header.width, document.header.height, (uint32_t)planes_read(&document),
                     document.header.depth, 1, peak);
        if (document.header.depth == 8 && bit_count <= 24)
            spi_cost_set_one_block(cost);
    }
    free(document.bytes);
    return result;
}

static int read_picture(const char* path, long offset, struct kelvane_spi_picture* picture)
{
    struct document document;
    struct spi_bitmap out;
    memset(&out, 0, sizeof out);
    int result = open_document(path, offset, &document);
    if (result == KELVANE_SPI_OK && document.header.mode != PSD_CMYK) {
        uint32_t icc_bytes = 0;
        const unsigned char* icc = find_resource(&document, PSD_ICC_PROFILE, &icc_bytes);
        if (icc && icc_bytes > 0)
            result = spi_picture_set_icc(picture, icc, icc_bytes);
    }
    /* 16-bit RGB and gray without transparency keep their samples for the
     * host's conversion of their colour. */
    const int deep = result == KELVANE_SPI_OK && document.header.depth == 16 && !document.alpha &&
                     (document.header.mode == PSD_RGB || document.header.mode == PSD_GRAY) &&
                     spi_picture_wants_16_bits(picture);
    if (result == KELVANE_SPI_OK)
        result = spi_bitmap_create_for(&out, picture, document.header.width, document.header.height,
                                       deep ? 48 : bit_count_of(&document));
    if (result == KELVANE_SPI_OK) {
        if (document.header.mode == PSD_GRAY && out.bit_count == 8)
            spi_bitmap_set_gray_palette(&out);
        for (int i = 0; i < 256 && document.header.mode == PSD_INDEXED; ++i)
            spi_bitmap_set_colour(&out, i, document.palette[i], document.palette[256 + i], document.palette[512 + i]);
        result = read_planes(&document, &out);
    }
    if (result == KELVANE_SPI_OK) {
        spi_bitmap_hand_over_picture(&out, picture);
    } else {
        spi_bitmap_discard(&out);
        spi_picture_discard(picture);
    }
    free(document.bytes);
    return result;
}

SPI_PICTURE_EXPORTS(read_picture)
