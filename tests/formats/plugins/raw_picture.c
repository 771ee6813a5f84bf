/* GetPictureEx alone (no GetPicture): hands back whatever the file spells
 * out. "RAW2", four uint32 (little-endian): the byte counts of the
 * information block, the pixel block and the ICC block, and the ICC length
 * claimed; then the bytes of the three blocks. Blocks are allocated exactly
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
    unsigned char head[20];
    int failed = fseek(file, offset, SEEK_SET) != 0 || fread(head, 1, sizeof head, file) != sizeof head;
    void* info = NULL;
    void* bits = NULL;
    void* icc = NULL;
    if (!failed) {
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
    if (KELVANE_SPI_PICTURE_HAS(picture, colour) && icc) {
        picture->colour.kind = KELVANE_SPI_COLOUR_ICC;
        picture->colour.icc = icc;
        picture->colour.icc_bytes = (uint32_t)u32_at(head + 16);
    } else {
        free(icc);
    }
    return KELVANE_SPI_OK;
}
