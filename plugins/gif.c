/*
 * gif.spi - GIF pictures through giflib: the first frame on its canvas, or,
 * asked for, a later frame as a viewer shows it, drawn over the frames
 * before it as their disposal leaves the canvas.
 * Without a transparent colour the first frame keeps its palette (8 bits)
 * and later frames are 24-bit; with one the frames are handed over with
 * alpha, the transparent colour and the canvas outside the frame clear.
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

/* The file being read and the frame at hand: its description (in gif),
 * colours and the transparent colour and disposal of its control block. */
struct gif_reader {
    struct memory_file file;
    GifFileType* gif;
    const ColorMapObject* colours;
    int transparent; /* the transparent colour's index, or -1 */
    int disposal; /* DISPOSE_, or DISPOSAL_UNSPECIFIED */
};

static void close_gif(struct gif_reader* reader)
{
    if (reader->gif)
        DGifCloseFile(reader->gif, NULL);
    free(reader->file.bytes);
}

static int open_gif(const char* path, long offset, struct gif_reader* reader)
{
    memset(reader, 0, sizeof *reader);
    int result = spi_read_file(path, offset, &reader->file.bytes, &reader->file.size);
    if (result != KELVANE_SPI_OK)
        return result;
    reader->gif = DGifOpen(&reader->file, read_memory, NULL);
    return reader->gif ? KELVANE_SPI_OK : KELVANE_SPI_BROKEN_DATA;
}

/* Reads on to the next frame's description, past the extensions before it;
 * its pixels are next. KELVANE_SPI_BROKEN_DATA when the file ends first. */
static int next_frame(struct gif_reader* reader)
{
    reader->transparent = NO_TRANSPARENT_COLOR; /* a control block is for the next frame only */
    reader->disposal = DISPOSAL_UNSPECIFIED;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(reader->gif, &record) != GIF_OK || record == TERMINATE_RECORD_TYPE)
            return KELVANE_SPI_BROKEN_DATA;
        if (record == IMAGE_DESC_RECORD_TYPE)
            break;
        if (record != EXTENSION_RECORD_TYPE)
            continue;
        int code = 0;
        GifByteType* block = NULL;
        if (DGifGetExtension(reader->gif, &code, &block) != GIF_OK)
            return KELVANE_SPI_BROKEN_DATA;
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
            GraphicsControlBlock control;
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
                reader->transparent = control.TransparentColor;
                reader->disposal = control.DisposalMode;
            }
        }
        while (block)
            if (DGifGetExtensionNext(reader->gif, &block) != GIF_OK)
                return KELVANE_SPI_BROKEN_DATA;
    }
    if (DGifGetImageDesc(reader->gif) != GIF_OK)
        return KELVANE_SPI_BROKEN_DATA;
    const GifImageDesc* desc = &reader->gif->Image;
    if (desc->Width < 1 || desc->Height < 1 || desc->Left < 0 || desc->Top < 0)
        return KELVANE_SPI_BROKEN_DATA;
    const ColorMapObject* colours = desc->ColorMap ? desc->ColorMap : reader->gif->SColorMap;
    if (!colours || colours->ColorCount < 1 || colours->ColorCount > 256 || !colours->Colors)
        return KELVANE_SPI_BROKEN_DATA;
    reader->colours = colours;
    if (reader->transparent >= colours->ColorCount)
        reader->transparent = NO_TRANSPARENT_COLOR;
    return KELVANE_SPI_OK;
}

/* Skips the pixels of a frame not shown. */
static int skip_pixels(GifFileType* gif)
{
    int code_size = 0;
    GifByteType* block = NULL;
    if (DGifGetCode(gif, &code_size, &block) != GIF_OK)
        return KELVANE_SPI_BROKEN_DATA;
    while (block)
        if (DGifGetCodeNext(gif, &block) != GIF_OK)
            return KELVANE_SPI_BROKEN_DATA;
    return KELVANE_SPI_OK;
}

