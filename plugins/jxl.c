/*
 * jxl-reader.so - JPEG XL pictures through libjxl, for jxl.spi
 * (jxl_spi.c): the first frame as it shows, with the orientation applied,
 * in 8 bits.
 */
#include "spi_bitmap.h"
#include "spi_reader.h"

#include <jxl/decode.h>

#include <stdlib.h>
#include <string.h>

struct decoding {
    unsigned char* bytes;
    size_t size;
    JxlDecoder* decoder;
    JxlBasicInfo info;
    int channels; /* of the samples libjxl hands out */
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

KELVANE_SPI_EXPORT int spi_reader_picture(const char* path, long offset, unsigned int flag,
                                          kelvane_spi_handle* bitmap_info, kelvane_spi_handle* bitmap,
                                          kelvane_spi_progress progress, long data)
{
    (void)flag;
    (void)progress;
    (void)data;
    struct decoding decoding;
    int result = start_decoding(path, offset, &decoding, JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE);
    const int with_alpha = decoding.info.alpha_bits > 0;
    if (result == KELVANE_SPI_OK)
        result = spi_bitmap_create(&decoding.bitmap, shown_width(&decoding.info), shown_height(&decoding.info),
                                   with_alpha ? 32 : 24);
    if (result == KELVANE_SPI_OK) {
        JxlPixelFormat format = {(uint32_t)decoding.channels, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        JxlDecoderStatus status = JxlDecoderProcessInput(decoding.decoder);
        if (status != JXL_DEC_NEED_IMAGE_OUT_BUFFER ||
            JxlDecoderSetImageOutCallback(decoding.decoder, &format, put_pixels, &decoding) != JXL_DEC_SUCCESS)
            result = KELVANE_SPI_BROKEN_DATA;
    }
    if (result == KELVANE_SPI_OK)
        result = decode_until(&decoding, JXL_DEC_FULL_IMAGE);
    if (result == KELVANE_SPI_OK)
        spi_bitmap_hand_over(&decoding.bitmap, bitmap_info, bitmap);
    end_decoding(&decoding);
    return result;
}
