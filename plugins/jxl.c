/*
 * jxl-reader.so - JPEG XL pictures through libjxl, for jxl.spi
 * (jxl_spi.c): the first frame as it shows, with the orientation applied,
 * and the colour its samples are in: the coded colour encoding when it has
 * one that the host's code points name, else the ICC profile libjxl gives.
 * Deeper samples are handed over as 16 bits when the host takes them, else
 * in 8 bits. libjxl reads the file a piece at a time and writes the picture
 * straight into the bitmap, which a host that takes one block keeps as it
 * is when it is 8-bit colour without alpha.
 */
#include "spi_bitmap.h"
#include "spi_reader.h"

#include <jxl/decode.h>

#include <math.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The file is handed to libjxl a piece at a time, so that the whole of it
 * is never held beside the picture. */
#define INPUT_PIECE_BYTES ((size_t)64 << 10)

struct decoding {
    FILE* file;
    unsigned char* input; /* the bytes libjxl has not taken yet, then more */
    size_t input_size; /* bytes held in input */
    size_t input_capacity;
    size_t file_size; /* from the offset on */
    JxlDecoder* decoder;
    JxlBasicInfo info;
    int channels; /* of the samples in the file */
    int deep; /* 16-bit samples */
    struct spi_bitmap bitmap;
};

/* The next piece of the file, after what libjxl has not taken yet; the
 * input is closed with the file's last piece. A file that ends where
 * libjxl wants more is cut short. */
static int give_input(struct decoding* decoding)
{
    const size_t kept = JxlDecoderReleaseInput(decoding->decoder);
    const size_t taken = decoding->input_size - kept;
    if (decoding->file_size == 0)
        return KELVANE_SPI_BROKEN_DATA;
    memmove(decoding->input, decoding->input + taken, kept);
    if (kept == decoding->input_capacity) {
        /* libjxl wants more of one piece than the block holds. */
        unsigned char* larger = realloc(decoding->input, 2 * decoding->input_capacity);
        if (!larger)
            return KELVANE_SPI_NO_MEMORY;
        decoding->input = larger;
        decoding->input_capacity *= 2;
    }
    size_t wanted = decoding->input_capacity - kept;
    if (wanted > decoding->file_size)
        wanted = decoding->file_size;
    if (fread(decoding->input + kept, 1, wanted, decoding->file) != wanted)
        return KELVANE_SPI_READ_ERROR;
    decoding->file_size -= wanted;
    decoding->input_size = kept + wanted;
    if (JxlDecoderSetInput(decoding->decoder, decoding->input, decoding->input_size) != JXL_DEC_SUCCESS)
        return KELVANE_SPI_NOT_IMPLEMENTED;
    if (decoding->file_size == 0)
        JxlDecoderCloseInput(decoding->decoder);
    return KELVANE_SPI_OK;
}

/* Runs the decoder up to the event wanted, giving it the file as it asks;
 * any other stop is a failure. */
static int decode_until(struct decoding* decoding, JxlDecoderStatus wanted)
{
    for (;;) {
        JxlDecoderStatus status = JxlDecoderProcessInput(decoding->decoder);
        if (status == wanted)
            return KELVANE_SPI_OK;
        if (status == JXL_DEC_NEED_MORE_INPUT) {
            const int result = give_input(decoding);
            if (result != KELVANE_SPI_OK)
                return result;
            continue;
        }
        if (status == JXL_DEC_ERROR || status == JXL_DEC_SUCCESS || status == JXL_DEC_NEED_IMAGE_OUT_BUFFER)
            return KELVANE_SPI_BROKEN_DATA;
        /* Boxes, frames and other events on the way are passed over. */
    }
}

static int open_input(const char* path, long offset, struct decoding* decoding)
{
    decoding->file = fopen(path, "rb");
    if (!decoding->file)
        return KELVANE_SPI_READ_ERROR;
    long end = -1;
    if (offset >= 0 && fseek(decoding->file, 0, SEEK_END) == 0)
        end = ftell(decoding->file);
    if (end < offset || fseek(decoding->file, offset, SEEK_SET) != 0)
        return KELVANE_SPI_READ_ERROR;
    decoding->file_size = (size_t)(end - offset);
    decoding->input_capacity = INPUT_PIECE_BYTES;
    decoding->input = malloc(decoding->input_capacity);
    return decoding->input ? KELVANE_SPI_OK : KELVANE_SPI_NO_MEMORY;
}

