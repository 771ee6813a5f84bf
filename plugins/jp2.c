/*
 * jp2.spi - JPEG 2000 pictures through OpenJPEG: the JP2 box format and
 * bare J2K code streams; gray or colour, with or without alpha, of any
 * depth up to 16 bits and more (cut to 8, or of 9 to 16 bits with a profile
 * the host converts handed over in 16 bits), sYCC turned into RGB, chroma
 * planes of lower resolution widened to the picture's, a colour box's ICC
 * profile handed over through GetPictureEx. The picture's size
 * is checked from its header before anything is decoded; OpenJPEG's
 * messages are kept by the reader, never printed.
 */
#include "jp2_picture.h"
#include "spi_bitmap.h"

#include <openjpeg.h>

#include <stdlib.h>
#include <string.h>
#include <strings.h>

static const char* const info_texts[] = {"00IN", "Kelvane JPEG 2000 reader 1.0 (OpenJPEG)",
                                         "*.jp2;*.jpx;*.jpf;*.j2k;*.j2c;*.jpc", "JPEG 2000"};

KELVANE_SPI_EXPORT int GetPluginInfo(int info_number, char* buffer, int buffer_length)
{
    return spi_plugin_info(info_texts, (int)(sizeof info_texts / sizeof info_texts[0]), info_number, buffer,
                           buffer_length);
}

/* The 12-byte signature box that starts every JP2 file. */
static const unsigned char jp2_signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};

/* A code stream starts with its SOC marker followed by the SIZ marker. */
static int is_code_stream(const unsigned char* head)
{
    return head[0] == 0xFF && head[1] == 0x4F && head[2] == 0xFF && head[3] == 0x51;
}

KELVANE_SPI_EXPORT int IsSupported(const char* path, const unsigned char* head)
{
    (void)path;
    return memcmp(head, jp2_signature, sizeof jp2_signature) == 0 || is_code_stream(head);
}

/* The file's bytes as an OpenJPEG stream. */
struct memory_stream {
    const unsigned char* bytes;
    size_t size;
    size_t at;
};

static OPJ_SIZE_T stream_read(void* buffer, OPJ_SIZE_T count, void* data)
{
    struct memory_stream* stream = data;
    if (stream->at >= stream->size)
        return (OPJ_SIZE_T)-1;
    const size_t left = stream->size - stream->at;
    const size_t taken = count < left ? count : left;
    memcpy(buffer, stream->bytes + stream->at, taken);
    stream->at += taken;
    return taken;
}

/* As on a file, a skip may go past the end; the next read then ends. */
static OPJ_OFF_T stream_skip(OPJ_OFF_T count, void* data)
{
    struct memory_stream* stream = data;
    if (count < 0 && (uint64_t)-count > stream->at)
        return -1;
    if (count >= 0 && (uint64_t)count > stream->size - stream->at)
        stream->at = stream->size;
    else
        stream->at = (size_t)((OPJ_OFF_T)stream->at + count);
    return count;
}

static OPJ_BOOL stream_seek(OPJ_OFF_T to, void* data)
{
    struct memory_stream* stream = data;
    if (to < 0 || (uint64_t)to > stream->size)
        return OPJ_FALSE;
    stream->at = (size_t)to;
    return OPJ_TRUE;
}

struct decoding {
    unsigned char* bytes;
    struct memory_stream source;
    opj_stream_t* stream;
    opj_codec_t* codec;
    opj_image_t* image;
    /* OpenJPEG reports through messages: the last error is kept, and tells
     * a lack of memory from damage. */
    char last_error[160];
};

static void keep_error(const char* message, void* data)
{
    struct decoding* decoding = data;
    strncpy(decoding->last_error, message, sizeof decoding->last_error - 1);
}

/* Information and warnings are of no use to the host. */
static void drop_message(const char* message, void* data)
{
    (void)message;
    (void)data;
}

static int failure_result(const struct decoding* decoding)
{
    const char* text = decoding->last_error;
    for (; *text; ++text)
        if (strncasecmp(text, "memory", 6) == 0 || strncasecmp(text, "alloc", 5) == 0)
            return KELVANE_SPI_NO_MEMORY;
    return KELVANE_SPI_BROKEN_DATA;
}

static void end_decoding(struct decoding* decoding)
{
    if (decoding->image)
        opj_image_destroy(decoding->image);
    if (decoding->codec)
        opj_destroy_codec(decoding->codec);
    if (decoding->stream)
        opj_stream_destroy(decoding->stream);
    free(decoding->bytes);
}

/* Opens the file and reads its header: the image's size and components,
 * without their samples. */
static int read_header(const char* path, long offset, struct decoding* decoding)
{
    memset(decoding, 0, sizeof *decoding);
    size_t size = 0;
    int result = spi_read_file(path, offset, &decoding->bytes, &size);
    if (result != KELVANE_SPI_OK)
        return result;
    if (size < sizeof jp2_signature)
        return KELVANE_SPI_BROKEN_DATA;
    const int boxed = memcmp(decoding->bytes, jp2_signature, sizeof jp2_signature) == 0;
    if (!boxed && !is_code_stream(decoding->bytes))
        return KELVANE_SPI_UNKNOWN_FORMAT;
    decoding->source = (struct memory_stream){decoding->bytes, size, 0};
    decoding->stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    decoding->codec = opj_create_decompress(boxed ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    if (!decoding->stream || !decoding->codec)
        return KELVANE_SPI_NO_MEMORY;
    opj_stream_set_user_data(decoding->stream, &decoding->source, NULL);
    opj_stream_set_user_data_length(decoding->stream, size);
    opj_stream_set_read_function(decoding->stream, stream_read);
    opj_stream_set_skip_function(decoding->stream, stream_skip);
    opj_stream_set_seek_function(decoding->stream, stream_seek);
    opj_set_error_handler(decoding->codec, keep_error, decoding);
    opj_set_warning_handler(decoding->codec, drop_message, NULL);
    opj_set_info_handler(decoding->codec, drop_message, NULL);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(decoding->codec, &parameters) ||
        !opj_read_header(decoding->stream, decoding->codec, &decoding->image) || !decoding->image)
        return failure_result(decoding);
    return KELVANE_SPI_OK;
}

