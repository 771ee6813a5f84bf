/*
 * gif.spi - GIF pictures through giflib: the first frame on its canvas
 * (or, asked for, another frame on its own, not drawn over the ones
 * before it).
 * Without a transparent colour the picture keeps its palette (8 bits);
 * with one it is handed over with alpha, the transparent colour and the
 * canvas outside the frame clear.
 */
#include "spi_bitmap.h"

#include <gif_lib.h>

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

static const char* const info_texts[] = {"00IN", "Kelvane GIF reader 1.0 (giflib)", "*.gif", "GIF"};

KELVANE_SPI_EXPORT int GetPluginInfo(int info_number, char* buffer, int buffer_length)
{
    return spi_plugin_info(info_texts, (int)(sizeof info_texts / sizeof info_texts[0]), info_number, buffer,
                           buffer_length);
}

KELVANE_SPI_EXPORT int IsSupported(const char* path, const unsigned char* head)
{
    (void)path;
    return memcmp(head, "GIF87a", 6) == 0 || memcmp(head, "GIF89a", 6) == 0;
}

struct memory_file {
    unsigned char* bytes;
    size_t size;
    size_t position;
};

static int read_memory(GifFileType* gif, GifByteType* buffer, int count)
{
    struct memory_file* file = gif->UserData;
    if (count < 0)
        return 0;
    size_t left = file->size - file->position;
    size_t n = (size_t)count < left ? (size_t)count : left;
    memcpy(buffer, file->bytes + file->position, n);
    file->position += n;
    return (int)n;
}

/* The first frame's description, colours and transparent colour. */
struct first_frame {
    struct memory_file file;
    GifFileType* gif;
    int transparent; /* the transparent colour's index, or -1 */
    int canvas_width;
    int canvas_height;
};

static void close_gif(struct first_frame* frame)
{
    if (frame->gif)
        DGifCloseFile(frame->gif, NULL);
    free(frame->file.bytes);
}

/* Skips the image description and pixels of a frame not wanted. */
static int skip_frame(GifFileType* gif)
{
    int code_size = 0;
    GifByteType* block = NULL;
    if (DGifGetImageDesc(gif) != GIF_OK || DGifGetCode(gif, &code_size, &block) != GIF_OK)
        return KELVANE_SPI_BROKEN_DATA;
    while (block)
        if (DGifGetCodeNext(gif, &block) != GIF_OK)
            return KELVANE_SPI_BROKEN_DATA;
    return KELVANE_SPI_OK;
}

/* Reads up to the image description of frame `number` (0 the first); the
 * frame's pixels are next. With count, walks the file instead and sets
 * *count to the frames it holds whole (at least one). */
