/*
 * jxl-reader.so - JPEG XL pictures through libjxl, for jxl.spi
 * (jxl_spi.c): the first frame as it shows, with the orientation applied,
 * and the colour its samples are in: the coded colour encoding when it has
 * one that the host's code points name, else the ICC profile libjxl gives.
 * Deeper samples are handed over as 16 bits when the host takes them, else
 * in 8 bits.
 */
#include "spi_bitmap.h"
#include "spi_reader.h"

#include <jxl/decode.h>

#include <math.h>

#include <stdlib.h>
#include <string.h>

struct decoding {
    unsigned char* bytes;
    size_t size;
    JxlDecoder* decoder;
    JxlBasicInfo info;
    int channels; /* of the samples libjxl hands out */
    int deep; /* 16-bit samples */
    struct spi_bitmap bitmap;
};

/* Runs the decoder up to the event wanted; any other stop is a failure. */
static int decode_until(struct decoding* decoding, JxlDecoderStatus wanted)
{
    for (;;) {
        JxlDecoderStatus status = JxlDecoderProcessInput(decoding->decoder);
        if (status == wanted)
            return KELVANE_SPI_OK;
        if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER)
            return KELVANE_SPI_BROKEN_DATA;
        if (status == JXL_DEC_ERROR || status == JXL_DEC_NEED_MORE_INPUT || status == JXL_DEC_SUCCESS)
            return KELVANE_SPI_BROKEN_DATA;
        /* Boxes, frames and other events on the way are passed over. */
    }
}

