/*
 * Picks out 16-bit RGB pages by their tags and copies them, scanline by scanline, into a deep
 * bitmap. The check's alpha flag tells three channels from four, and the reader takes that choice
 * back from the bitmap's depth, so the two must agree. A read that fails partway leaves the rows
 * already put in the bitmap.
 */
#include "tiff_deep.h"

#include <stdlib.h>

int tiff_deep_page(TIFF* tiff, int* with_alpha)
{
    uint16_t bits = 0, samples = 0, planar = 0, photometric = 0, orientation = 0, format = 0, extra_count = 0;
    uint16_t* extra_kinds = NULL;
    if (TIFFIsTiled(tiff) || !TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        return 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_kinds);
    if (photometric != PHOTOMETRIC_RGB || bits != 16 || planar != PLANARCONFIG_CONTIG ||
        orientation != ORIENTATION_TOPLEFT || format != SAMPLEFORMAT_UINT)
        return 0;
    *with_alpha = samples == 4 && extra_count == 1 && extra_kinds[0] == EXTRASAMPLE_UNASSALPHA;
    /* An associated alpha, or a fourth sample of no declared kind, refuses the page. */
    return (samples == 3 && extra_count == 0) || *with_alpha;
}

int tiff_read_deep_page(TIFF* tiff, struct spi_bitmap* bitmap)
{
    const int channels = bitmap->bit_count == 64 ? 4 : 3;
    const tmsize_t row_bytes = TIFFScanlineSize(tiff);
    /* At 100 pixels three channels make 600 bytes and four make 800; with any other length the row
       would not hold the samples it is unpacked as. */
    if (row_bytes != 2 * channels * (tmsize_t)bitmap->width)
        return KELVANE_SPI_BROKEN_DATA;
    uint16_t* row = malloc((size_t)row_bytes);
    if (!row)
        return KELVANE_SPI_NO_MEMORY;
    int result = KELVANE_SPI_OK;
    /* libtiff hands the samples over in the machine's byte order. */
    for (int32_t y = 0; y < bitmap->height && result == KELVANE_SPI_OK; ++y) {
        if (TIFFReadScanline(tiff, row, (uint32_t)y, 0) != 1)
            result = KELVANE_SPI_BROKEN_DATA;
        else
            spi_bitmap_put_deep_row(bitmap, y, row, channels, 65535);
    }
    free(row);
    return result;
}
