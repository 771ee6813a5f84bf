/*
 * Floating-point TIFF pages, which libtiff's RGBA interface refuses: gray or
 * RGB, with or without alpha, 16-, 32- or 64-bit samples in one plane,
 * strips or tiles. Samples are clamped to 0..1 and cut to 8 bits.
 */
#ifndef KELVANE_PLUGINS_TIFF_FLOAT_H
#define KELVANE_PLUGINS_TIFF_FLOAT_H

#include "spi_bitmap.h"

#include <tiffio.h>

/* Whether the page is one this reader takes. */
int tiff_float_page(TIFF* tiff);
/* Reads the page into a bitmap of its size, 24 bits, or 32 with alpha. */
int tiff_read_float_page(TIFF* tiff, struct spi_bitmap* bitmap);

#endif
