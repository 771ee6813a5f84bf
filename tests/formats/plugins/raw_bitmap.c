/* Hands back whatever bitmap the file spells out: "RAW1", the byte counts of
 * the two blocks (uint32, little-endian; 0 gives a null handle), then the
 * bytes of the information block and of the pixel block. Blocks are
 * allocated exactly as large as stated, so hosts can be tried on refused
 * headers and on blocks too small for their header. No GetPictureInfo. */
#include "formats/kelvane_spi.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int GetPluginInfo(int info_number, char* buffer, int buffer_length)
{
    const char* text = info_number == 0 ? "00IN" : info_number == 2 ? "*.raw" : info_number == 3 ? "RAW" : NULL;
    if (!text || buffer_length < 1)
        return 0;
    snprintf(buffer, (size_t)buffer_length, "%s", text);
    return (int)strlen(buffer);
}

int IsSupported(const char* path, const unsigned char* head)
{
    (void)path;
    return memcmp(head, "RAW1", 4) == 0;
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

int GetPicture(const char* path, long offset, unsigned int flag, kelvane_spi_handle* bitmap_info,
               kelvane_spi_handle* bitmap, kelvane_spi_progress progress, long data)
{
    (void)flag;
    (void)progress;
    (void)data;
    FILE* file = fopen(path, "rb");
    if (!file)
        return 1;
    unsigned char head[12];
    int failed = fseek(file, offset, SEEK_SET) != 0 || fread(head, 1, sizeof head, file) != sizeof head;
    void* info = NULL;
    void* bits = NULL;
    if (!failed) {
        unsigned long info_bytes = head[4] | (unsigned long)head[5] << 8 | (unsigned long)head[6] << 16;
        unsigned long bits_bytes = head[8] | (unsigned long)head[9] << 8 | (unsigned long)head[10] << 16;
        info = read_block(file, info_bytes, &failed);
        bits = read_block(file, bits_bytes, &failed);
    }
    fclose(file);
    if (failed) {
        free(info);
        free(bits);
        return 3;
    }
    *bitmap_info = info;
    *bitmap = bits;
    return 0;
}
