// The picture goes to libavif as red, green, blue (and alpha) rows of 8 bits
// in full range, converted to YUV by the library with the colour signalled
// as sRGB (primaries 1, transfer 13, matrix 6, or the identity matrix for
// lossless), one encoder thread: what avifenc does with a PNG.
#include "formats/avif_write.h"

#include "formats/encoder_pixels.h"

#include <avif/avif.h>

#include <algorithm>
#include <cmath>

namespace kelvane {

namespace {

// The coarse end of the AV1 quantizer scale used by libavif, whose other end, 0, is lossless.
constexpr int worst_quantizer = 63;

// Owns the libavif objects of one encode, so that each early return in avif_write frees them.
// Image and encoder may be null, which the destructor allows for; copying is deleted because two
// copies would free the same objects twice.
struct t_avif {
    avifImage* image = nullptr;
    avifEncoder* encoder = avifEncoderCreate();
    avifRWData encoded = AVIF_DATA_EMPTY;
    ~t_avif()
    {
        avifRWDataFree(&encoded);
        if (encoder)
            avifEncoderDestroy(encoder);
        if (image)
            avifImageDestroy(image);
    }
    t_avif() = default;
    t_avif(const t_avif&) = delete;
    t_avif& operator=(const t_avif&) = delete;
};

// Lossless overrides the chosen sampling: reduced chroma would discard samples, and the identity
// matrix needs all three planes at full size.
avifPixelFormat pixel_format(const t_avif_options& options)
{
    if (options.lossless)
        return AVIF_PIXEL_FORMAT_YUV444;
    switch (options.sampling) {
    case t_avif_sampling::yuv422: return AVIF_PIXEL_FORMAT_YUV422;
    case t_avif_sampling::yuv420: return AVIF_PIXEL_FORMAT_YUV420;
    case t_avif_sampling::yuv444: break;
    }
    return AVIF_PIXEL_FORMAT_YUV444;
}

void set_quantizers(avifEncoder& encoder, const t_avif_options& options)
{
    // Set ahead of the branch, so alpha is kept exactly in lossy output too.
    encoder.minQuantizerAlpha = AVIF_QUANTIZER_LOSSLESS;
    encoder.maxQuantizerAlpha = AVIF_QUANTIZER_LOSSLESS;
    if (options.lossless) {
        encoder.minQuantizer = AVIF_QUANTIZER_LOSSLESS;
        encoder.maxQuantizer = AVIF_QUANTIZER_LOSSLESS;
        return;
    }
    const int quality = std::clamp(options.quality, 0, 100);
    // Quality 60 gives 40 × 63 / 100 = 25.2, rounded to 25, and so the range 24 to 26. At the ends
    // the range is cut to stay on the scale: quality 100 gives 0 to 1, quality 0 gives 62 to 63.
    const int middle = static_cast<int>(std::lround((100 - quality) * worst_quantizer / 100.0));
    encoder.minQuantizer = std::max(middle - 1, 0);
    encoder.maxQuantizer = std::min(middle + 1, worst_quantizer);
}

}  // namespace

t_encode_status avif_write(const t_avif_options& options, const t_image& image, const t_kept_metadata& metadata,
                           platform::File& output)
{
    const t_encoder_pixels pixels(image);
    if (!pixels.data())
        return t_encode_status::no_memory;
    t_avif avif;
    avif.image = avifImageCreate(pixels.width(), pixels.height(), 8, pixel_format(options));
    if (!avif.image || !avif.encoder)
        return t_encode_status::no_memory;
    // Range and matrix must be in place before avifImageRGBToYUV, which reads them from the image
    // to choose its arithmetic. The identity matrix stores the RGB samples themselves as planes,
    // avoiding the rounding of a colour conversion.
    avif.image->yuvRange = AVIF_RANGE_FULL;
    avif.image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
    avif.image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
    avif.image->matrixCoefficients =
        options.lossless ? AVIF_MATRIX_COEFFICIENTS_IDENTITY : AVIF_MATRIX_COEFFICIENTS_BT601;

    avifRGBImage rgb;
    // Takes size and depth from the image, so it follows the image's creation; the format, pixels
    // and row size set next replace its defaults.
    avifRGBImageSetDefaults(&rgb, avif.image);
    rgb.format = pixels.channels() == 4 ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
    // The library only reads the pixels; its structure has no const.
    rgb.pixels = const_cast<std::uint8_t*>(pixels.data());
    rgb.rowBytes = static_cast<std::uint32_t>(pixels.stride());
    const avifResult converted = avifImageRGBToYUV(avif.image, &rgb);
    if (converted != AVIF_RESULT_OK)
        return converted == AVIF_RESULT_OUT_OF_MEMORY ? t_encode_status::no_memory : t_encode_status::encoder_failed;
    if (!metadata.icc.empty())
        avifImageSetProfileICC(avif.image, metadata.icc.data(), metadata.icc.size());
    if (!metadata.exif.empty())
        avifImageSetMetadataExif(avif.image, metadata.exif.data(), metadata.exif.size());
    if (!metadata.xmp.empty())
        avifImageSetMetadataXMP(avif.image, metadata.xmp.data(), metadata.xmp.size());

    avif.encoder->maxThreads = 1;
    // Values outside 0 to 10 are pulled to the nearest end, so they do not make the encode fail.
    avif.encoder->speed = std::clamp(options.speed, AVIF_SPEED_SLOWEST, AVIF_SPEED_FASTEST);
    set_quantizers(*avif.encoder, options);
    // The whole file is built in memory first, so a failed encode returns before anything is
    // written to the output.
    const avifResult written = avifEncoderWrite(avif.encoder, avif.image, &avif.encoded);
    if (written != AVIF_RESULT_OK)
        return written == AVIF_RESULT_OUT_OF_MEMORY ? t_encode_status::no_memory : t_encode_status::encoder_failed;
    return write_encoded(avif.encoded.data, avif.encoded.size, output);
}

}  // namespace kelvane