/* The frames the file holds whole (at least one): a damaged end keeps the
 * frames before it. */
static int count_frames(struct gif_reader* reader, uint32_t* count)
{
    uint32_t seen = 0;
    while (seen < UINT32_MAX && next_frame(reader) == KELVANE_SPI_OK && skip_pixels(reader->gif) == KELVANE_SPI_OK)
        ++seen;
    *count = seen;
    return seen > 0 ? KELVANE_SPI_OK : KELVANE_SPI_BROKEN_DATA;
}

/* The canvas: the logical screen, widened by a first frame reaching past
 * it, as viewers show it; later frames are cut to it. */
struct canvas {
    int width;
    int height;
    int with_alpha; /* the first frame has a transparent colour */
};

static struct canvas canvas_of(const struct gif_reader* first)
{
    const GifImageDesc* desc = &first->gif->Image;
    struct canvas canvas = {first->gif->SWidth, first->gif->SHeight, first->transparent != NO_TRANSPARENT_COLOR};
    if (desc->Left + desc->Width > canvas.width)
        canvas.width = desc->Left + desc->Width;
    if (desc->Top + desc->Height > canvas.height)
        canvas.height = desc->Top + desc->Height;
    return canvas;
}

/* Opens the file at its first frame's description. */
static int open_first_frame(const char* path, long offset, struct gif_reader* reader, struct canvas* canvas)
{
    int result = open_gif(path, offset, reader);
    if (result == KELVANE_SPI_OK)
        result = next_frame(reader);
    if (result == KELVANE_SPI_OK)
        *canvas = canvas_of(reader);
    return result;
}

KELVANE_SPI_EXPORT int GetPictureInfo(const char* path, long offset, unsigned int flag,
                                      struct kelvane_spi_picture_info* info)
{
    (void)flag;
    struct gif_reader reader;
    struct canvas canvas;
    int result = open_first_frame(path, offset, &reader, &canvas);
    if (result == KELVANE_SPI_OK) {
        info->left = 0;
        info->top = 0;
        info->width = canvas.width;
        info->height = canvas.height;
        info->colour_depth = canvas.with_alpha ? 32 : 8;
        info->info_text = NULL;
    }
    close_gif(&reader);
    return result;
}

/* The part of the canvas a frame covers. */
struct area {
    int left;
    int top;
    int right; /* past the last column */
    int bottom;
};

static struct area area_of(const GifImageDesc* desc, int canvas_width, int canvas_height)
{
    struct area area = {desc->Left, desc->Top, desc->Left + desc->Width, desc->Top + desc->Height};
    if (area.right > canvas_width)
        area.right = canvas_width;
    if (area.bottom > canvas_height)
        area.bottom = canvas_height;
    if (area.left > area.right)
        area.left = area.right;
    if (area.top > area.bottom)
        area.top = area.bottom;
    return area;
}

static size_t area_bytes(struct area area)
{
    return 4 * (size_t)(area.right - area.left) * (size_t)(area.bottom - area.top);
}

/* Reads on from the first frame's description to frame `number`'s, the
 * frames before it skipped: the most bytes of the canvas kept for a frame
 * restored to what was before it, and the widest frame. */
static int skip_to_frame(struct gif_reader* reader, uint32_t number, const struct canvas* canvas, uint64_t* kept,
                         int* widest)
{
    for (uint32_t shown = 0; shown < number; ++shown) {
        if (reader->disposal == DISPOSE_PREVIOUS) {
            const size_t bytes = area_bytes(area_of(&reader->gif->Image, canvas->width, canvas->height));
            *kept = bytes > *kept ? bytes : *kept;
        }
        int result = skip_pixels(reader->gif);
        if (result == KELVANE_SPI_OK)
            result = next_frame(reader);
        if (result != KELVANE_SPI_OK)
            return result;
        if (reader->gif->Image.Width > *widest)
            *widest = reader->gif->Image.Width;
    }
    return KELVANE_SPI_OK;
}

