/*
 * heif.spi - HEIF/HEIC and AVIF pictures: the plug-in's information and
 * the check of a file's head. Pictures are read by heif-reader.so (heif.c)
 * through libheif, loaded when first needed (spi_reader.h).
 */
#include "spi_bitmap.h"
#include "spi_reader.h"

#include <libheif/heif_version.h>

#include <string.h>

static const char* const info_texts[] = {
    "00IN", "Kelvane HEIF/AVIF reader 1.0 (libheif " LIBHEIF_VERSION ")", "*.heic;*.heif;*.hif", "HEIF/HEIC", "*.avif",
    "AVIF",
};

KELVANE_SPI_EXPORT int GetPluginInfo(int info_number, char* buffer, int buffer_length)
{
    return spi_plugin_info(info_texts, (int)(sizeof info_texts / sizeof info_texts[0]), info_number, buffer,
                           buffer_length);
}

static uint32_t be32(const unsigned char* at)
{
    return (uint32_t)at[0] << 24 | (uint32_t)at[1] << 16 | (uint32_t)at[2] << 8 | at[3];
}

static int is_heif_brand(const unsigned char* brand)
{
    static const char brands[][5] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                     "hevm", "hevs", "mif1", "msf1", "avif", "avis"};
    for (size_t i = 0; i < sizeof brands / sizeof brands[0]; ++i)
        if (memcmp(brand, brands[i], 4) == 0)
            return 1;
    return 0;
}

/* An ISO base media file whose ftyp box names a HEIF or AVIF brand, as the
 * major brand or a compatible one, and the reading part is there. */
KELVANE_SPI_EXPORT int IsSupported(const char* path, const unsigned char* head)
{
    (void)path;
    const uint32_t box_size = be32(head);
    if (memcmp(head + 4, "ftyp", 4) != 0 || box_size < 16 || box_size > KELVANE_SPI_HEAD_BYTES || box_size % 4 != 0)
        return 0;
    if (is_heif_brand(head + 8))
        return spi_reader_available();
    for (uint32_t at = 16; at + 4 <= box_size; at += 4)
        if (is_heif_brand(head + at))
            return spi_reader_available();
    return 0;
}
