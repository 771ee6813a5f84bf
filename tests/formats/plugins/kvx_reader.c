/* A reader of the made-up KVX format: "KVX1", width and height (uint32,
 * little-endian), then the rows top row first, 3 bytes per pixel (blue,
 * green, red) without padding. It reads at the offset it is given, so a
 * file with 128 bytes in front of "KVX1" reads at offset 128. */
#include "probe.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The index is the info number: 0 the kind, 1 the reader's name, then pairs of a pattern and its
   format name, so a further format takes two entries at the end. */
static const char* const info_texts[] = {"00IN", "KVX test reader 1.0", "*.KVX", "KVX", "*.kv1", "KVX (old)"};

int GetPluginInfo(int info_number, char* buffer, int buffer_length)
{
    if (info_number < 0 || info_number >= (int)(sizeof info_texts / sizeof info_texts[0]) || buffer_length < 1)
        return 0;
    snprintf(buffer, (size_t)buffer_length, "%s", info_texts[info_number]);
    /* Measured on the buffer, so a cut text gives its cut length: with 4 bytes of room, "00IN"
       becomes "00I" and the result is 3. */
    return (int)strlen(buffer);
}

int IsSupported(const char* path, const unsigned char* head)
{
    probe_keep_head(head);
    /* Only the name after the last slash is logged, which keeps the line the same in whatever
       directory the file lies; path must contain a slash. */
    probe_record("supported %s", strrchr(path, '/') + 1);
    return memcmp(head, "KVX1", 4) == 0;
}

static unsigned long u32_at(const unsigned char* at)
{
    /* The casts come before the shifts because a byte of 128 or more shifted by 24 would overflow
       an int. Bytes 2, 1, 0, 0 give 2 + 256 = 258. */
    return at[0] | (unsigned long)at[1] << 8 | (unsigned long)at[2] << 16 | (unsigned long)at[3] << 24;
}

/* Width and height from the 12-byte head at offset; 0 when it is no KVX. */
static int read_head(FILE* file, long offset, unsigned long* width, unsigned long* height)
{
    unsigned char head[12];
    if (fseek(file, offset, SEEK_SET) != 0 || fread(head, 1, sizeof head, file) != sizeof head ||
        memcmp(head, "KVX1", 4) != 0)
        return 0;
    *width = u32_at(head + 4);
    *height = u32_at(head + 8);
    /* Sides of 1 to 4095 keep the later products small: the widest row takes 12288 bytes, about 50
       million for the whole picture. */
    return *width > 0 && *width < 4096 && *height > 0 && *height < 4096;
}

int GetPictureInfo(const char* path, long offset, unsigned int flag, struct kelvane_spi_picture_info* info)
{
    probe_record("info %ld %u", offset, flag);
    FILE* file = fopen(path, "rb");
    if (!file)
        return 1;
    unsigned long width, height;
    int ok = read_head(file, offset, &width, &height);
    fclose(file);
    if (!ok)
        return 2;
    info->width = (int32_t)width;
    info->height = (int32_t)height;
    info->colour_depth = 24;
    /* The host frees it. */
    static const char text[] = "made by the KVX test reader";
    info->info_text = malloc(sizeof text);
    if (info->info_text)
        memcpy(info->info_text, text, sizeof text);
    return 0;
}

int GetPicture(const char* path, long offset, unsigned int flag, kelvane_spi_handle* bitmap_info,
               kelvane_spi_handle* bitmap, kelvane_spi_progress progress, long data)
{
    /* Logged before anything is stored, since the line tells what the handles held on entry; the
       host must have set both. */
    probe_record("picture %ld %u %s %s %ld", offset, flag, *bitmap_info ? "set" : "null", *bitmap ? "set" : "null",
                 data);
    FILE* file = fopen(path, "rb");
    if (!file)
        return 1;
    unsigned long width, height;
    if (!read_head(file, offset, &width, &height)) {
        fclose(file);
        return 2;
    }
    /* Bitmap rows fill whole groups of 4 bytes: width 5 needs 15 bytes and gets 16. The zeroed
       allocation below leaves the padding 0. */
    size_t stride = (width * 3 + 3) / 4 * 4;
    unsigned char* header = calloc(1, sizeof(struct kelvane_spi_bitmap_header));
    unsigned char* rows = calloc(height, stride);
    unsigned char* row = malloc(width * 3);
    int result = 0;
    /* The file has its top row first and the bitmap its bottom row first, so with height 3 row 0
       goes to place 2. Height is at least 1, so the allocation check inside runs before the header
       is used. */
    for (unsigned long y = 0; result == 0 && y < height; ++y) {
        if (!header || !rows || !row || fread(row, 3, width, file) != width)
            result = 3;
        else
            memcpy(rows + (height - 1 - y) * stride, row, width * 3);
        /* The host hears of rows counted from 1, and a nonzero answer ends the reading with result
           1. */
        if (progress(y + 1, height, data) != 0)
            result = 1;
    }
    free(row);
    fclose(file);
    /* On failure both blocks are freed here and the host's handles stay as they were. */
    if (result != 0) {
        free(header);
        free(rows);
        return result;
    }
    struct kelvane_spi_bitmap_header h = {0};
    h.size = sizeof h;
    h.width = (int32_t)width;
    h.height = (int32_t)height;
    h.planes = 1;
    h.bit_count = 24;
    memcpy(header, &h, sizeof h);
    *bitmap_info = header;
    *bitmap = rows;
    return 0;
}
