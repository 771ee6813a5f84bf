/*
 * pnm.spi - the netpbm formats, read by the program itself: PBM, PGM and
 * PPM, plain (P1, P2, P3) and raw (P4, P5, P6), and PAM (P7) of the tuple
 * types BLACKANDWHITE, GRAYSCALE and RGB, each also with _ALPHA. Samples of
 * any maxval up to 65535 (two bytes, high byte first, from 256 on) are
 * scaled to 8 bits to the nearest (spi_sample_to_8). Gray pictures are
 * handed over as 8 bits with a gray palette, colour as 24 bits, and those
 * with alpha as 32 bits. Only the first picture of a file is read.
 */
#include "spi_bitmap.h"

#include <stdlib.h>
#include <string.h>

static const char* const info_texts[] = {"00IN", "Kelvane PNM reader 1.0", "*.pbm;*.pgm;*.ppm;*.pnm;*.pam",
                                         "PBM/PGM/PPM/PAM"};

KELVANE_SPI_EXPORT int GetPluginInfo(int info_number, char* buffer, int buffer_length)
{
    return spi_plugin_info(info_texts, (int)(sizeof info_texts / sizeof info_texts[0]), info_number, buffer,
                           buffer_length);
}

static int is_space(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

static int is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

/* The header's text from the given place to the end of the bytes. */
struct text {
    const unsigned char* at;
    const unsigned char* end;
};

/* Steps over white space and comments (from "#" to the end of the line). */
static void skip_space(struct text* text)
{
    while (text->at < text->end) {
        if (*text->at == '#') {
            while (text->at < text->end && *text->at != '\n')
                ++text->at;
        } else if (is_space(*text->at)) {
            ++text->at;
        } else {
            return;
        }
    }
}

/* Numbers above this are too large for any picture; a longer run of digits
 * keeps it, so that it is refused as too large. */
#define NUMBER_CEILING ((uint64_t)1 << 32)

/* A decimal number after white space and comments; 0 when there is none. */
static int read_number(struct text* text, uint64_t* value)
{
    skip_space(text);
    if (text->at >= text->end || !is_digit(*text->at))
        return 0;
    *value = 0;
    for (; text->at < text->end && is_digit(*text->at); ++text->at) {
        *value = *value * 10 + (uint64_t)(*text->at - '0');
        if (*value > NUMBER_CEILING)
            *value = NUMBER_CEILING;
    }
    return 1;
}

/* "P" and a digit 1 to 7 followed by white space; then, past comments that
 * fit in the head, the width (a digit) or, for PAM, a header line. */
KELVANE_SPI_EXPORT int IsSupported(const char* path, const unsigned char* head)
{
    (void)path;
    if (head[0] != 'P' || head[1] < '1' || head[1] > '7' || !is_space(head[2]))
        return 0;
    struct text text = {head + 2, head + KELVANE_SPI_HEAD_BYTES};
    skip_space(&text);
    if (text.at == text.end)
        return 1;
    return head[1] == '7' ? *text.at >= 'A' && *text.at <= 'Z' : is_digit(*text.at);
}

/* What the header says. */
struct picture {
    int magic; /* the digit after "P" */
    uint64_t width;
    uint64_t height;
    uint64_t depth; /* samples per pixel in the file */
    uint64_t maxval;
    int colours; /* 1: gray, 3: red, green, blue, as the first samples */
    int alpha; /* whether the sample after the colours is alpha */
    const unsigned char* raster;
};

static int plain(const struct picture* picture) { return picture->magic <= 3; }

/* Bits of PBM, where 1 is black. */
static int bilevel(const struct picture* picture) { return picture->magic == 1 || picture->magic == 4; }

/* PBM, PGM and PPM: width, height and, but for PBM, maxval, then one
 * white space character before raw samples. */
static int read_pnm_header(struct text* text, struct picture* picture)
{
    if (!read_number(text, &picture->width) || !read_number(text, &picture->height))
        return KELVANE_SPI_BROKEN_DATA;
    picture->maxval = 1;
    if (!bilevel(picture) && !read_number(text, &picture->maxval))
        return KELVANE_SPI_BROKEN_DATA;
    picture->colours = picture->magic == 3 || picture->magic == 6 ? 3 : 1;
    picture->depth = (uint64_t)picture->colours;
    if (text->at >= text->end || !is_space(*text->at))
        return KELVANE_SPI_BROKEN_DATA;
    picture->raster = text->at + 1;
    return KELVANE_SPI_OK;
}

/* The rest of a PAM header line from here, without white space around it;
 * the text then at the line's end. */
static struct text rest_of_line(struct text* text)
{
    while (text->at < text->end && *text->at != '\n' && is_space(*text->at))
        ++text->at;
    struct text rest = {text->at, text->at};
    while (text->at < text->end && *text->at != '\n')
        ++text->at;
    rest.end = text->at;
    while (rest.end > rest.at && is_space(rest.end[-1]))
        --rest.end;
    return rest;
}

static int line_is(const struct text* word, const char* expected)
{
    const size_t length = strlen(expected);
    return (size_t)(word->end - word->at) == length && memcmp(word->at, expected, length) == 0;
}

/* The tuple types read: the colours and whether alpha follows them. */
static const struct {
    const char* name;
    int colours;
    int alpha;
} tuple_types[] = {
    {"BLACKANDWHITE", 1, 0},       {"GRAYSCALE", 1, 0},       {"RGB", 3, 0},
    {"BLACKANDWHITE_ALPHA", 1, 1}, {"GRAYSCALE_ALPHA", 1, 1}, {"RGB_ALPHA", 3, 1},
};

/* PAM: lines of a word and its value up to ENDHDR. A picture without a
 * tuple type is taken by its depth: 1 gray, 2 gray and alpha, 3 RGB, 4 RGB
 * and alpha. */
static int read_pam_header(struct text* text, struct picture* picture)
{
    struct text tuple_type = {NULL, NULL};
    int seen = 0; /* bits of WIDTH, HEIGHT, DEPTH, MAXVAL */
    for (;;) {
        skip_space(text);
        struct text word = {text->at, text->at};
        while (text->at < text->end && !is_space(*text->at))
            ++text->at;
        word.end = text->at;
        if (word.at == word.end)
            return KELVANE_SPI_BROKEN_DATA; /* the header is cut short */
        struct text value = rest_of_line(text);
        if (line_is(&word, "ENDHDR")) {
            if (text->at >= text->end)
                return KELVANE_SPI_BROKEN_DATA;
            picture->raster = text->at + 1;
            break;
        }
        static const char* const numbers[] = {"WIDTH", "HEIGHT", "DEPTH", "MAXVAL"};
        uint64_t* const fields[] = {&picture->width, &picture->height, &picture->depth, &picture->maxval};
        for (int i = 0; i < 4; ++i) {
            if (!line_is(&word, numbers[i]))
                continue;
            if (!read_number(&value, fields[i]) || value.at != value.end)
                return KELVANE_SPI_BROKEN_DATA;
            seen |= 1 << i;
        }
        /* Several TUPLTYPE lines are one type of several words: none here. */
        if (line_is(&word, "TUPLTYPE"))
            tuple_type = tuple_type.at ? (struct text){NULL, NULL} : value;
    }
    if (seen != 15)
        return KELVANE_SPI_BROKEN_DATA;
    if (!tuple_type.at) {
        if (picture->depth < 1 || picture->depth > 4)
            return KELVANE_SPI_UNKNOWN_FORMAT;
        picture->colours = picture->depth >= 3 ? 3 : 1;
        picture->alpha = picture->depth == 2 || picture->depth == 4;
        return KELVANE_SPI_OK;
    }
    for (size_t i = 0; i < sizeof tuple_types / sizeof tuple_types[0]; ++i) {
        if (!line_is(&tuple_type, tuple_types[i].name))
            continue;
        picture->colours = tuple_types[i].colours;
        picture->alpha = tuple_types[i].alpha;
        /* More samples than the type needs are left unread. */
        return picture->depth < (uint64_t)(picture->colours + picture->alpha) ? KELVANE_SPI_BROKEN_DATA
                                                                              : KELVANE_SPI_OK;
    }
    return KELVANE_SPI_UNKNOWN_FORMAT;
}

static int bit_count_of(const struct picture* picture) { return picture->alpha ? 32 : picture->colours == 3 ? 24 : 8; }

/* Reads and checks the header: the picture fits the host's limits and the
 * file holds at least as many bytes as its samples need. */
static int read_header(const unsigned char* bytes, size_t size, struct picture* picture)
{
    memset(picture, 0, sizeof *picture);
    if (size < 3 || bytes[0] != 'P' || bytes[1] < '1' || bytes[1] > '7' || !is_space(bytes[2]))
        return KELVANE_SPI_UNKNOWN_FORMAT;
    picture->magic = bytes[1] - '0';
    struct text text = {bytes + 2, bytes + size};
    int result = picture->magic == 7 ? read_pam_header(&text, picture) : read_pnm_header(&text, picture);
    if (result != KELVANE_SPI_OK)
        return result;
    if (picture->maxval < 1 || picture->maxval > 65535)
        return KELVANE_SPI_BROKEN_DATA;
    if (picture->width < 1 || picture->height < 1)
        return KELVANE_SPI_BROKEN_DATA;
    if (!spi_bitmap_fits((int64_t)picture->width, (int64_t)picture->height, bit_count_of(picture)) ||
        picture->depth > 65535)
        return KELVANE_SPI_NO_MEMORY;
    /* Raw rows have a fixed size; a plain sample takes a character and all
     * but the last of PGM and PPM a separator too. */
    const uint64_t left = (uint64_t)(bytes + size - picture->raster);
    uint64_t row_bytes = picture->width * picture->depth;
    if (picture->magic == 4)
        row_bytes = (picture->width + 7) / 8;
    else if (picture->magic == 2 || picture->magic == 3 || picture->maxval > 255)
        row_bytes *= 2;
    if (row_bytes > (left + (plain(picture) && !bilevel(picture))) / picture->height)
        return KELVANE_SPI_BROKEN_DATA;
    return KELVANE_SPI_OK;
}

/* The samples of the raster, read one after another. */
struct samples {
    const struct picture* picture;
    struct text text;
    uint64_t in_row; /* samples of the row read so far (for PBM's padding) */
};

/* The next sample; 0 when the raster ends before it or the value is above
 * maxval. */
static int next_sample(struct samples* samples, uint32_t* value)
{
    const struct picture* picture = samples->picture;
    struct text* text = &samples->text;
    if (picture->magic == 1) {
        skip_space(text);
        if (text->at >= text->end || (*text->at != '0' && *text->at != '1'))
            return 0;
        *value = *text->at++ == '1';
    } else if (plain(picture)) {
        uint64_t number;
        if (!read_number(text, &number) || number > picture->maxval)
            return 0;
        *value = (uint32_t)number;
    } else if (picture->magic == 4) {
        const uint64_t bit = samples->in_row % 8;
        if (text->at >= text->end)
            return 0;
        *value = *text->at >> (7 - bit) & 1;
        if (bit == 7 || samples->in_row + 1 == picture->width)
            ++text->at;
    } else {
        const int wide = picture->maxval > 255;
        if (text->end - text->at < 1 + wide)
            return 0;
        *value = wide ? (uint32_t)text->at[0] << 8 | text->at[1] : text->at[0];
        text->at += 1 + wide;
        if (*value > picture->maxval)
            return 0;
    }
    ++samples->in_row;
    return 1;
}

/* Reads every row into the bitmap, through a table of the 8-bit value of
 * each sample value. */
static int read_raster(const struct picture* picture, const unsigned char* end, struct spi_bitmap* bitmap)
{
    const uint32_t maxval = (uint32_t)picture->maxval;
    uint8_t* scaled = malloc((size_t)maxval + 1);
    const int out_channels = picture->colours + picture->alpha;
    uint8_t* row = malloc((size_t)picture->width * (size_t)out_channels);
    int result = scaled && row ? KELVANE_SPI_OK : KELVANE_SPI_NO_MEMORY;
    for (uint32_t value = 0; scaled && value <= maxval; ++value)
        scaled[value] = bilevel(picture) ? (uint8_t)(value ? 0 : 255) : spi_sample_to_8(value, maxval);
    struct samples samples = {picture, {picture->raster, end}, 0};
    for (int32_t y = 0; y < bitmap->height && result == KELVANE_SPI_OK; ++y) {
        samples.in_row = 0;
        uint8_t* out = bitmap->bit_count == 8 ? spi_bitmap_row(bitmap, y) : row;
        for (int32_t x = 0; x < bitmap->width && result == KELVANE_SPI_OK; ++x) {
            for (uint64_t s = 0; s < picture->depth; ++s) {
                uint32_t value;
                if (!next_sample(&samples, &value)) {
                    result = KELVANE_SPI_BROKEN_DATA;
                    break;
                }
                if (s < (uint64_t)out_channels)
                    *out++ = scaled[value];
            }
        }
        if (result == KELVANE_SPI_OK && bitmap->bit_count != 8)
            spi_bitmap_put_rgb_row(bitmap, y, row, out_channels);
    }
    free(row);
    free(scaled);
    return result;
}

static int read_picture(const char* path, long offset, struct picture* picture, unsigned char** bytes, size_t* size)
{
    int result = spi_read_file(path, offset, bytes, size);
    if (result == KELVANE_SPI_OK)
        result = read_header(*bytes, *size, picture);
    return result;
}

KELVANE_SPI_EXPORT int GetPictureInfo(const char* path, long offset, unsigned int flag,
                                      struct kelvane_spi_picture_info* info)
{
    (void)flag;
    unsigned char* bytes = NULL;
    size_t size;
    struct picture picture;
    int result = read_picture(path, offset, &picture, &bytes, &size);
    if (result == KELVANE_SPI_OK) {
        info->width = (int32_t)picture.width;
        info->height = (int32_t)picture.height;
        info->colour_depth = (int16_t)bit_count_of(&picture);
    }
    free(bytes);
    return result;
}

/* The file in memory and the bitmap; the rows are read in place. */
KELVANE_SPI_EXPORT int GetPictureCost(const char* path, long offset, struct kelvane_spi_cost* cost)
{
    unsigned char* bytes = NULL;
    size_t size;
    struct picture picture;
    int result = read_picture(path, offset, &picture, &bytes, &size);
    if (result == KELVANE_SPI_OK) {
        const int bit_count = bit_count_of(&picture);
        spi_cost_set(
            cost, (int64_t)picture.width, (int64_t)picture.height, (uint32_t)(bit_count / 8), 8, 1,
            spi_bytes_plus(size, spi_bitmap_bytes((int64_t)picture.width, (int64_t)picture.height, bit_count)));
    }
    free(bytes);
    return result;
}

KELVANE_SPI_EXPORT int GetPicture(const char* path, long offset, unsigned int flag, kelvane_spi_handle* bitmap_info,
                                  kelvane_spi_handle* bitmap, kelvane_spi_progress progress, long data)
{
    (void)flag;
    (void)progress;
    (void)data;
    unsigned char* bytes = NULL;
    size_t size;
    struct picture picture;
    struct spi_bitmap out;
    memset(&out, 0, sizeof out);
    int result = read_picture(path, offset, &picture, &bytes, &size);
    if (result == KELVANE_SPI_OK)
        result = spi_bitmap_create(&out, (int64_t)picture.width, (int64_t)picture.height, bit_count_of(&picture));
    if (result == KELVANE_SPI_OK) {
        if (out.bit_count == 8)
            spi_bitmap_set_gray_palette(&out);
        result = read_raster(&picture, bytes + size, &out);
    }
    result = spi_bitmap_finish(&out, result, bitmap_info, bitmap);
    free(bytes);
    return result;
}