static int open_frame(const char* path, long offset, uint32_t number, struct first_frame* frame, uint32_t* count)
{
    memset(frame, 0, sizeof *frame);
    frame->transparent = NO_TRANSPARENT_COLOR;
    int result = spi_read_file(path, offset, &frame->file.bytes, &frame->file.size);
    if (result != KELVANE_SPI_OK)
        return result;
    frame->gif = DGifOpen(&frame->file, read_memory, NULL);
    if (!frame->gif)
        return KELVANE_SPI_BROKEN_DATA;
    uint32_t seen = 0;
    for (;;) {
        GifRecordType record;
        const int read = DGifGetRecordType(frame->gif, &record) == GIF_OK;
        if (count && seen > 0 && (!read || record == TERMINATE_RECORD_TYPE)) {
            *count = seen; /* a damaged end keeps the frames before it */
            return KELVANE_SPI_OK;
        }
        if (!read || record == TERMINATE_RECORD_TYPE)
            return KELVANE_SPI_BROKEN_DATA; /* no such frame */
        if (record == IMAGE_DESC_RECORD_TYPE) {
            if (!count && seen == number)
                break;
            if (skip_frame(frame->gif) != KELVANE_SPI_OK) {
                if (!count || seen == 0)
                    return KELVANE_SPI_BROKEN_DATA;
                *count = seen;
                return KELVANE_SPI_OK;
            }
            ++seen;
            frame->transparent = NO_TRANSPARENT_COLOR; /* a control block is for the next frame only */
            continue;
        }
        if (record != EXTENSION_RECORD_TYPE)
            continue;
        int code = 0;
        GifByteType* block = NULL;
        if (DGifGetExtension(frame->gif, &code, &block) != GIF_OK)
            return KELVANE_SPI_BROKEN_DATA;
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
            GraphicsControlBlock control;
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                frame->transparent = control.TransparentColor;
        }
        while (block)
            if (DGifGetExtensionNext(frame->gif, &block) != GIF_OK)
                return KELVANE_SPI_BROKEN_DATA;
    }
    if (DGifGetImageDesc(frame->gif) != GIF_OK)
        return KELVANE_SPI_BROKEN_DATA;
    const GifImageDesc* desc = &frame->gif->Image;
    if (desc->Width < 1 || desc->Height < 1 || desc->Left < 0 || desc->Top < 0)
        return KELVANE_SPI_BROKEN_DATA;
    const ColorMapObject* colours = desc->ColorMap ? desc->ColorMap : frame->gif->SColorMap;
    if (!colours || colours->ColorCount < 1 || colours->ColorCount > 256 || !colours->Colors)
        return KELVANE_SPI_BROKEN_DATA;
    /* A frame reaching past the canvas widens it, as viewers show it. */
    frame->canvas_width = frame->gif->SWidth;
    frame->canvas_height = frame->gif->SHeight;
    if (desc->Left + desc->Width > frame->canvas_width)
        frame->canvas_width = desc->Left + desc->Width;
    if (desc->Top + desc->Height > frame->canvas_height)
        frame->canvas_height = desc->Top + desc->Height;
    if (frame->transparent >= colours->ColorCount)
        frame->transparent = NO_TRANSPARENT_COLOR;
    return KELVANE_SPI_OK;
}

KELVANE_SPI_EXPORT int GetPictureInfo(const char* path, long offset, unsigned int flag,
                                      struct kelvane_spi_picture_info* info)
{
    (void)flag;
    struct first_frame frame;
    int result = open_frame(path, offset, 0, &frame, NULL);
    if (result == KELVANE_SPI_OK) {
        info->left = 0;
        info->top = 0;
        info->width = frame.canvas_width;
        info->height = frame.canvas_height;
        info->colour_depth = frame.transparent == NO_TRANSPARENT_COLOR ? 8 : 32;
        info->info_text = NULL;
    }
    close_gif(&frame);
    return result;
}

/* The file in memory, the canvas, one line of the frame and giflib's
 * decoder (its code tables, under 32 KB). */
KELVANE_SPI_EXPORT int GetPictureCost(const char* path, long offset, struct kelvane_spi_cost* cost)
{
    struct first_frame frame;
    int result = open_frame(path, offset, 0, &frame, NULL);
    if (result == KELVANE_SPI_OK) {
        const int with_alpha = frame.transparent != NO_TRANSPARENT_COLOR;
        uint64_t peak = spi_bitmap_bytes(frame.canvas_width, frame.canvas_height, with_alpha ? 32 : 8);
        peak = spi_bytes_plus(peak, frame.file.size + (uint64_t)frame.gif->Image.Width + (32u << 10));
        spi_cost_set(cost, frame.canvas_width, frame.canvas_height, with_alpha ? 4 : 1, 8, 1, peak);
    }
    close_gif(&frame);
    return result;
}

/* Puts colour index into pixel x of an 8- or 32-bit row. */
static void put_index(const struct first_frame* frame, const ColorMapObject* colours, unsigned char* row, int x,
                      int index, int bit_count)
{
    if (bit_count == 8) {
        row[x] = (unsigned char)index;
        return;
    }
    unsigned char* pixel = row + 4 * x;
    if (index < colours->ColorCount) {
        pixel[0] = colours->Colors[index].Blue;
        pixel[1] = colours->Colors[index].Green;
        pixel[2] = colours->Colors[index].Red;
    }
    pixel[3] = index == frame->transparent ? 0 : 255;
}

/* Reads the frame's lines, asking progress (when given) after each whether
 * to go on. */
