/*
 * Maps an image read by OpenJPEG onto the host's bitmap, in two stages that share a jp2_layout.
 * jp2_layout_of needs only the header: it bounds the samples, picks the colour and alpha
 * components by index and decides whether they hold luma and chroma. After decoding,
 * jp2_make_bitmap sets up one plane for each picked component, points the planes at their samples
 * for each row, then reads them column by column, so that components of lower resolution are
 * widened by repeating samples. Rows leave as 8-bit samples, or as 16-bit ones if the caller asks,
 * which it should do only where jp2_has_deep_samples returns 1.
 */
#include "jp2_picture.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

/* Chroma planes stored at a lower resolution than the first component:
 * how a code stream without a colour space says luma and chroma. */
static int looks_like_ycc(const opj_image_t* image, const int colour[3])
{
    /* dx and dy are distances between samples, so larger means fewer: luma at 1x1 with chroma at
       2x2 passes, while three planes of full resolution are taken for RGB. */
    const opj_image_comp_t* luma = &image->comps[colour[0]];
    const opj_image_comp_t* chroma = &image->comps[colour[1]];
    return chroma->dx > luma->dx || chroma->dy > luma->dy;
}

int jp2_layout_of(const opj_image_t* image, struct jp2_layout* layout)
{
    memset(layout, 0, sizeof *layout);
    layout->alpha = -1;
    /* An empty or reversed area must be refused here, or the unsigned subtractions below would
       wrap to a huge size. */
    if (image->numcomps < 1 || !image->comps || image->x1 <= image->x0 || image->y1 <= image->y0)
        return KELVANE_SPI_BROKEN_DATA;
    layout->width = image->x1 - image->x0;
    layout->height = image->y1 - image->y0;
    uint64_t sample_bytes = 0;
    for (uint32_t c = 0; c < image->numcomps; ++c) {
        const opj_image_comp_t* comp = &image->comps[c];
        /* Later steps lean on these limits: plane_row and plane_sample divide by dy and dx and
           clamp to h - 1 and w - 1, and a precision of at most 31 keeps the sign offset within
           int32_t. */
        if (comp->dx < 1 || comp->dy < 1 || comp->w < 1 || comp->h < 1 || comp->prec < 1 || comp->prec > 31)
            return KELVANE_SPI_BROKEN_DATA;
        /* OpenJPEG holds each sample in 32 bits whatever its precision, so 1000 x 1000 samples of
           1 bit still count as 4,000,000 bytes. */
        sample_bytes += 4 * (uint64_t)comp->w * comp->h;
        if (sample_bytes > JP2_MAX_SAMPLE_BYTES)
            return KELVANE_SPI_NO_MEMORY;
        if (comp->alpha && layout->alpha < 0)
            layout->alpha = (int)c;
    }
    /* Without a component marked as alpha, the one after gray or after
     * the three colours is. */
    if (layout->alpha < 0 && image->color_space != OPJ_CLRSPC_GRAY && image->numcomps >= 4)
        layout->alpha = 3;
    else if (layout->alpha < 0 && image->numcomps == 2)
        layout->alpha = 1;
    /* Colours are the first three components other than alpha, in file order: with alpha at index
       0 they are 1, 2 and 3. Further components are ignored. */
    for (uint32_t c = 0; c < image->numcomps && layout->colours < 3; ++c)
        if ((int)c != layout->alpha)
            layout->colour[layout->colours++] = (int)c;
    switch (image->color_space) {
    case OPJ_CLRSPC_GRAY: layout->colours = 1; break;
    case OPJ_CLRSPC_SYCC:
        if (layout->colours < 3)
            return KELVANE_SPI_BROKEN_DATA;
        layout->ycc = 1;
        break;
    case OPJ_CLRSPC_SRGB:
        if (layout->colours < 3)
            return KELVANE_SPI_BROKEN_DATA;
        break;
    case OPJ_CLRSPC_UNKNOWN:
    case OPJ_CLRSPC_UNSPECIFIED:
        /* Two colours can't make RGB, so the first is shown as gray. */
        if (layout->colours == 2)
            layout->colours = 1;
        layout->ycc = layout->colours == 3 && looks_like_ycc(image, layout->colour);
        break;
    default: return KELVANE_SPI_UNKNOWN_FORMAT; /* CMYK, e-sYCC */
    }
    if (layout->colours == 2)
        layout->colours = 1;
    /* Luma and chroma are turned into RGB at one precision. */
    if (layout->ycc && (image->comps[layout->colour[1]].prec != image->comps[layout->colour[0]].prec ||
                        image->comps[layout->colour[2]].prec != image->comps[layout->colour[0]].prec))
        return KELVANE_SPI_UNKNOWN_FORMAT;
    if (!spi_bitmap_fits(layout->width, layout->height, layout->alpha >= 0 ? 32 : 24))
        return KELVANE_SPI_NO_MEMORY;
    return KELVANE_SPI_OK;
}

