/*
 * Turns floating-point pages into 8-bit BGR or BGRA rows. One function reads the tags into a
 * layout and judges them; the page check returns that verdict, and the reader repeats it before it
 * picks strips or tiles. Both paths decode a whole block into a buffer of their own and pass its
 * rows to the same routine, which converts sample by sample and writes at the block's place in the
 * picture. A failed block ends the reading, with earlier blocks left in the bitmap.
 */
#include "tiff_float.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

struct float_layout {
    uint32_t width;
    uint32_t height;
    uint16_t samples; /* per pixel */
    uint16_t bits; /* per sample */
    int gray;
    int white_is_zero; /* min-is-white: 0 is white */
};

/* Fills the layout and returns 1 only when the readers can handle it. The sample format is asked
   for without a default, so a page lacking that tag is refused, whereas a missing planar tag
   counts as one plane. On 0 the layout may be only partly filled. */
static int layout_of(TIFF* tiff, struct float_layout* layout)
{
    uint16_t format = 0, planar = PLANARCONFIG_CONTIG, photometric = 0;
    memset(layout, 0, sizeof *layout);
    if (!TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &format) || format != SAMPLEFORMAT_IEEEFP ||
        !TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout->width) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout->height) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout->samples) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout->bits))
        return 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    layout->gray = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    layout->white_is_zero = photometric == PHOTOMETRIC_MINISWHITE;
    const int colours = layout->gray ? 1 : 3;
    /* One sample beyond the colours is let through as alpha: gray takes 1 or 2 samples per pixel,
       RGB 3 or 4. */
    return planar == PLANARCONFIG_CONTIG && (layout->gray || photometric == PHOTOMETRIC_RGB) &&
           (layout->bits == 16 || layout->bits == 32 || layout->bits == 64) && layout->samples >= colours &&
           layout->samples <= colours + 1 && layout->width > 0 && layout->height > 0;
}

int tiff_float_page(TIFF* tiff)
{
    struct float_layout layout;
    return layout_of(tiff, &layout);
}

/* Widens a 16-bit float: 1 sign bit, 5 of exponent, 10 of mantissa. Normal numbers get their
   implied top bit back as 0x400; 0x3800 has exponent 14 and mantissa 0, so it becomes 1024 * 2^-11
   = 0.5. Exponent 0 has no implied bit and covers zero and the subnormals. */
static float half_to_float(uint16_t half)
{
    const int exponent = (half >> 10) & 0x1F;
    const int mantissa = half & 0x3FF;
    float value;
    if (exponent == 0)
        value = ldexpf((float)mantissa, -24);
    else if (exponent == 31)
        value = mantissa ? NAN : INFINITY;
    else
        value = ldexpf((float)(mantissa | 0x400), exponent - 25);
    return (half & 0x8000) ? -value : value;
}

static double sample_at(const unsigned char* samples, size_t index, int bits)
{
    if (bits == 16) {
        uint16_t half;
        /* Copied out bytewise, as the buffer is addressed as plain bytes; libtiff has already put
           the samples in the machine's byte order. */
        memcpy(&half, samples + 2 * index, 2);
        return half_to_float(half);
    }
    if (bits == 32) {
        float single;
        memcpy(&single, samples + 4 * index, 4);
        return single;
    }
    double twice;
    memcpy(&twice, samples + 8 * index, 8);
    return twice;
}

/* Clamps to 0..1 and rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. Both ends are
   settled before the cast, because converting a double outside the range of unsigned char is
   undefined; infinities end up as 0 or 255. */
static unsigned char to_8_bits(double value)
{
    if (!(value > 0)) /* NaN too */
        return 0;
    if (value >= 1)
        return 255;
    return (unsigned char)(value * 255 + 0.5);
}

/* count pixels of a decoded block, starting at pixel x of picture row y. */
static void put_run(const struct float_layout* layout, const unsigned char* samples, struct spi_bitmap* bitmap,
                    uint32_t x, uint32_t y, uint32_t count)
{
    const int colours = layout->gray ? 1 : 3;
    const int bytes_per_pixel = bitmap->bit_count / 8;
    unsigned char* out = spi_bitmap_row(bitmap, (int32_t)y) + (size_t)x * (size_t)bytes_per_pixel;
    for (uint32_t i = 0; i < count; ++i, out += bytes_per_pixel) {
        const size_t first = (size_t)i * layout->samples;
        unsigned char rgb[3];
        for (int c = 0; c < 3; ++c) {
            /* Gray reads the same sample for all three colours. With min-is-white, 0.25 turns into
               0.75 and then 191; the inversion comes before the clamping, so a value above 1 ends
               as black. Alpha below is not inverted. */
            double value = sample_at(samples, first + (colours == 1 ? 0 : (size_t)c), layout->bits);
            rgb[c] = to_8_bits(layout->white_is_zero ? 1 - value : value);
        }
        out[0] = rgb[2];
        out[1] = rgb[1];
        out[2] = rgb[0];
        if (bytes_per_pixel == 4)
            out[3] =
                layout->samples > colours ? to_8_bits(sample_at(samples, first + (size_t)colours, layout->bits)) : 255;
    }
}

