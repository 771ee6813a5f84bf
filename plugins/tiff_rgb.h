/*
 * The common photo page, read straight into the bitmap: 8-bit RGB, three
 * samples per pixel in one plane, top row first, in strips or tiles of any
 * compression. libtiff's RGBA interface gives exactly these samples; going
 * around it saves its 32-bit raster and the pass that narrows it.
 */
#ifndef KELVANE_PLUGINS_TIFF_RGB_H
#define KELVANE_PLUGINS_TIFF_RGB_H

#include "spi_bitmap.h"

#include <tiffio.h>

/* Whether the page, one that the RGBA interface reads, is laid out so. */
int tiff_rgb_page(TIFF* tiff);
/* Reads the page into a 24-bit bitmap of its size. */
int tiff_read_rgb_page(TIFF* tiff, struct spi_bitmap* bitmap);

#endif
