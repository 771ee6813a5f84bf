/*
 * jp2_picture.h - from OpenJPEG's decoded components to the host's bitmap:
 * which components are the colour and the alpha, checked against the
 * host's limits from the header alone, and their samples as 8-bit pixels.
 */
#ifndef KELVANE_PLUGINS_JP2_PICTURE_H
#define KELVANE_PLUGINS_JP2_PICTURE_H

#include "spi_bitmap.h"

#include <openjpeg.h>

/* The bytes that the decoded samples of all components may take: four
 * bytes a sample, four components of a picture at the bitmap limit. */
#define JP2_MAX_SAMPLE_BYTES (4 * SPI_BITMAP_MAX_BYTES)

struct jp2_layout {
    uint32_t width; /* of the reference grid's image area */
    uint32_t height;
    int colours; /* 1 gray or 3 */
    int colour[3]; /* component indices; gray uses colour[0] */
    int alpha; /* component index, or -1 */
    int ycc; /* the three colours are luma and two chroma */
};

/* The layout of the picture whose header (or decoded components) image
 * holds; KELVANE_SPI_OK, or the reason the picture is refused: a colour
 * space other than gray, RGB and sYCC, a picture beyond the host's limits,
 * components whose samples would take more than JP2_MAX_SAMPLE_BYTES. */
int jp2_layout_of(const opj_image_t* image, struct jp2_layout* layout);

/* Whether the decoded picture's samples are of 9 to 16 bits, all of one
 * precision, not luma and chroma: those it can hand over as they are. */
int jp2_has_deep_samples(const opj_image_t* image, const struct jp2_layout* layout);
/* The decoded picture as a 24-bit bitmap, or 32 bits with alpha; with deep
 * (a picture of jp2_has_deep_samples) in 16-bit samples, 48 or 64 bits. */
int jp2_make_bitmap(const opj_image_t* image, const struct jp2_layout* layout, int deep, struct spi_bitmap* bitmap);

#endif
