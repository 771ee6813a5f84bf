#include "raw_preview.h"

/* jpeglib.h needs FILE. */
#include <stdio.h>

#include <jpeglib.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>

/* libjpeg's errors end in a jump back here; its messages are not printed. */
struct quiet_errors {
    struct jpeg_error_mgr manager;
    jmp_buf back;
};

static void jump_back(j_common_ptr info)
{
    struct quiet_errors* errors = (struct quiet_errors*)info->err;
    longjmp(errors->back, 1);
}

static void no_message(j_common_ptr info) { (void)info; }

/* The largest of libjpeg's scales 1/8, 1/4, 1/2 that keeps both sides at
 * least as large as asked (in the JPEG's own orientation); 1 otherwise. */
static unsigned scale_for(JDIMENSION width, JDIMENSION height, int32_t least_width, int32_t least_height)
{
    for (unsigned denominator = 8; denominator > 1; denominator /= 2)
        if ((width + denominator - 1) / denominator >= (JDIMENSION)least_width &&
            (height + denominator - 1) / denominator >= (JDIMENSION)least_height)
            return denominator;
    return 1;
}

/* The decoded rows (width x height, RGB) turned into the bitmap. */
static void put_turned(const unsigned char* rgb, uint32_t width, uint32_t height, int flip, struct spi_bitmap* bitmap)
{
    for (int32_t y = 0; y < bitmap->height; ++y) {
        unsigned char* out = spi_bitmap_row(bitmap, y);
        for (int32_t x = 0; x < bitmap->width; ++x, out += 3) {
            uint32_t row = (uint32_t)y, column = (uint32_t)x;
            if (flip & 4) {
                row = (uint32_t)x;
                column = (uint32_t)y;
            }
            if (flip & 2)
                row = height - 1 - row;
            if (flip & 1)
                column = width - 1 - column;
            const unsigned char* in = rgb + ((size_t)row * width + column) * 3;
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
}

struct decoding {
    struct jpeg_decompress_struct info;
    struct quiet_errors errors;
    unsigned char* rgb;
};

/* Apart from the setjmp of the caller, so that nothing it changes is
 * lost by the jump. */
static int decode_rows(struct decoding* decoding, int flip, int32_t least_width, int32_t least_height,
                       struct spi_bitmap* bitmap)
{
    struct jpeg_decompress_struct* info = &decoding->info;
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK)
        return KELVANE_SPI_BROKEN_DATA;
    if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK)
        return KELVANE_SPI_UNKNOWN_FORMAT;
    const int turned = flip & 4;
    info->scale_num = 1;
    info->scale_denom = scale_for(info->image_width, info->image_height, turned ? least_height : least_width,
                                  turned ? least_width : least_height);
    info->out_color_space = JCS_RGB;
    jpeg_calc_output_dimensions(info);
    const uint32_t width = info->output_width, height = info->output_height;
    if (!spi_bitmap_fits(width, height, 24))
        return KELVANE_SPI_NO_MEMORY;
    decoding->rgb = malloc((size_t)width * height * 3);
    if (!decoding->rgb)
        return KELVANE_SPI_NO_MEMORY;
    jpeg_start_decompress(info);
    while (info->output_scanline < height) {
        JSAMPROW row = decoding->rgb + (size_t)info->output_scanline * width * 3;
        if (jpeg_read_scanlines(info, &row, 1) != 1)
            return KELVANE_SPI_BROKEN_DATA;
    }
    int result = spi_bitmap_create(bitmap, turned ? height : width, turned ? width : height, 24);
    if (result == KELVANE_SPI_OK)
        put_turned(decoding->rgb, width, height, flip, bitmap);
    return result;
}

int raw_preview_decode(const unsigned char* jpeg, size_t size, int flip, int32_t least_width, int32_t least_height,
                       struct spi_bitmap* bitmap)
{
    memset(bitmap, 0, sizeof *bitmap);
    if (size == 0 || size > (unsigned long)-1)
        return KELVANE_SPI_BROKEN_DATA;
    /* On the heap, untouched after the setjmp: the jump back finds it as
     * it was. */
    struct decoding* decoding = calloc(1, sizeof *decoding);
    if (!decoding)
        return KELVANE_SPI_NO_MEMORY;
    decoding->info.err = jpeg_std_error(&decoding->errors.manager);
    decoding->errors.manager.error_exit = jump_back;
    decoding->errors.manager.output_message = no_message;
    int result = KELVANE_SPI_BROKEN_DATA;
    if (setjmp(decoding->errors.back) == 0) {
        jpeg_create_decompress(&decoding->info);
        jpeg_mem_src(&decoding->info, jpeg, (unsigned long)size);
        result = decode_rows(decoding, flip, least_width, least_height, bitmap);
        /* A preview cut short decodes as gray: it is refused instead. */
        if (result == KELVANE_SPI_OK && decoding->errors.manager.num_warnings > 0)
            result = KELVANE_SPI_BROKEN_DATA;
    } else {
        result = KELVANE_SPI_BROKEN_DATA;
    }
    if (result != KELVANE_SPI_OK)
        spi_bitmap_discard(bitmap);
    jpeg_destroy_decompress(&decoding->info);
    free(decoding->rgb);
    free(decoding);
    return result;
}
