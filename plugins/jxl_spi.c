/*
 * jxl.spi - JPEG XL pictures: the plug-in's information and the check of a
 * file's head. Pictures are read by jxl-reader.so (jxl.c) through libjxl,
 * loaded when first needed (spi_reader.h).
 */
#include "spi_bitmap.h"
#include "spi_reader.h"

#include <string.h>

static const char* const info_texts[] = {"00IN", "Kelvane JPEG XL reader 1.0 (libjxl)", "*.jxl", "JPEG XL"};

KELVANE_SPI_EXPORT int GetPluginInfo(int info_number, char* buffer, int buffer_length)
{
    return spi_plugin_info(info_texts, (int)(sizeof info_texts / sizeof info_texts[0]), info_number, buffer,
                           buffer_length);
}

/* A bare code stream (FF 0A) or the container, whose first box is the
 * 12-byte signature box "JXL ", and the reading part is there. */
KELVANE_SPI_EXPORT int IsSupported(const char* path, const unsigned char* head)
{
    (void)path;
    static const unsigned char container[12] = {0, 0, 0, 12, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    return ((head[0] == 0xFF && head[1] == 0x0A) || memcmp(head, container, sizeof container) == 0) &&
           spi_reader_available();
}