static int read_strips(TIFF* tiff, const struct float_layout* layout, struct spi_bitmap* bitmap)
{
    uint32_t rows_per_strip = layout->height;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    /* A value above the height, libtiff's default among them, means a single strip. Cutting it to
       the height also keeps the size check below to rows that exist. */
    if (rows_per_strip == 0 || rows_per_strip > layout->height)
        rows_per_strip = layout->height;
    const tmsize_t strip_bytes = TIFFStripSize(tiff);
    const uint64_t row_bytes = (uint64_t)layout->width * layout->samples * (layout->bits / 8);
    if (strip_bytes <= 0 || (uint64_t)strip_bytes < row_bytes * rows_per_strip)
        return KELVANE_SPI_BROKEN_DATA;
    unsigned char* buffer = malloc((size_t)strip_bytes);
    if (!buffer)
        return KELVANE_SPI_NO_MEMORY;
    int result = KELVANE_SPI_OK;
    for (uint32_t top = 0; top < layout->height && result == KELVANE_SPI_OK; top += rows_per_strip) {
        const uint32_t rows = layout->height - top < rows_per_strip ? layout->height - top : rows_per_strip;
        const tmsize_t got = TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, top, 0), buffer, strip_bytes);
        /* The last strip may be shorter: 100 rows in strips of 32 leave 4 for it, so only the rows
           about to be copied must have arrived. */
        if (got < 0 || (uint64_t)got < row_bytes * rows) {
            result = KELVANE_SPI_BROKEN_DATA;
            break;
        }
        for (uint32_t row = 0; row < rows; ++row)
            put_run(layout, buffer + row * row_bytes, bitmap, 0, top + row, layout->width);
    }
    free(buffer);
    return result;
}

static int read_tiles(TIFF* tiff, const struct float_layout* layout, struct spi_bitmap* bitmap)
{
    uint32_t tile_width = 0, tile_height = 0;
    if (!TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tile_width) || !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tile_height) ||
        tile_width == 0 || tile_height == 0)
        return KELVANE_SPI_BROKEN_DATA;
    const tmsize_t tile_bytes = TIFFTileSize(tiff);
    const uint64_t row_bytes = (uint64_t)tile_width * layout->samples * (layout->bits / 8);
    if (tile_bytes <= 0 || (uint64_t)tile_bytes < row_bytes * tile_height)
        return KELVANE_SPI_BROKEN_DATA;
    unsigned char* buffer = malloc((size_t)tile_bytes);
    if (!buffer)
        return KELVANE_SPI_NO_MEMORY;
    int result = KELVANE_SPI_OK;
    for (uint32_t top = 0; top < layout->height && result == KELVANE_SPI_OK; top += tile_height)
        for (uint32_t left = 0; left < layout->width; left += tile_width) {
            /* Tiles at the right and bottom edges are stored at full size too, so anything less
               than a whole tile is broken data. The break leaves only this row of tiles; the
               result ends the outer loop. */
            if (TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, left, top, 0, 0), buffer, tile_bytes) < tile_bytes) {
                result = KELVANE_SPI_BROKEN_DATA;
                break;
            }
            /* For a width of 100 and tiles of 64, the second tile gives 36 columns, while its rows
               still lie a full tile width apart in the buffer. */
            const uint32_t columns = layout->width - left < tile_width ? layout->width - left : tile_width;
            for (uint32_t row = 0; row < tile_height && top + row < layout->height; ++row)
                put_run(layout, buffer + row * row_bytes, bitmap, left, top + row, columns);
        }
    free(buffer);
    return result;
}

int tiff_read_float_page(TIFF* tiff, struct spi_bitmap* bitmap)
{
    struct float_layout layout;
    /* The rows are written by the layout's size, so a bitmap of another size would be overrun or
       left partly unfilled. */
    if (!layout_of(tiff, &layout) || layout.width != (uint32_t)bitmap->width ||
        layout.height != (uint32_t)bitmap->height)
        return KELVANE_SPI_UNKNOWN_FORMAT;
    return TIFFIsTiled(tiff) ? read_tiles(tiff, &layout, bitmap) : read_strips(tiff, &layout, bitmap);
}