static int start_decoding(const char* path, long offset, struct decoding* decoding, int events)
{
    memset(decoding, 0, sizeof *decoding);
    int result = open_input(path, offset, decoding);
    if (result != KELVANE_SPI_OK)
        return result;
    decoding->decoder = JxlDecoderCreate(NULL);
    if (!decoding->decoder)
        return KELVANE_SPI_NO_MEMORY;
    if (JxlDecoderSubscribeEvents(decoding->decoder, events) != JXL_DEC_SUCCESS ||
        JxlDecoderSetUnpremultiplyAlpha(decoding->decoder, JXL_TRUE) != JXL_DEC_SUCCESS)
        return KELVANE_SPI_NOT_IMPLEMENTED;
    result = give_input(decoding);
    if (result == KELVANE_SPI_OK)
        result = decode_until(decoding, JXL_DEC_BASIC_INFO);
    if (result == KELVANE_SPI_OK && JxlDecoderGetBasicInfo(decoding->decoder, &decoding->info) != JXL_DEC_SUCCESS)
        result = KELVANE_SPI_BROKEN_DATA;
    if (result == KELVANE_SPI_OK && (decoding->info.num_color_channels != 1 && decoding->info.num_color_channels != 3))
        result = KELVANE_SPI_UNKNOWN_FORMAT;
    decoding->channels = (int)decoding->info.num_color_channels + (decoding->info.alpha_bits > 0);
    return result;
}

/* The size as shown: the basic information gives it before the
 * orientation turns it. */
static uint32_t shown_width(const JxlBasicInfo* info)
{
    return info->orientation >= JXL_ORIENT_TRANSPOSE ? info->ysize : info->xsize;
}

static uint32_t shown_height(const JxlBasicInfo* info)
{
    return info->orientation >= JXL_ORIENT_TRANSPOSE ? info->xsize : info->ysize;
}

static void end_decoding(struct decoding* decoding)
{
    if (decoding->decoder)
        JxlDecoderDestroy(decoding->decoder);
    if (decoding->file)
        fclose(decoding->file);
    free(decoding->input);
    spi_bitmap_discard(&decoding->bitmap);
}

KELVANE_SPI_EXPORT int spi_reader_picture_info(const char* path, long offset, unsigned int flag,
                                               struct kelvane_spi_picture_info* info)
{
    (void)flag;
    struct decoding decoding;
    int result = start_decoding(path, offset, &decoding, JXL_DEC_BASIC_INFO);
    if (result == KELVANE_SPI_OK) {
        info->left = 0;
        info->top = 0;
        info->width = (int32_t)shown_width(&decoding.info);
        info->height = (int32_t)shown_height(&decoding.info);
        info->colour_depth = decoding.info.alpha_bits > 0 ? 32 : 24;
        info->info_text = NULL;
    }
    end_decoding(&decoding);
    return result;
}

/* A piece of the file; libjxl's own buffers while it writes the picture
 * into the bitmap, measured at about one byte for each sample of the
 * picture (37.5 MB for 12 megapixels of colour), counted as 4/3; the
 * bitmap, which the host keeps as its picture when it has no alpha and 8
 * bits. libjxl 0.7 takes an allocator for its decoder object alone (a few
 * kilobytes), not for its pictures, so this, from the basic information,
 * is what the host budgets and what the reading checks against the host's
 * limit. */
static uint64_t reading_bytes(const struct decoding* decoding)
{
    const JxlBasicInfo* info = &decoding->info;
    const uint64_t channels = (uint64_t)info->num_color_channels + info->num_extra_channels;
    const uint64_t library = spi_bytes_times(spi_bytes_times(info->xsize, info->ysize), 4 * channels) / 3;
    const int deep = info->bits_per_sample > 8;
    const uint64_t peak = spi_bytes_plus(decoding->input_capacity, library);
    return spi_bytes_plus(peak, spi_bitmap_bytes(shown_width(info), shown_height(info),
                                                 (info->alpha_bits > 0 ? 32 : 24) * (deep ? 2 : 1)));
}

