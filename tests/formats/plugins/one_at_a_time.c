/* Reads "ONE1" files as a 1 x 1 picture, slowly, and says so on the
 * standard error stream when a second call comes in while one is under
 * way: plug-ins of the user's folder are promised one call at a time. */
#define _POSIX_C_SOURCE 199309L /* nanosleep under strict C11 */

#include "formats/kelvane_spi.h"

#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static atomic_int calls_under_way;

int GetPluginInfo(int info_number, char* buffer, int buffer_length)
{
    const char* text = info_number == 0 ? "00IN" : info_number == 2 ? "*.one" : info_number == 3 ? "ONE" : NULL;
    if (!text || buffer_length < 1)
        return 0;
    snprintf(buffer, (size_t)buffer_length, "%s", text);
    return (int)strlen(buffer);
}

int IsSupported(const char* path, const unsigned char* head)
{
    (void)path;
    return memcmp(head, "ONE1", 4) == 0;
}

int GetPicture(const char* path, long offset, unsigned int flag, kelvane_spi_handle* bitmap_info,
               kelvane_spi_handle* bitmap, kelvane_spi_progress progress, long data)
{
    (void)path;
    (void)offset;
    (void)flag;
    (void)progress;
    (void)data;
    if (atomic_fetch_add(&calls_under_way, 1) != 0)
        fputs("calls overlap\n", stderr);
    const struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, NULL);
    struct kelvane_spi_bitmap_header* header = calloc(1, sizeof *header);
    unsigned char* pixels = calloc(1, 4);
    header->size = 40;
    header->width = 1;
    header->height = 1;
    header->planes = 1;
    header->bit_count = 24;
    *bitmap_info = header;
    *bitmap = pixels;
    atomic_fetch_sub(&calls_under_way, 1);
    return 0;
}