/* The file in memory, the canvas (at 32 bits for a later frame, drawn over
 * the ones before it) and giflib's decoder (its code tables, under 32 KB),
 * from the screen's and the first frame's declared sizes. */
static uint64_t canvas_bytes(const struct gif_reader* reader, const struct canvas* canvas, uint32_t number)
{
    const int bit_count = number > 0 || canvas->with_alpha ? 32 : 8;
    return spi_bytes_plus(spi_bitmap_bytes(canvas->width, canvas->height, bit_count), reader->file.size + (32u << 10));
}

/* The canvas, one line of a frame, and for a later frame the part of the
 * canvas kept for a frame restored to what was before it. */
KELVANE_SPI_EXPORT int GetPictureCost(const char* path, long offset, struct kelvane_spi_cost* cost)
{
    const uint32_t number = KELVANE_SPI_COST_HAS(cost, frame) ? cost->frame : 0;
    struct gif_reader reader;
    struct canvas canvas;
    uint64_t kept = 0;
    int widest = 0;
    int result = open_first_frame(path, offset, &reader, &canvas);
    if (result == KELVANE_SPI_OK) {
        widest = reader.gif->Image.Width;
        result = skip_to_frame(&reader, number, &canvas, &kept, &widest);
    }
    if (result == KELVANE_SPI_OK)
        spi_cost_set(cost, canvas.width, canvas.height, canvas.with_alpha ? 4 : 1, 8, 1,
                     spi_bytes_plus(canvas_bytes(&reader, &canvas, number), kept + (uint64_t)widest));
    close_gif(&reader);
    return result;
}

/* Takes one decoded line of the frame, row y of it. */
typedef void (*line_sink)(void* context, const struct gif_reader* reader, int y, const GifPixelType* line);

/* Decodes the frame's lines into sink, asking progress (when given) after
 * each whether to go on. */
static int decode_frame(const struct gif_reader* reader, line_sink sink, void* context, kelvane_spi_progress progress,
                        long data)
{
    const GifImageDesc* desc = &reader->gif->Image;
    GifPixelType* line = malloc((size_t)desc->Width);
    if (!line)
        return KELVANE_SPI_NO_MEMORY;
    /* Interlaced frames store every 8th row from 0, every 8th from 4,
     * every 4th from 2, then every 2nd from 1. */
    static const int first_rows[] = {0, 4, 2, 1};
    static const int steps[] = {8, 8, 4, 2};
    const int passes = desc->Interlace ? 4 : 1;
    int result = KELVANE_SPI_OK;
    for (int pass = 0; pass < passes && result == KELVANE_SPI_OK; ++pass) {
        const int step = desc->Interlace ? steps[pass] : 1;
        for (int row = desc->Interlace ? first_rows[pass] : 0; row < desc->Height; row += step) {
            if (DGifGetLine(reader->gif, line, desc->Width) != GIF_OK) {
                result = KELVANE_SPI_BROKEN_DATA;
                break;
            }
            if (progress && progress(row, desc->Height, data) != 0) {
                result = KELVANE_SPI_STOPPED;
                break;
            }
            sink(context, reader, row, line);
        }
    }
    free(line);
    return result;
}

/* Puts colour index into pixel x of an 8- or 32-bit row. */
static void put_index(const struct gif_reader* reader, unsigned char* row, int x, int index, int bit_count)
{
    if (bit_count == 8) {
        row[x] = (unsigned char)index;
        return;
    }
    unsigned char* pixel = row + 4 * x;
    if (index < reader->colours->ColorCount) {
        pixel[0] = reader->colours->Colors[index].Blue;
        pixel[1] = reader->colours->Colors[index].Green;
        pixel[2] = reader->colours->Colors[index].Red;
    }
    pixel[3] = index == reader->transparent ? 0 : 255;
}

