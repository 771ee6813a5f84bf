/* Accepts files that begin with "CRSH" and dies while reading them, as a
 * plug-in with a fault would: a call through a null pointer (which the
 * undefined-behaviour sanitizer does not stop first). */
#include "formats/kelvane_spi.h"

#include <stdio.h>
#include <string.h>

int GetPluginInfo(int info_number, char* buffer, int buffer_length)
{
    const char* text = info_number == 0 ? "00IN" : info_number == 2 ? "*.crash" : info_number == 3 ? "CRASH" : NULL;
    if (!text || buffer_length < 1)
        return 0;
    snprintf(buffer, (size_t)buffer_length, "%s", text);
    return (int)strlen(buffer);
}

int IsSupported(const char* path, const unsigned char* head)
{
    (void)path;
    return memcmp(head, "CRSH", 4) == 0;
}

int GetPicture(const char* path, long offset, unsigned int flag, kelvane_spi_handle* bitmap_info,
               kelvane_spi_handle* bitmap, kelvane_spi_progress progress, long data)
{
    (void)path;
    (void)offset;
    (void)flag;
    (void)bitmap_info;
    (void)bitmap;
    (void)progress;
    (void)data;
    void (*volatile nowhere)(void) = NULL;
    nowhere();
    return 0;
}