/* One component read along a row of the picture: its samples as unsigned
 * values from 0 to maximum, each covering dx x dy points of the grid. */
struct plane {
    const opj_image_comp_t* comp;
    const OPJ_INT32* row;
    int32_t offset; /* added to a signed sample */
    int64_t maximum;
};

static void plane_start(struct plane* plane, const opj_image_comp_t* comp)
{
    plane->comp = comp;
    /* Signed samples are shifted to start at 0: at 8 bits, adding 128 turns -128..127 into 0..255.
       The row stays unset until plane_row is called. */
    plane->offset = comp->sgnd ? (int32_t)(1u << (comp->prec - 1)) : 0;
    plane->maximum = ((int64_t)1 << comp->prec) - 1;
}

/* The component's samples under row y of the picture. */
static void plane_row(struct plane* plane, const opj_image_t* image, uint32_t y)
{
    const opj_image_comp_t* comp = plane->comp;
    /* The picture's row is taken to the reference grid, then to the component's own rows, which
       start at comp->y0. With image y0 = 1, dy = 2 and comp y0 = 1, picture rows 0, 1 and 2 read
       row 0 and picture row 3 reads row 1. Past the last row, that row is repeated. */
    uint32_t row = (image->y0 + y) / comp->dy;
    row = row > comp->y0 ? row - comp->y0 : 0;
    if (row >= comp->h)
        row = comp->h - 1;
    plane->row = comp->data + (size_t)row * comp->w;
}

/* The sample under column x of the picture, from 0 to the maximum. */
static int64_t plane_sample(const struct plane* plane, const opj_image_t* image, uint32_t x)
{
    const opj_image_comp_t* comp = plane->comp;
    uint32_t column = (image->x0 + x) / comp->dx;
    column = column > comp->x0 ? column - comp->x0 : 0;
    if (column >= comp->w)
        column = comp->w - 1;
    int64_t value = (int64_t)plane->row[column] + plane->offset;
    /* The clamp keeps out-of-range decoded values from wrapping when they are later narrowed to 8
       or 16 bits. */
    return value < 0 ? 0 : value > plane->maximum ? plane->maximum : value;
}

/* Deeper samples keep their top 8 bits; shallower ones are stretched. */
static uint8_t to_8_bits(int64_t value, const opj_image_comp_t* comp)
{
    if (comp->prec >= 8)
        return (uint8_t)(value >> (comp->prec - 8));
    const int64_t maximum = ((int64_t)1 << comp->prec) - 1;
    /* Adding half the maximum rounds to nearest: at 4 bits, 7 gives (1785 + 7) / 15 = 119, and 15
       gives 255. */
    return (uint8_t)((value * 255 + maximum / 2) / maximum);
}

static uint8_t clamp_8(double value) { return value <= 0 ? 0 : value >= 255 ? 255 : (uint8_t)lrint(value); }

/* sYCC to sRGB at the luma's precision, then to 8 bits. */
static void ycc_to_rgb(int64_t y, int64_t cb, int64_t cr, const opj_image_comp_t* luma, uint8_t* rgb)
{
    /* Chroma is centred on half the range. At 8 bits, y = 128, cb = 128, cr = 228 gives red 268.2,
       clamped to 255, green 57 and blue 128. */
    const double half = (double)((int64_t)1 << (luma->prec - 1));
    const double scale = 255.0 / (double)(((int64_t)1 << luma->prec) - 1);
    const double blue_difference = (double)cb - half, red_difference = (double)cr - half;
    rgb[0] = clamp_8(((double)y + 1.402 * red_difference) * scale);
    rgb[1] = clamp_8(((double)y - 0.344136 * blue_difference - 0.714136 * red_difference) * scale);
    rgb[2] = clamp_8(((double)y + 1.772 * blue_difference) * scale);
}