/* The canvas outside the first frame: the background colour, or clear. */
static void fill_background(const struct gif_reader* first, struct spi_bitmap* bitmap)
{
    const int background =
        first->transparent != NO_TRANSPARENT_COLOR ? first->transparent : first->gif->SBackGroundColor;
    unsigned char* top = spi_bitmap_row(bitmap, 0);
    for (int x = 0; x < bitmap->width; ++x)
        put_index(first, top, x, background, bitmap->bit_count);
    for (int y = 1; y < bitmap->height; ++y)
        memcpy(spi_bitmap_row(bitmap, y), top, bitmap->stride);
}

static void put_first_line(void* context, const struct gif_reader* reader, int y, const GifPixelType* line)
{
    struct spi_bitmap* bitmap = context;
    const GifImageDesc* desc = &reader->gif->Image;
    unsigned char* out = spi_bitmap_row(bitmap, desc->Top + y);
    for (int x = 0; x < desc->Width; ++x)
        put_index(reader, out, desc->Left + x, line[x], bitmap->bit_count);
}

/* The first frame on its canvas: 8 bits with its palette, or 32 with alpha. */
static int read_first_frame(const struct gif_reader* reader, const struct canvas* canvas, struct spi_bitmap* bitmap,
                            kelvane_spi_progress progress, long data)
{
    int result = spi_bitmap_create(bitmap, canvas->width, canvas->height, canvas->with_alpha ? 32 : 8);
    if (result != KELVANE_SPI_OK)
        return result;
    if (!canvas->with_alpha)
        for (int i = 0; i < reader->colours->ColorCount; ++i)
            spi_bitmap_set_colour(bitmap, i, reader->colours->Colors[i].Red, reader->colours->Colors[i].Green,
                                  reader->colours->Colors[i].Blue);
    fill_background(reader, bitmap);
    return decode_frame(reader, put_first_line, bitmap, progress, data);
}

/* Draws the frame's pixels but its transparent ones over a 32-bit canvas. */
static void draw_line(void* context, const struct gif_reader* reader, int y, const GifPixelType* line)
{
    struct spi_bitmap* canvas = context;
    const struct area area = area_of(&reader->gif->Image, canvas->width, canvas->height);
    if (area.top + y >= area.bottom)
        return;
    unsigned char* out = spi_bitmap_row(canvas, area.top + y);
    for (int x = area.left; x < area.right; ++x)
        if (line[x - area.left] != reader->transparent)
            put_index(reader, out, x, line[x - area.left], 32);
}

/* Copies an area of a 32-bit canvas to or from saved, its rows packed. */
static void copy_area(struct spi_bitmap* canvas, struct area area, unsigned char* saved, int to_saved)
{
    const size_t bytes = 4 * (size_t)(area.right - area.left);
    for (int y = area.top; y < area.bottom; ++y, saved += bytes) {
        unsigned char* at = spi_bitmap_row(canvas, y) + 4 * (size_t)area.left;
        if (to_saved)
            memcpy(saved, at, bytes);
        else
            memcpy(at, saved, bytes);
    }
}

/* From the first frame's description, where reader is: draws each frame
 * over the canvas and leaves the canvas as its disposal says (the
 * background, or as it was before the frame) for the next, up to frame
 * `number`, which is drawn last. */
