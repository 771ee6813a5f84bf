/*
 * webp.spi - WebP pictures through libwebp: lossy, lossless, with or
 * without alpha, and the first frame of an animation (or, asked for,
 * another) as it shows on the canvas; its ICC profile (the ICCP chunk) handed over as its colour.
 */
#include "spi_bitmap.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <stdlib.h>
#include <string.h>

static const char* const info_texts[] = {"00IN", "Kelvane WebP reader 1.0 (libwebp)", "*.webp", "WebP"};

KELVANE_SPI_EXPORT int GetPluginInfo(int info_number, char* buffer, int buffer_length)
{
    return spi_plugin_info(info_texts, (int)(sizeof info_texts / sizeof info_texts[0]), info_number, buffer,
                           buffer_length);
}

/* A RIFF file of form WEBP. */
KELVANE_SPI_EXPORT int IsSupported(const char* path, const unsigned char* head)
{
    (void)path;
    return memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "WEBP", 4) == 0;
}

/* Maps libwebp's status to the plug-in's result. Everything not named, such as a bitstream error
   or data that ends too early, counts as broken data. */
static int result_of(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_OK: return KELVANE_SPI_OK;
    case VP8_STATUS_OUT_OF_MEMORY: return KELVANE_SPI_NO_MEMORY;
    case VP8_STATUS_UNSUPPORTED_FEATURE: return KELVANE_SPI_UNKNOWN_FORMAT;
    default: return KELVANE_SPI_BROKEN_DATA;
    }
}

/* The file's bytes, which the caller frees (NULL when they could not be
 * read), and libwebp's description of them. */
static int read_features(const char* path, long offset, unsigned char** bytes, size_t* size,
                         WebPBitstreamFeatures* features)
{
    const int result = spi_read_file(path, offset, bytes, size);
    return result == KELVANE_SPI_OK ? result_of(WebPGetFeatures(*bytes, *size, features)) : result;
}

KELVANE_SPI_EXPORT int GetPictureInfo(const char* path, long offset, unsigned int flag,
                                      struct kelvane_spi_picture_info* info)
{
    (void)flag;
    unsigned char* bytes;
    size_t size;
    WebPBitstreamFeatures features;
    int result = read_features(path, offset, &bytes, &size, &features);
    if (result == KELVANE_SPI_OK) {
        info->left = 0;
        info->top = 0;
        info->width = features.width;
        info->height = features.height;
        info->colour_depth = features.has_alpha ? 32 : 24;
        info->info_text = NULL;
    }
    free(bytes);
    return result;
}

/* The file in memory and the bitmap, and libwebp's own: for an animation
 * its canvas, the one before it and a frame's; for a lossless or
 * transparent still its ARGB picture or alpha plane; for a lossy one a few
 * rows of macroblocks. libwebp takes no allocator or limit: its pictures
 * are at most 16383 pixels a side, and this is what the host budgets for
 * them and what the reading checks against the host's limit. */
static uint64_t reading_bytes(size_t size, const WebPBitstreamFeatures* features)
{
    const uint64_t argb = spi_bitmap_bytes(features->width, features->height, 32);
    const int with_alpha = features->has_alpha || features->has_animation;
    uint64_t peak = spi_bytes_plus(size, spi_bitmap_bytes(features->width, features->height, with_alpha ? 32 : 24));
    if (features->has_animation)
        return spi_bytes_plus(peak, spi_bytes_times(argb, 3));
    if (features->format == 2 || features->has_alpha)
        return spi_bytes_plus(peak, argb);
    return spi_bytes_plus(peak, spi_bitmap_bytes(features->width, 64, 32));
}

KELVANE_SPI_EXPORT int GetPictureCost(const char* path, long offset, struct kelvane_spi_cost* cost)
{
    unsigned char* bytes;
    size_t size;
    WebPBitstreamFeatures features;
    int result = read_features(path, offset, &bytes, &size, &features);
    if (result == KELVANE_SPI_OK) {
        const int with_alpha = features.has_alpha || features.has_animation;
        spi_cost_set(cost, features.width, features.height, with_alpha ? 4 : 3, 8, 1, reading_bytes(size, &features));
        if (!with_alpha)
            spi_cost_set_one_block(cost);
    }
    free(bytes);
    return result;
}

/* Whether the host asks for the picture at a reduced size, and which. */
static int scaled_request(const struct kelvane_spi_picture* picture, const WebPBitstreamFeatures* features)
{
    return picture && KELVANE_SPI_PICTURE_HAS(picture, least_height) &&
           (picture->request & KELVANE_SPI_REQUEST_SCALED) && picture->least_width > 0 && picture->least_height > 0 &&
           picture->least_width < features->width && picture->least_height < features->height;
}

/* A still picture, decoded straight into the bottom-up rows; by libwebp's
 * scaling when the host asks for a reduced size, to that very size: it
 * averages the full picture's pixels by their area, as the host would. */