/* The header and the layout it gives the picture; end_decoding follows,
 * whatever the result. */
static int read_layout(const char* path, long offset, struct decoding* decoding, struct jp2_layout* layout)
{
    const int result = read_header(path, offset, decoding);
    return result == KELVANE_SPI_OK ? jp2_layout_of(decoding->image, layout) : result;
}

KELVANE_SPI_EXPORT int GetPictureInfo(const char* path, long offset, unsigned int flag,
                                      struct kelvane_spi_picture_info* info)
{
    (void)flag;
    struct decoding decoding;
    struct jp2_layout layout;
    int result = read_layout(path, offset, &decoding, &layout);
    if (result == KELVANE_SPI_OK) {
        info->left = 0;
        info->top = 0;
        info->width = (int32_t)layout.width;
        info->height = (int32_t)layout.height;
        info->colour_depth = layout.alpha >= 0 ? 32 : 24;
        info->info_text = NULL;
    }
    end_decoding(&decoding);
    return result;
}

/* The file in memory, OpenJPEG's samples (32 bits each, for every
 * component at its own resolution), as many again for the largest tile the
 * header lays out (the working buffers OpenJPEG decodes a tile into), and
 * the bitmap. OpenJPEG takes no allocator or limit: jp2_layout_of bounds
 * the samples, this is what the host budgets and what the reading checks
 * against the host's limit before OpenJPEG decodes. */
static uint64_t reading_bytes(const struct decoding* decoding, const struct jp2_layout* layout)
{
    opj_codestream_info_v2_t* info = opj_get_cstr_info(decoding->codec);
    /* Without the tiles' layout, the whole picture as one tile. */
    const uint64_t tile_width = info && info->tdx < layout->width ? info->tdx : layout->width;
    const uint64_t tile_height = info && info->tdy < layout->height ? info->tdy : layout->height;
    if (info)
        opj_destroy_cstr_info(&info);
    uint64_t samples = 0;
    for (uint32_t c = 0; c < decoding->image->numcomps; ++c) {
        const opj_image_comp_t* component = &decoding->image->comps[c];
        const uint64_t dx = component->dx ? component->dx : 1;
        const uint64_t dy = component->dy ? component->dy : 1;
        const uint64_t pixels = spi_bytes_times((layout->width + dx - 1) / dx, (layout->height + dy - 1) / dy);
        const uint64_t tile_pixels = spi_bytes_times((tile_width + dx - 1) / dx, (tile_height + dy - 1) / dy);
        samples = spi_bytes_plus(samples, spi_bytes_times(spi_bytes_plus(pixels, tile_pixels), 4));
    }
    const uint64_t peak = spi_bytes_plus(decoding->source.size, samples);
    return spi_bytes_plus(peak, spi_bitmap_bytes(layout->width, layout->height, layout->alpha >= 0 ? 32 : 24));
}

KELVANE_SPI_EXPORT int GetPictureCost(const char* path, long offset, struct kelvane_spi_cost* cost)
{
    struct decoding decoding;
    struct jp2_layout layout;
    int result = read_layout(path, offset, &decoding, &layout);
    if (result == KELVANE_SPI_OK) {
        uint32_t bits = 0;
        for (uint32_t c = 0; c < decoding.image->numcomps; ++c)
            bits = decoding.image->comps[c].prec > bits ? decoding.image->comps[c].prec : bits;
        spi_cost_set(cost, layout.width, layout.height, decoding.image->numcomps, bits, 1,
                     reading_bytes(&decoding, &layout));
    }
    end_decoding(&decoding);
    return result;
}

/* The picture, and the ICC profile of a JP2 colour box, which OpenJPEG
 * hands over beside the decoded image. */
static int read_picture(const char* path, long offset, struct kelvane_spi_picture* picture)
{
    struct decoding decoding;
    struct jp2_layout layout;
    int result = read_layout(path, offset, &decoding, &layout);
    if (result == KELVANE_SPI_OK && !spi_picture_memory_allows(picture, reading_bytes(&decoding, &layout)))
        result = KELVANE_SPI_NO_MEMORY;
    /* The layout has bounded the picture and its samples: now decode. */
    if (result == KELVANE_SPI_OK && (!opj_decode(decoding.codec, decoding.stream, decoding.image) ||
                                     !opj_end_decompress(decoding.codec, decoding.stream)))
        result = failure_result(&decoding);
    if (result == KELVANE_SPI_OK)
        result = spi_picture_set_icc(picture, decoding.image->icc_profile_buf, decoding.image->icc_profile_len);
    struct spi_bitmap out;
    /* Deeper samples stay whole for the host's conversion of their colour. */
    if (result == KELVANE_SPI_OK)
        result =
            jp2_make_bitmap(decoding.image, &layout,
                            spi_picture_wants_16_bits(picture) && jp2_has_deep_samples(decoding.image, &layout), &out);
    if (result == KELVANE_SPI_OK)
        spi_bitmap_hand_over_picture(&out, picture);
    else
        spi_picture_discard(picture);
    end_decoding(&decoding);
    return result;
}

SPI_PICTURE_EXPORTS(read_picture)