static int draw_frames_to(struct gif_reader* reader, uint32_t number, struct spi_bitmap* canvas,
                          const unsigned char* background, kelvane_spi_progress progress, long data)
{
    int result = KELVANE_SPI_OK;
    unsigned char* saved = NULL;
    for (uint32_t shown = 0; shown <= number && result == KELVANE_SPI_OK; ++shown) {
        if (shown > 0 && (result = next_frame(reader)) != KELVANE_SPI_OK)
            break;
        const struct area area = area_of(&reader->gif->Image, canvas->width, canvas->height);
        const int disposal = shown < number ? reader->disposal : DISPOSE_DO_NOT;
        if (disposal == DISPOSE_PREVIOUS) {
            saved = malloc(area_bytes(area) + 1);
            if (!saved)
                return KELVANE_SPI_NO_MEMORY;
            copy_area(canvas, area, saved, 1);
        }
        result = decode_frame(reader, draw_line, canvas, progress, data);
        if (disposal == DISPOSE_PREVIOUS) {
            copy_area(canvas, area, saved, 0);
            free(saved);
            saved = NULL;
        } else if (disposal == DISPOSE_BACKGROUND)
            for (int y = area.top; y < area.bottom; ++y)
                for (int x = area.left; x < area.right; ++x)
                    memcpy(spi_bitmap_row(canvas, y) + 4 * (size_t)x, background, 4);
    }
    return result;
}

/* Makes a 32-bit bitmap 24-bit, its rows packed in place. */
static void drop_alpha(struct spi_bitmap* bitmap)
{
    const size_t stride = ((size_t)bitmap->width * 3 + 3) & ~(size_t)3;
    for (int32_t row = 0; row < bitmap->height; ++row) {
        const unsigned char* in = bitmap->bits + (size_t)row * bitmap->stride;
        unsigned char* out = bitmap->bits + (size_t)row * stride;
        for (int32_t x = 0; x < bitmap->width; ++x)
            memmove(out + 3 * (size_t)x, in + 4 * (size_t)x, 3);
    }
    spi_bitmap_narrow_to_24(bitmap);
}

/* Frame `number` (after the first) as shown: 24 bits, or 32 with alpha. */
static int read_later_frame(struct gif_reader* reader, const struct canvas* canvas, uint32_t number,
                            struct spi_bitmap* bitmap, kelvane_spi_progress progress, long data)
{
    int result = spi_bitmap_create(bitmap, canvas->width, canvas->height, 32);
    if (result != KELVANE_SPI_OK)
        return result;
    fill_background(reader, bitmap);
    unsigned char background[4];
    memcpy(background, spi_bitmap_row(bitmap, 0), 4);
    result = draw_frames_to(reader, number, bitmap, background, progress, data);
    if (result == KELVANE_SPI_OK && !canvas->with_alpha)
        drop_alpha(bitmap);
    return result;
}

/* The frame the host asks for, or the number of frames. */
static int read_picture(const char* path, long offset, struct kelvane_spi_picture* picture,
                        kelvane_spi_progress progress, long data)
{
    struct gif_reader reader;
    if (spi_picture_counts_frames_only(picture)) {
        uint32_t count = 0;
        int result = open_gif(path, offset, &reader);
        if (result == KELVANE_SPI_OK)
            result = count_frames(&reader, &count);
        if (result == KELVANE_SPI_OK)
            spi_picture_set_frame_count(picture, count);
        close_gif(&reader);
        return result;
    }
    struct spi_bitmap out;
    memset(&out, 0, sizeof out);
    struct canvas canvas;
    const uint32_t number = spi_picture_frame(picture);
    int result = open_first_frame(path, offset, &reader, &canvas);
    /* The canvas, made here, is the most of what the frame's cost told;
     * giflib decodes a line at a time. */
    if (result == KELVANE_SPI_OK &&
        !spi_picture_memory_allows(
            picture, spi_bytes_plus(canvas_bytes(&reader, &canvas, number), (uint64_t)reader.gif->Image.Width)))
        result = KELVANE_SPI_NO_MEMORY;
    if (result == KELVANE_SPI_OK)
        result = number == 0 ? read_first_frame(&reader, &canvas, &out, progress, data)
                             : read_later_frame(&reader, &canvas, number, &out, progress, data);
    if (result == KELVANE_SPI_OK)
        spi_bitmap_hand_over_picture(&out, picture);
    else
        spi_bitmap_discard(&out);
    close_gif(&reader);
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
