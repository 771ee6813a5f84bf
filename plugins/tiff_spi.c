/*
 * tiff.spi - TIFF pictures: the plug-in's information and the check of a
 * file's head. Pictures are read by tiff-reader.so (tiff.c) through
 * libtiff, loaded when first needed (spi_reader.h).
 */
#include "spi_bitmap.h"
#include "spi_reader.h"

static const char* const info_texts[] = {"00IN", "Kelvane TIFF reader 1.0 (libtiff)", "*.tif;*.tiff", "TIFF"};

KELVANE_SPI_EXPORT int GetPluginInfo(int info_number, char* buffer, int buffer_length)
{
    return spi_plugin_info(info_texts, (int)(sizeof info_texts / sizeof info_texts[0]), info_number, buffer,
                           buffer_length);
}

/* Classic TIFF (42) or BigTIFF (43), in either byte order, and the
 * reading part is there. */
KELVANE_SPI_EXPORT int IsSupported(const char* path, const unsigned char* head)
{
    (void)path;
    int tiff = 0;
    if (head[0] == 'I' && head[1] == 'I')
        tiff = (head[2] == 42 || head[2] == 43) && head[3] == 0;
    else if (head[0] == 'M' && head[1] == 'M')
        tiff = head[2] == 0 && (head[3] == 42 || head[3] == 43);
    return tiff && spi_reader_available();
}
