/*
 * 16-bit RGB photo pages, handed over in their full samples for the host
 * to convert their colours before it cuts them to 8 bits: three samples
 * per pixel, or four with an unassociated alpha, in one plane, top row
 * first, in strips of any compression.
 */
#ifndef KELVANE_PLUGINS_TIFF_DEEP_H
#define KELVANE_PLUGINS_TIFF_DEEP_H

#include "spi_bitmap.h"

#include <tiffio.h>

/* Whether the page, one that the RGBA interface reads, is laid out so;
 * with_alpha tells which of the two. */
int tiff_deep_page(TIFF* tiff, int* with_alpha);
/* Reads the page into a 48-bit bitmap of its size, or 64 with alpha. */
int tiff_read_deep_page(TIFF* tiff, struct spi_bitmap* bitmap);

#endif