KELVANE_SPI_EXPORT int spi_reader_picture_cost(const char* path, long offset, struct kelvane_spi_cost* cost)
{
    struct decoding decoding;
    int result = start_decoding(path, offset, &decoding, JXL_DEC_BASIC_INFO);
    if (result == KELVANE_SPI_OK) {
        const JxlBasicInfo* info = &decoding.info;
        spi_cost_set(cost, shown_width(info), shown_height(info), (uint32_t)decoding.channels, info->bits_per_sample, 1,
                     reading_bytes(&decoding));
        if (info->alpha_bits == 0 && info->bits_per_sample <= 8)
            spi_cost_set_one_block(cost);
    }
    end_decoding(&decoding);
    return result;
}

/* Rows that libjxl wrote top row first, red, green, blue (then alpha),
 * samples of sample_bytes, become the bitmap's bottom-up rows of blue,
 * green, red (then alpha), in place. Called with constants, so that each
 * layout gets a loop of its own. */
static inline void turn_over(struct spi_bitmap* bitmap, size_t channels, size_t sample_bytes)
{
    const size_t pixel = channels * sample_bytes;
    const size_t row_bytes = (size_t)bitmap->width * pixel;
    const size_t blue = 2 * sample_bytes;
    for (int32_t top = 0, bottom = bitmap->height - 1; top <= bottom; ++top, --bottom) {
        unsigned char* a = bitmap->bits + (size_t)top * bitmap->stride;
        unsigned char* b = bitmap->bits + (size_t)bottom * bitmap->stride;
        for (size_t x = 0; x < row_bytes; x += pixel) {
            unsigned char from_a[8];
            unsigned char from_b[8];
            memcpy(from_a, a + x, pixel);
            memcpy(from_b, b + x, pixel);
            for (size_t i = 0; i < pixel; i += sample_bytes) {
                /* Red and blue change places; green and alpha stay. */
                const size_t j = i == 0 ? blue : i == blue ? 0 : i;
                memcpy(a + x + j, from_b + i, sample_bytes);
                memcpy(b + x + j, from_a + i, sample_bytes);
            }
        }
    }
}

static void bottom_up_bgr(struct spi_bitmap* bitmap)
{
    switch (bitmap->bit_count) {
    case 24: turn_over(bitmap, 3, 1); break;
    case 32: turn_over(bitmap, 4, 1); break;
    case 48: turn_over(bitmap, 3, 2); break;
    default: turn_over(bitmap, 4, 2); break;
    }
}

/* The code points of a colour encoding, when they name it exactly. */
static int coded_primaries(const JxlColorEncoding* encoding)
{
    if (encoding->color_space == JXL_COLOR_SPACE_GRAY)
        return encoding->white_point == JXL_WHITE_POINT_D65 ? 1 : 0;
    if (encoding->color_space != JXL_COLOR_SPACE_RGB)
        return 0;
    if (encoding->primaries == JXL_PRIMARIES_P3)
        return encoding->white_point == JXL_WHITE_POINT_D65   ? 12
               : encoding->white_point == JXL_WHITE_POINT_DCI ? 11
                                                              : 0;
    if (encoding->white_point != JXL_WHITE_POINT_D65)
        return 0;
    return encoding->primaries == JXL_PRIMARIES_SRGB ? 1 : encoding->primaries == JXL_PRIMARIES_2100 ? 9 : 0;
}

static int coded_transfer(const JxlColorEncoding* encoding)
{
    switch (encoding->transfer_function) {
    case JXL_TRANSFER_FUNCTION_709:
    case JXL_TRANSFER_FUNCTION_LINEAR:
    case JXL_TRANSFER_FUNCTION_SRGB:
    case JXL_TRANSFER_FUNCTION_PQ:
    case JXL_TRANSFER_FUNCTION_DCI:
    case JXL_TRANSFER_FUNCTION_HLG: return (int)encoding->transfer_function;
    case JXL_TRANSFER_FUNCTION_GAMMA:
        /* The gamma given is the encoding's exponent. */
        if (fabs(encoding->gamma - 1 / 2.2) < 1e-4)
            return 4;
        if (fabs(encoding->gamma - 1 / 2.8) < 1e-4)
            return 5;
        return 0;
    default: return 0;
    }
}

