/*
 * raw_preview.h - a camera's preview JPEG decoded with libjpeg into the
 * host's bitmap, turned by the raw file's orientation, and shrunk by
 * libjpeg's scaling as far as the size asked for allows.
 */
#ifndef KELVANE_PLUGINS_RAW_PREVIEW_H
#define KELVANE_PLUGINS_RAW_PREVIEW_H

#include "spi_bitmap.h"

#include <stddef.h>

/* Decodes the JPEG of size bytes into a 24-bit bitmap. flip is LibRaw's:
 * 4 exchanges rows and columns, then 2 turns the rows upside down and 1
 * mirrors the columns. The result is at least least_width x least_height
 * as shown, when the JPEG is. KELVANE_SPI_OK, or the failure's result with
 * nothing left allocated. */
int raw_preview_decode(const unsigned char* jpeg, size_t size, int flip, int32_t least_width, int32_t least_height,
                       struct spi_bitmap* bitmap);

#endif
