/*
 * spi_reader.h - a shipped plug-in in two parts. The .spi that the host
 * loads to scan its plug-ins and list files answers GetPluginInfo and
 * IsSupported by itself and links no format library; the part that reads
 * pictures, with the format's library and everything that library pulls
 * in (libheif its decoders, libjxl its own), is loaded on the first
 * GetPictureInfo or GetPicture and kept until the .spi is unloaded. A run
 * so pays for loading a library only when it reads a file of its format.
 *
 * The reading part is a shared object beside the .spi, named by
 * SPI_READER_FILE (heif.spi reads through heif-reader.so), exporting the
 * three functions below; a build with SPI_READER_LINKED links it in instead.
 * Copying such a .spi elsewhere means copying its reading part with it.
 */
#ifndef KELVANE_PLUGINS_SPI_READER_H
#define KELVANE_PLUGINS_SPI_READER_H

#include "formats/kelvane_spi.h"

/* Whether the reading part is there, loading it on the first call. A .spi
 * answers IsSupported only when it is: a copy of the .spi put somewhere
 * without its reading part passes the file on to the next plug-in. */
int spi_reader_available(void);

/* GetPictureInfo and GetPictureEx of the reading part; the .spi makes
 * GetPicture of the latter. */
KELVANE_SPI_EXPORT int spi_reader_picture_info(const char* path, long offset, unsigned int flag,
                                               struct kelvane_spi_picture_info* info);
KELVANE_SPI_EXPORT int spi_reader_picture_ex(const char* path, long offset, struct kelvane_spi_picture* picture,
                                             kelvane_spi_progress progress, long data);
/* GetPictureCost of the reading part. */
KELVANE_SPI_EXPORT int spi_reader_picture_cost(const char* path, long offset, struct kelvane_spi_cost* cost);

#endif