int jp2_has_deep_samples(const opj_image_t* image, const struct jp2_layout* layout)
{
    if (layout->ycc)
        return 0;
    const int plane_count = layout->colours + (layout->alpha >= 0);
    /* One precision is required of all planes, alpha included, because put_deep_rows passes a
       single maximum for the whole row. Gray of 12 bits with 8-bit alpha therefore goes the 8-bit
       way. */
    const uint32_t precision = image->comps[layout->colour[0]].prec;
    for (int p = 0; p < plane_count; ++p)
        if (image->comps[p < layout->colours ? layout->colour[p] : layout->alpha].prec != precision)
            return 0;
    return precision > 8 && precision <= 16;
}

/* The rows of a picture of jp2_has_deep_samples in 16-bit samples. */
static int put_deep_rows(const opj_image_t* image, const struct jp2_layout* layout, struct plane* planes,
                         struct spi_bitmap* bitmap)
{
    const int plane_count = layout->colours + (layout->alpha >= 0);
    /* Four samples a pixel is the widest case, three colours and alpha; rows with fewer planes are
       packed closer and leave the rest unused. */
    uint16_t* samples = malloc((size_t)layout->width * 4 * sizeof *samples);
    if (!samples)
        return KELVANE_SPI_NO_MEMORY;
    for (uint32_t y = 0; y < layout->height; ++y) {
        for (int p = 0; p < plane_count; ++p)
            plane_row(&planes[p], image, y);
        uint16_t* out = samples;
        for (uint32_t x = 0; x < layout->width; ++x)
            for (int p = 0; p < plane_count; ++p)
                *out++ = (uint16_t)plane_sample(&planes[p], image, x);
        spi_bitmap_put_deep_row(bitmap, (int32_t)y, samples, plane_count, (uint32_t)planes[0].maximum);
    }
    free(samples);
    return KELVANE_SPI_OK;
}

/* On KELVANE_SPI_OK the bitmap is the caller's to hand over or discard; failures after its
   creation discard it here. */
int jp2_make_bitmap(const opj_image_t* image, const struct jp2_layout* layout, int deep, struct spi_bitmap* bitmap)
{
    const int with_alpha = layout->alpha >= 0;
    struct plane planes[4];
    const int plane_count = layout->colours + with_alpha;
    for (int p = 0; p < plane_count; ++p) {
        const int index = p < layout->colours ? layout->colour[p] : layout->alpha;
        /* Samples exist only once the image is decoded; a header alone leaves this pointer null. */
        if (!image->comps[index].data)
            return KELVANE_SPI_BROKEN_DATA;
        plane_start(&planes[p], &image->comps[index]);
    }
    /* Gray also gets a bitmap of 24 bits, or 32 with alpha; deep doubles these to 48 and 64. */
    int result = spi_bitmap_create(bitmap, layout->width, layout->height, (with_alpha ? 32 : 24) * (deep ? 2 : 1));
    if (result != KELVANE_SPI_OK)
        return result;
    if (deep) {
        result = put_deep_rows(image, layout, planes, bitmap);
        if (result != KELVANE_SPI_OK)
            spi_bitmap_discard(bitmap);
        return result;
    }
    uint8_t* samples = malloc((size_t)layout->width * 4);
    if (!samples) {
        spi_bitmap_discard(bitmap);
        return KELVANE_SPI_NO_MEMORY;
    }
    /* Channels describe the sample row, not the bitmap: 1 for gray, 2 with alpha, 3 for colour, 4
       with alpha. */
    const int channels = (layout->colours == 3 ? 3 : 1) + with_alpha;
    for (uint32_t y = 0; y < layout->height; ++y) {
        for (int p = 0; p < plane_count; ++p)
            plane_row(&planes[p], image, y);
        uint8_t* out = samples;
        for (uint32_t x = 0; x < layout->width; ++x, out += channels) {
            if (layout->ycc)
                ycc_to_rgb(plane_sample(&planes[0], image, x), plane_sample(&planes[1], image, x),
                           plane_sample(&planes[2], image, x), planes[0].comp, out);
            else
                for (int p = 0; p < layout->colours; ++p)
                    out[p] = to_8_bits(plane_sample(&planes[p], image, x), planes[p].comp);
            /* Alpha is the last plane and the last channel, wherever its component stood in the
               file. */
            if (with_alpha)
                out[channels - 1] =
                    to_8_bits(plane_sample(&planes[plane_count - 1], image, x), planes[plane_count - 1].comp);
        }
        spi_bitmap_put_rgb_row(bitmap, (int32_t)y, samples, channels);
    }
    free(samples);
    return KELVANE_SPI_OK;
}
