/* Accepts every *.kvr file and refuses to read it with the result its
 * first byte gives (a signed byte), as a plug-in that knows why it cannot
 * read a file does. */
#include "formats/kelvane_spi.h"

#include <stdio.h>
#include <string.h>

int GetPluginInfo(int info_number, char* buffer, int buffer_length)
{
    const char* text = info_number == 0 ? "00IN" : info_number == 2 ? "*.kvr" : info_number == 3 ? "refusals" : NULL;
    if (!text || buffer_length < 1)
        return 0;
    snprintf(buffer, (size_t)buffer_length, "%s", text);
    return (int)strlen(buffer);
}

int IsSupported(const char* path, const unsigned char* head)
{
    (void)head;
    const char* dot = strrchr(path, '.');
    return dot && strcmp(dot, ".kvr") == 0;
}

int GetPicture(const char* path, long offset, unsigned int flag, kelvane_spi_handle* bitmap_info,
               kelvane_spi_handle* bitmap, kelvane_spi_progress progress, long data)
{
    (void)offset;
    (void)flag;
    (void)bitmap_info;
    (void)bitmap;
    (void)progress;
    (void)data;
    FILE* file = fopen(path, "rb");
    if (!file)
        return KELVANE_SPI_READ_ERROR;
    const int first = fgetc(file);
    fclose(file);
    return first == EOF ? KELVANE_SPI_READ_ERROR : (signed char)first;
}
