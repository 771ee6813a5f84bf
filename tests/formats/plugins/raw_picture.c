/* GetPictureEx alone (no GetPicture): hands back whatever the file spells
 * out. "RAW2", six uint32 (little-endian): the byte counts of the
 * information block, the pixel block and the ICC block, the ICC length
 * claimed, a bitmap offset and the number of bitmap handles; then the bytes
 * of the three blocks. With an offset the information and pixel bytes come
 * in one block, and the offset is handed over as it is (refused when the
 * host does not take one block); with two handles beside it the pixel
 * bytes come in a block of their own as well. Blocks are allocated exactly
 * as large as stated; the colour is written only when the host's record
 * has room for it. Each call records the processors the host gave it. */
#include "formats/kelvane_spi.h"
#include "probe.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int GetPluginInfo(int info_number, char* buffer, int buffer_length)
{
    const char* text = info_number == 0 ? "00IN" : info_number == 2 ? "*.rw2" : info_number == 3 ? "RAW2" : NULL;
    if (!text || buffer_length < 1)
        return 0;
    snprintf(buffer, (size_t)buffer_length, "%s", text);
    return (int)strlen(buffer);
}

int IsSupported(const char* path, const unsigned char* head)
{
    (void)path;
    return memcmp(head, "RAW2", 4) == 0;
}

static unsigned long u32_at(const unsigned char* at)
{
    return at[0] | (unsigned long)at[1] << 8 | (unsigned long)at[2] << 16 | (unsigned long)at[3] << 24;
}

static void* read_block(FILE* file, unsigned long bytes, int* failed)
{
    if (bytes == 0)
        return NULL;
    void* block = malloc(bytes);
    if (!block || fread(block, 1, bytes, file) != bytes)
        *failed = 1;
    return block;
}

int GetPictureEx(const char* path, long offset, struct kelvane_spi_picture* picture, kelvane_spi_progress progress,
                 long data)
{
    (void)progress;
    (void)data;
    probe_record("threads %u", picture->threads);
    FILE* file = fopen(path, "rb");
    if (!file)
        return KELVANE_SPI_READ_ERROR;
    unsigned char head[28];
    int failed = fseek(file, offset, SEEK_SET) != 0 || fread(head, 1, sizeof head, file) != sizeof head;
    void* info = NULL;
    void* bits = NULL;
    void* icc = NULL;
    const unsigned long bitmap_offset = u32_at(head + 20);
    if (!failed && bitmap_offset != 0) {
        const unsigned long info_bytes = u32_at(head + 4);
        const unsigned long bits_bytes = u32_at(head + 8);
        failed =
            !KELVANE_SPI_PICTURE_HAS(picture, bitmap_offset) || !(picture->accepts & KELVANE_SPI_ACCEPTS_ONE_BLOCK);
        info = failed ? NULL : read_block(file, info_bytes + bits_bytes, &failed);
        if (!failed && u32_at(head + 24) == 2) {
            bits = malloc(bits_bytes);
            if (bits)
                memcpy(bits, (unsigned char*)info + info_bytes, bits_bytes);
            failed = !bits;
        }
        if (!failed)
            icc = read_block(file, u32_at(head + 12), &failed);
    } else if (!failed) {
        info = read_block(file, u32_at(head + 4), &failed);
        bits = read_block(file, u32_at(head + 8), &failed);
        icc = read_block(file, u32_at(head + 12), &failed);
    }
    fclose(file);
    if (failed) {
        free(info);
        free(bits);
        free(icc);
        return KELVANE_SPI_BROKEN_DATA;
    }
    picture->bitmap_info = info;
    picture->bitmap = bits;
    if (bitmap_offset != 0)
        picture->bitmap_offset = (uint32_t)bitmap_offset;
    if (KELVANE_SPI_PICTURE_HAS(picture, colour) && icc) {
        picture->colour.kind = KELVANE_SPI_COLOUR_ICC;
        picture->colour.icc = icc;
        picture->colour.icc_bytes = (uint32_t)u32_at(head + 16);
    } else {
        free(icc);
    }
    return KELVANE_SPI_OK;
}