static int start_decoding(const char* path, long offset, struct decoding* decoding, int events)
{
    memset(decoding, 0, sizeof *decoding);
    int result = spi_read_file(path, offset, &decoding->bytes, &decoding->size);
    if (result != KELVANE_SPI_OK)
        return result;
    decoding->decoder = JxlDecoderCreate(NULL);
    if (!decoding->decoder)
        return KELVANE_SPI_NO_MEMORY;
    if (JxlDecoderSubscribeEvents(decoding->decoder, events) != JXL_DEC_SUCCESS ||
        JxlDecoderSetUnpremultiplyAlpha(decoding->decoder, JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoding->decoder, decoding->bytes, decoding->size) != JXL_DEC_SUCCESS)
        return KELVANE_SPI_NOT_IMPLEMENTED;
    JxlDecoderCloseInput(decoding->decoder);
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
    free(decoding->bytes);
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

/* The file in memory; libjxl's frame in 32-bit floats for every channel
 * (what it holds when it hands rows to a callback; writing 8-bit colour
 * into the bitmap it holds far less); the bitmap. libjxl 0.7 takes an allocator for its decoder object alone,
 * not for its pictures, so this cost is what bounds them. */
KELVANE_SPI_EXPORT int spi_reader_picture_cost(const char* path, long offset, struct kelvane_spi_cost* cost)
{
    struct decoding decoding;
    int result = start_decoding(path, offset, &decoding, JXL_DEC_BASIC_INFO);
    if (result == KELVANE_SPI_OK) {
        const JxlBasicInfo* info = &decoding.info;
        const uint64_t channels = (uint64_t)info->num_color_channels + info->num_extra_channels;
        const uint64_t frame = spi_bytes_times(spi_bytes_times(info->xsize, info->ysize), 4 * channels);
        const int deep = info->bits_per_sample > 8;
        uint64_t peak = spi_bytes_plus(decoding.size, frame);
        peak = spi_bytes_plus(peak, spi_bitmap_bytes(shown_width(info), shown_height(info),
                                                     (info->alpha_bits > 0 ? 32 : 24) * (deep ? 2 : 1)));
        spi_cost_set(cost, shown_width(info), shown_height(info), (uint32_t)decoding.channels, info->bits_per_sample, 1,
                     peak);
    }
    end_decoding(&decoding);
    return result;
}

/* libjxl hands out runs of pixels of one row, top row first. */
static void put_pixels(void* opaque, size_t x, size_t y, size_t count, const void* pixels)
{
    struct decoding* decoding = opaque;
    struct spi_bitmap* bitmap = &decoding->bitmap;
    if (y >= (size_t)bitmap->height || x >= (size_t)bitmap->width || count > (size_t)bitmap->width - x)
        return;
    const uint8_t* in = pixels;
    const int bytes_per_pixel = bitmap->bit_count / 8;
    const int gray = decoding->channels < 3;
    const int alpha_at = decoding->channels == 2 || decoding->channels == 4 ? decoding->channels - 1 : -1;
    unsigned char* out = spi_bitmap_row(bitmap, (int32_t)y) + x * (size_t)bytes_per_pixel;
    for (size_t i = 0; i < count; ++i, in += decoding->channels, out += bytes_per_pixel) {
        out[0] = in[gray ? 0 : 2];
        out[1] = in[gray ? 0 : 1];
        out[2] = in[0];
        if (bytes_per_pixel == 4)
            out[3] = alpha_at >= 0 ? in[alpha_at] : 255;
    }
}

/* Rows of red, green, blue written top row first, as libjxl writes them
 * into the bitmap's block, become the bitmap's bottom-up blue, green, red
 * rows in place. */
static void bottom_up_bgr(struct spi_bitmap* bitmap)
{
    const size_t width = (size_t)bitmap->width;
    for (int32_t top = 0, bottom = bitmap->height - 1; top <= bottom; ++top, --bottom) {
        unsigned char* a = bitmap->bits + (size_t)top * bitmap->stride;
        unsigned char* b = bitmap->bits + (size_t)bottom * bitmap->stride;
        for (size_t x = 0; x < 3 * width; x += 3) {
            const unsigned char red = a[x], green = a[x + 1], blue = a[x + 2];
            a[x] = b[x + 2];
            a[x + 1] = b[x + 1];
            a[x + 2] = b[x];
            b[x] = blue;
            b[x + 1] = green;
            b[x + 2] = red;
        }
    }
}

/* The same for 16-bit samples, into a 48- or 64-bit bitmap. */
static void put_deep_pixels(void* opaque, size_t x, size_t y, size_t count, const void* pixels)
{
    struct decoding* decoding = opaque;
    struct spi_bitmap* bitmap = &decoding->bitmap;
    if (y >= (size_t)bitmap->height || x >= (size_t)bitmap->width || count > (size_t)bitmap->width - x)
        return;
    const uint16_t* in = pixels;
    const int bytes_per_pixel = bitmap->bit_count / 8;
    const int gray = decoding->channels < 3;
    const int alpha_at = decoding->channels == 2 || decoding->channels == 4 ? decoding->channels - 1 : -1;
    unsigned char* out = spi_bitmap_row(bitmap, (int32_t)y) + x * (size_t)bytes_per_pixel;
    for (size_t i = 0; i < count; ++i, in += decoding->channels, out += bytes_per_pixel) {
        const uint16_t pixel[4] = {in[gray ? 0 : 2], in[gray ? 0 : 1], in[0], alpha_at >= 0 ? in[alpha_at] : 65535};
        memcpy(out, pixel, (size_t)bytes_per_pixel);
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
    if (result == KELVANE_SPI_OK)
        result = decode_until(&decoding, JXL_DEC_COLOR_ENCODING);
    if (result == KELVANE_SPI_OK)
        result = read_colour(&decoding, picture);
    decoding.deep = spi_picture_wants_16_bits(picture) && decoding.info.bits_per_sample > 8;
    if (result == KELVANE_SPI_OK)
        result = spi_bitmap_create(&decoding.bitmap, shown_width(&decoding.info), shown_height(&decoding.info),
                                   (with_alpha ? 32 : 24) * (decoding.deep ? 2 : 1));
    /* 8-bit colour without alpha comes straight into the bitmap's rows. */
    const int into_bitmap = decoding.channels == 3 && !decoding.deep;
    if (result == KELVANE_SPI_OK) {
        JxlPixelFormat format = {(uint32_t)decoding.channels, decoding.deep ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8,
                                 JXL_NATIVE_ENDIAN, into_bitmap ? 4 : 0};
        JxlDecoderStatus status = JxlDecoderProcessInput(decoding.decoder);
        if (status != JXL_DEC_NEED_IMAGE_OUT_BUFFER)
            result = KELVANE_SPI_BROKEN_DATA;
        else if (into_bitmap)
            status = JxlDecoderSetImageOutBuffer(decoding.decoder, &format, decoding.bitmap.bits,
                                                 decoding.bitmap.stride * (size_t)decoding.bitmap.height);
        else
            status = JxlDecoderSetImageOutCallback(decoding.decoder, &format,
                                                   decoding.deep ? put_deep_pixels : put_pixels, &decoding);
        if (result == KELVANE_SPI_OK && status != JXL_DEC_SUCCESS)
            result = KELVANE_SPI_BROKEN_DATA;
    }
    if (result == KELVANE_SPI_OK)
        result = decode_until(&decoding, JXL_DEC_FULL_IMAGE);
    if (result == KELVANE_SPI_OK && into_bitmap)
        bottom_up_bgr(&decoding.bitmap);
    if (result == KELVANE_SPI_OK)
        spi_bitmap_hand_over_picture(&decoding.bitmap, picture);
    else
        spi_picture_discard(picture);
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