static int read_frame(struct first_frame* frame, struct spi_bitmap* bitmap, kelvane_spi_progress progress, long data)
{
    const GifImageDesc* desc = &frame->gif->Image;
    const ColorMapObject* colours = desc->ColorMap ? desc->ColorMap : frame->gif->SColorMap;
    const int with_alpha = frame->transparent != NO_TRANSPARENT_COLOR;
    int result = spi_bitmap_create(bitmap, frame->canvas_width, frame->canvas_height, with_alpha ? 32 : 8);
    if (result != KELVANE_SPI_OK)
        return result;
    if (!with_alpha)
        for (int i = 0; i < colours->ColorCount; ++i)
            spi_bitmap_set_colour(bitmap, i, colours->Colors[i].Red, colours->Colors[i].Green, colours->Colors[i].Blue);
    /* The canvas outside the frame: the background colour, or clear. */
    const int background = with_alpha ? frame->transparent : frame->gif->SBackGroundColor;
    unsigned char* top = spi_bitmap_row(bitmap, 0);
    for (int x = 0; x < bitmap->width; ++x)
        put_index(frame, colours, top, x, background, bitmap->bit_count);
    for (int y = 1; y < bitmap->height; ++y)
        memcpy(spi_bitmap_row(bitmap, y), top, bitmap->stride);
    GifPixelType* line = malloc((size_t)desc->Width);
    if (!line)
        return KELVANE_SPI_NO_MEMORY;
    /* Interlaced frames store every 8th row from 0, every 8th from 4,
     * every 4th from 2, then every 2nd from 1. */
    static const int first_rows[] = {0, 4, 2, 1};
    static const int steps[] = {8, 8, 4, 2};
    const int passes = desc->Interlace ? 4 : 1;
    for (int pass = 0; pass < passes && result == KELVANE_SPI_OK; ++pass) {
        const int step = desc->Interlace ? steps[pass] : 1;
        for (int row = desc->Interlace ? first_rows[pass] : 0; row < desc->Height; row += step) {
            if (DGifGetLine(frame->gif, line, desc->Width) != GIF_OK) {
                result = KELVANE_SPI_BROKEN_DATA;
                break;
            }
            if (progress && progress(row, desc->Height, data) != 0) {
                result = KELVANE_SPI_STOPPED;
                break;
            }
            unsigned char* out = spi_bitmap_row(bitmap, desc->Top + row);
            for (int x = 0; x < desc->Width; ++x)
                put_index(frame, colours, out, desc->Left + x, line[x], bitmap->bit_count);
        }
    }
    free(line);
    return result;
}

/* The frame the host asks for, or the number of frames. */
static int read_picture(const char* path, long offset, struct kelvane_spi_picture* picture,
                        kelvane_spi_progress progress, long data)
{
    struct first_frame frame;
    if (spi_picture_counts_frames_only(picture)) {
        uint32_t count = 0;
        int result = open_frame(path, offset, 0, &frame, &count);
        if (result == KELVANE_SPI_OK)
            spi_picture_set_frame_count(picture, count);
        close_gif(&frame);
        return result;
    }
    struct spi_bitmap out;
    memset(&out, 0, sizeof out);
    int result = open_frame(path, offset, spi_picture_frame(picture), &frame, NULL);
    if (result == KELVANE_SPI_OK)
        result = read_frame(&frame, &out, progress, data);
    if (result == KELVANE_SPI_OK)
        spi_bitmap_hand_over_picture(&out, picture);
    else
        spi_bitmap_discard(&out);
    close_gif(&frame);
    return result;
}

KELVANE_SPI_EXPORT int GetPicture(const char* path, long offset, unsigned int flag, kelvane_spi_handle* bitmap_info,
                                  kelvane_spi_handle* bitmap, kelvane_spi_progress progress, long data)
{
    (void)flag;
    /* A record without room for the colour or the frames: frame 0. */
    struct kelvane_spi_picture picture;
    memset(&picture, 0, sizeof picture);
    picture.size = offsetof(struct kelvane_spi_picture, colour);
    int result = read_picture(path, offset, &picture, progress, data);
    *bitmap_info = picture.bitmap_info;
    *bitmap = picture.bitmap;
    return result;
}

KELVANE_SPI_EXPORT int GetPictureEx(const char* path, long offset, struct kelvane_spi_picture* picture,
                                    kelvane_spi_progress progress, long data)
{
    return read_picture(path, offset, picture, progress, data);
}