/* The colour of the samples libjxl hands out. */
static int read_colour(struct decoding* decoding, struct kelvane_spi_picture* picture)
{
    JxlColorEncoding encoding;
    if (JxlDecoderGetColorAsEncodedProfile(decoding->decoder, NULL, JXL_COLOR_PROFILE_TARGET_DATA, &encoding) ==
        JXL_DEC_SUCCESS) {
        const int primaries = coded_primaries(&encoding);
        const int transfer = coded_transfer(&encoding);
        if (primaries && transfer) {
            spi_picture_set_coded(picture, (uint16_t)primaries, (uint16_t)transfer, 0, 1);
            return KELVANE_SPI_OK;
        }
    }
    size_t size = 0;
    if (JxlDecoderGetICCProfileSize(decoding->decoder, NULL, JXL_COLOR_PROFILE_TARGET_DATA, &size) != JXL_DEC_SUCCESS ||
        size == 0)
        return KELVANE_SPI_OK;
    unsigned char* bytes = malloc(size);
    if (!bytes)
        return KELVANE_SPI_NO_MEMORY;
    int result = KELVANE_SPI_OK;
    if (JxlDecoderGetColorAsICCProfile(decoding->decoder, NULL, JXL_COLOR_PROFILE_TARGET_DATA, bytes, size) ==
        JXL_DEC_SUCCESS)
        result = spi_picture_set_icc(picture, bytes, size);
    free(bytes);
    return result;
}

static int read_picture(const char* path, long offset, struct kelvane_spi_picture* picture)
{
    struct decoding decoding;
    int result =
        start_decoding(path, offset, &decoding, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE);
    const int with_alpha = decoding.info.alpha_bits > 0;
    if (result == KELVANE_SPI_OK && !spi_picture_memory_allows(picture, reading_bytes(&decoding)))
        result = KELVANE_SPI_NO_MEMORY;
    if (result == KELVANE_SPI_OK)
        result = decode_until(&decoding, JXL_DEC_COLOR_ENCODING);
    if (result == KELVANE_SPI_OK)
        result = read_colour(&decoding, picture);
    decoding.deep = spi_picture_wants_16_bits(picture) && decoding.info.bits_per_sample > 8;
    if (result == KELVANE_SPI_OK)
        result = spi_bitmap_create_for(&decoding.bitmap, picture, shown_width(&decoding.info),
                                       shown_height(&decoding.info), (with_alpha ? 32 : 24) * (decoding.deep ? 2 : 1));
    if (result == KELVANE_SPI_OK)
        result = decode_until(&decoding, JXL_DEC_NEED_IMAGE_OUT_BUFFER);
    if (result == KELVANE_SPI_OK) {
        /* libjxl writes the picture straight into the bitmap's rows, gray
         * as three equal samples; rows aligned to 4 bytes are the bitmap's
         * stride. */
        const JxlPixelFormat format = {with_alpha ? 4 : 3, decoding.deep ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8,
                                       JXL_NATIVE_ENDIAN, 4};
        if (JxlDecoderSetImageOutBuffer(decoding.decoder, &format, decoding.bitmap.bits,
                                        decoding.bitmap.stride * (size_t)decoding.bitmap.height) != JXL_DEC_SUCCESS)
            result = KELVANE_SPI_BROKEN_DATA;
    }
    if (result == KELVANE_SPI_OK)
        result = decode_until(&decoding, JXL_DEC_FULL_IMAGE);
    if (result == KELVANE_SPI_OK) {
        bottom_up_bgr(&decoding.bitmap);
        spi_bitmap_hand_over_picture(&decoding.bitmap, picture);
    } else {
        spi_picture_discard(picture);
    }
    end_decoding(&decoding);
    return result;
}

KELVANE_SPI_EXPORT int spi_reader_picture_ex(const char* path, long offset, struct kelvane_spi_picture* picture,
                                             kelvane_spi_progress progress, long data)
{
    (void)progress;
    (void)data;
    return read_picture(path, offset, picture);
}
