// The picture goes to libwebp as red, green, blue (and alpha) rows; lossless
// pictures in ARGB with `exact`, so that no colour under full transparency
// is changed, lossy ones straight to YUV as cwebp does. With metadata the
// bitstream is wrapped by the muxer into the extended layout.
#include "formats/webp_write.h"

#include "formats/encoder_pixels.h"

#include <webp/encode.h>
#include <webp/mux.h>

namespace kelvane {

namespace {

// Holds the picture and the growing output buffer of one encode, so that each early return in
// webp_write frees both. WebPPictureFree releases the pixel planes but not the writer's buffer,
// hence the second call in the destructor.
struct t_picture {
    WebPPicture picture;
    WebPMemoryWriter memory;
    t_picture()
    {
        WebPPictureInit(&picture);
        WebPMemoryWriterInit(&memory);
    }
    ~t_picture()
    {
        WebPPictureFree(&picture);
        WebPMemoryWriterClear(&memory);
    }
    // A copy would share the raw pointers of both members and free them twice.
    t_picture(const t_picture&) = delete;
    t_picture& operator=(const t_picture&) = delete;
};

// Owns the muxer and the file it assembles. WebPMuxNew can give null, which the user of this
// struct must test before the first call on it.
struct t_mux {
    WebPMux* mux = WebPMuxNew();
    WebPData assembled{};
    t_mux() { WebPDataInit(&assembled); }
    ~t_mux()
    {
        WebPDataClear(&assembled);
        WebPMuxDelete(mux);
    }
    t_mux(const t_mux&) = delete;
    t_mux& operator=(const t_mux&) = delete;
};

// An empty block counts as success and adds no chunk. The final 0 makes the muxer refer to the
// bytes instead of copying them, so they must live until WebPMuxAssemble has run.
bool set_chunk(WebPMux* mux, const char* name, const std::vector<std::uint8_t>& bytes)
{
    const WebPData data{bytes.data(), bytes.size()};
    return bytes.empty() || WebPMuxSetChunk(mux, name, &data, 0) == WEBP_MUX_OK;
}

t_encode_status write_with_metadata(const WebPMemoryWriter& memory, const t_kept_metadata& metadata,
                                    platform::File& output)
{
    t_mux mux;
    if (!mux.mux)
        return t_encode_status::no_memory;
    const WebPData bitstream{memory.mem, memory.size};
    // The tags are four characters long, so "XMP " needs its trailing space. The || chain stops at
    // the first failure, and assembly comes last because it reads what the earlier calls set.
    if (WebPMuxSetImage(mux.mux, &bitstream, 0) != WEBP_MUX_OK || !set_chunk(mux.mux, "ICCP", metadata.icc) ||
        !set_chunk(mux.mux, "EXIF", metadata.exif) || !set_chunk(mux.mux, "XMP ", metadata.xmp) ||
        WebPMuxAssemble(mux.mux, &mux.assembled) != WEBP_MUX_OK)
        return t_encode_status::encoder_failed;
    // The assembled bytes belong to mux, so they are written before it goes out of scope.
    return write_encoded(mux.assembled.bytes, mux.assembled.size, output);
}

}  // namespace

t_encode_status webp_write(const t_webp_options& options, const t_image& image, const t_kept_metadata& metadata,
                           platform::File& output)
{
    if (image.width > webp_max_side || image.height > webp_max_side)
        return t_encode_status::too_large_for_format;
    WebPConfig config;
    if (!WebPConfigInit(&config))
        return t_encode_status::encoder_failed;
    config.quality = static_cast<float>(options.quality);
    config.method = options.method;
    config.lossless = options.lossless ? 1 : 0;
    config.exact = options.lossless ? 1 : 0;
    if (!WebPValidateConfig(&config))
        return t_encode_status::encoder_failed;

    const t_encoder_pixels pixels(image);
    if (!pixels.data())
        return t_encode_status::no_memory;
    t_picture picture;
    // Must be set before the import, which fills either the ARGB or the YUV planes according to
    // this flag; width and height are likewise read there to allocate them.
    picture.picture.use_argb = config.lossless;
    picture.picture.width = static_cast<int>(pixels.width());
    picture.picture.height = static_cast<int>(pixels.height());
    const int stride = static_cast<int>(pixels.stride());
    const int imported = pixels.channels() == 4 ? WebPPictureImportRGBA(&picture.picture, pixels.data(), stride)
                                                : WebPPictureImportRGB(&picture.picture, pixels.data(), stride);
    if (!imported)
        return t_encode_status::no_memory;
    // The encoder hands its output to this callback piece by piece, and custom_ptr tells the
    // callback which buffer to append to.
    picture.picture.writer = WebPMemoryWrite;
    picture.picture.custom_ptr = &picture.memory;
    if (!WebPEncode(&config, &picture.picture))
        return picture.picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY ? t_encode_status::no_memory
                                                                         : t_encode_status::encoder_failed;
    // Without metadata the encoder's output is already a complete WebP file and needs no muxer.
    if (metadata.icc.empty() && metadata.exif.empty() && metadata.xmp.empty())
        return write_encoded(picture.memory.mem, picture.memory.size, output);
    return write_with_metadata(picture.memory, metadata, output);
}

}  // namespace kelvane