static int decode_still(const unsigned char* bytes, size_t size, const WebPBitstreamFeatures* features,
                        const struct kelvane_spi_picture* picture, struct spi_bitmap* bitmap)
{
    const int scaled = scaled_request(picture, features);
    const int width = scaled ? picture->least_width : features->width;
    const int height = scaled ? picture->least_height : features->height;
    int result = spi_bitmap_create_for(bitmap, picture, width, height, features->has_alpha ? 32 : 24);
    if (result != KELVANE_SPI_OK)
        return result;
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return KELVANE_SPI_NOT_IMPLEMENTED;
    config.options.use_scaling = scaled;
    config.options.scaled_width = width;
    config.options.scaled_height = height;
    config.options.flip = 1;
    config.output.colorspace = features->has_alpha ? MODE_BGRA : MODE_BGR;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = bitmap->bits;
    config.output.u.RGBA.stride = (int)bitmap->stride;
    config.output.u.RGBA.size = bitmap->stride * (size_t)bitmap->height;
    result = result_of(WebPDecode(bytes, size, &config));
    WebPFreeDecBuffer(&config.output);
    return result;
}

/* The frames of an animation, from its chunks alone: libwebp's animation
 * decoder would allocate its canvas first, however large the file declares
 * it. */
static int count_frames(const unsigned char* bytes, size_t size, uint32_t* count)
{
    WebPData data = {bytes, size};
    WebPDemuxer* demuxer = WebPDemux(&data);
    if (!demuxer)
        return KELVANE_SPI_BROKEN_DATA;
    *count = WebPDemuxGetI(demuxer, WEBP_FF_FRAME_COUNT);
    WebPDemuxDelete(demuxer);
    return *count > 0 ? KELVANE_SPI_OK : KELVANE_SPI_BROKEN_DATA;
}

/* The canvas after frame `number` of an animation, 0 the first. */
static int decode_frame(const unsigned char* bytes, size_t size, uint32_t number, struct spi_bitmap* bitmap)
{
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        return KELVANE_SPI_NOT_IMPLEMENTED;
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    WebPData data = {bytes, size};
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (!decoder)
        return KELVANE_SPI_BROKEN_DATA;
    WebPAnimInfo info;
    int result = KELVANE_SPI_BROKEN_DATA;
    uint8_t* canvas = NULL;
    int timestamp = 0;
    if (WebPAnimDecoderGetInfo(decoder, &info) && number < info.frame_count) {
        result = spi_bitmap_create(bitmap, info.canvas_width, info.canvas_height, 32);
        for (uint32_t frame = 0; frame <= number && result == KELVANE_SPI_OK; ++frame)
            if (!WebPAnimDecoderGetNext(decoder, &canvas, &timestamp))
                result = KELVANE_SPI_BROKEN_DATA;
    }
    if (result == KELVANE_SPI_OK)
        for (int32_t y = 0; y < bitmap->height; ++y)
            spi_bitmap_put_rgb_row(bitmap, y, canvas + (size_t)y * 4 * (size_t)bitmap->width, 4);
    WebPAnimDecoderDelete(decoder);
    return result;
}

/* The ICCP chunk, when the file has one. */
static int read_colour(const unsigned char* bytes, size_t size, struct kelvane_spi_picture* picture)
{
    WebPData data = {bytes, size};
    WebPDemuxer* demuxer = WebPDemux(&data);
    if (!demuxer)
        return KELVANE_SPI_OK;
    int result = KELVANE_SPI_OK;
    WebPChunkIterator chunk;
    if ((WebPDemuxGetI(demuxer, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) && WebPDemuxGetChunk(demuxer, "ICCP", 1, &chunk)) {
        result = spi_picture_set_icc(picture, chunk.chunk.bytes, chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demuxer);
    return result;
}

static int read_picture(const char* path, long offset, struct kelvane_spi_picture* picture)
{
    unsigned char* bytes;
    size_t size;
    WebPBitstreamFeatures features;
    struct spi_bitmap out;
    memset(&out, 0, sizeof out);
    int result = read_features(path, offset, &bytes, &size, &features);
    if (result == KELVANE_SPI_OK && spi_picture_counts_frames_only(picture)) {
        uint32_t count = 1;
        if (features.has_animation)
            result = count_frames(bytes, size, &count);
        spi_picture_set_frame_count(picture, count);
        free(bytes);
        return result;
    }
    const uint32_t frame = spi_picture_frame(picture);
    if (result == KELVANE_SPI_OK && !features.has_animation && frame > 0)
        result = KELVANE_SPI_BROKEN_DATA;
    if (result == KELVANE_SPI_OK && (!spi_bitmap_fits(features.width, features.height, 32) ||
                                     !spi_picture_memory_allows(picture, reading_bytes(size, &features))))
        result = KELVANE_SPI_NO_MEMORY;
    if (result == KELVANE_SPI_OK)
        result = features.has_animation ? decode_frame(bytes, size, frame, &out)
                                        : decode_still(bytes, size, &features, picture, &out);
    if (result == KELVANE_SPI_OK)
        result = read_colour(bytes, size, picture);
    if (result == KELVANE_SPI_OK) {
        spi_bitmap_hand_over_picture(&out, picture);
    } else {
        spi_bitmap_discard(&out);
        spi_picture_discard(picture);
    }
    free(bytes);
    return result;
}

SPI_PICTURE_EXPORTS(read_picture)
