/*
 * Reads plain 8-bit RGB pages without an intermediate picture. The check accepts only a layout
 * whose samples can be copied as they are, apart from swapping red and blue. The reader then goes
 * by strips or tiles, decoding each block into one reused buffer and copying its rows to their
 * place. It does not repeat the check, so the caller must have made it; it only compares block
 * sizes with the bitmap's.
 */
#include "tiff_rgb.h"

#include <stdlib.h>

int tiff_rgb_page(TIFF* tiff)
{
    uint16_t bits = 0, samples = 0, planar = 0, photometric = 0, orientation = 0, format = 0, extra_count = 0;
    uint16_t* extra_kinds = NULL;
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        return 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_kinds);
    /* Top-left orientation matters because rows and columns are placed by their number, with no
       turning or mirroring; an extra sample would break the step of three bytes per pixel. */
    return photometric == PHOTOMETRIC_RGB && bits == 8 && samples == 3 && planar == PLANARCONFIG_CONTIG &&
           orientation == ORIENTATION_TOPLEFT && format == SAMPLEFORMAT_UINT && extra_count == 0;
}

/* Strip after strip, each decoded whole (the last one holds the rows left)
 * and its rows put in place. */
static int read_strips(TIFF* tiff, struct spi_bitmap* bitmap)
{
    const uint32_t height = (uint32_t)bitmap->height;
    uint32_t rows_per_strip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    /* Zero or more rows than the picture has, as with libtiff's default, is treated as one strip. */
    if (rows_per_strip == 0 || rows_per_strip > height)
        rows_per_strip = height;
    const tmsize_t row_bytes = TIFFScanlineSize(tiff);
    const tmsize_t strip_bytes = TIFFStripSize(tiff);
    /* The first test ties the file's width to the bitmap's; the second makes the buffer large
       enough for the fullest strip read below. */
    if (row_bytes != 3 * (tmsize_t)bitmap->width || strip_bytes < row_bytes * (tmsize_t)rows_per_strip)
        return KELVANE_SPI_BROKEN_DATA;
    unsigned char* strip = malloc((size_t)strip_bytes);
    if (!strip)
        return KELVANE_SPI_NO_MEMORY;
    int result = KELVANE_SPI_OK;
    for (uint32_t row = 0; row < height && result == KELVANE_SPI_OK; row += rows_per_strip) {
        const uint32_t rows = height - row < rows_per_strip ? height - row : rows_per_strip;
        const tmsize_t wanted = row_bytes * (tmsize_t)rows;
        /* Only the bytes of the rows left are asked for, so the count must match exactly. At 100
           pixels by 50 rows in strips of 16, the last strip starts at row 48 and wants 2 * 300 =
           600 bytes. */
        if (TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, row, 0), strip, wanted) != wanted) {
            result = KELVANE_SPI_BROKEN_DATA;
            break;
        }
        for (uint32_t r = 0; r < rows; ++r)
            spi_bgr_from_rgb(spi_bitmap_row(bitmap, (int32_t)(row + r)), strip + (size_t)r * (size_t)row_bytes,
                             (uint32_t)bitmap->width);
    }
    free(strip);
    return result;
}

/* Tile after tile, the parts of the right and bottom ones inside the
 * picture put in place. */
static int read_tiles(TIFF* tiff, struct spi_bitmap* bitmap)
{
    const uint32_t width = (uint32_t)bitmap->width;
    const uint32_t height = (uint32_t)bitmap->height;
    uint32_t tile_width = 0, tile_height = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tile_width);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tile_height);
    const tmsize_t tile_row_bytes = TIFFTileRowSize(tiff);
    const tmsize_t tile_bytes = TIFFTileSize(tiff);
    /* Also covers tags that could not be read, since both sizes start at 0; a zero step would keep
       the loops below from ending. */
    if (tile_width == 0 || tile_height == 0 || tile_row_bytes != 3 * (tmsize_t)tile_width ||
        tile_bytes != tile_row_bytes * (tmsize_t)tile_height)
        return KELVANE_SPI_BROKEN_DATA;
    /* The limit libtiff keeps for its own blocks. */
    if ((uint64_t)tile_bytes > SPI_BITMAP_MAX_BYTES)
        return KELVANE_SPI_NO_MEMORY;
    unsigned char* tile = malloc((size_t)tile_bytes);
    if (!tile)
        return KELVANE_SPI_NO_MEMORY;
    int result = KELVANE_SPI_OK;
    for (uint32_t top = 0; top < height && result == KELVANE_SPI_OK; top += tile_height) {
        const uint32_t rows = height - top < tile_height ? height - top : tile_height;
        for (uint32_t left = 0; left < width; left += tile_width) {
            /* An edge tile is decoded whole, padding included, so the full size is expected here
               whatever part of it is used. */
            if (TIFFReadTile(tiff, tile, left, top, 0, 0) != tile_bytes) {
                result = KELVANE_SPI_BROKEN_DATA;
                break;
            }
            /* Cuts off the padding on the right, as rows does at the bottom: with 300 pixels and
               tiles of 128, the third tile starts at 256 and gives 44 columns. */
            const uint32_t columns = width - left < tile_width ? width - left : tile_width;
            for (uint32_t r = 0; r < rows; ++r)
                spi_bgr_from_rgb(spi_bitmap_row(bitmap, (int32_t)(top + r)) + 3 * (size_t)left,
                                 tile + (size_t)r * (size_t)tile_row_bytes, columns);
        }
    }
    free(tile);
    return result;
}

int tiff_read_rgb_page(TIFF* tiff, struct spi_bitmap* bitmap)
{
    return TIFFIsTiled(tiff) ? read_tiles(tiff, bitmap) : read_strips(tiff, bitmap);
}
