// One frame through the encoder in a single thread, the output taken in
// chunks as the library gives it. Pixels go as 8-bit red, green, blue (and
// alpha) in sRGB, perceptual intent; lossy frames in the encoder's own colour space, lossless
// ones in the original.
#include "formats/jxl_write.h"

#include "formats/encoder_pixels.h"

#include <jxl/encode.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelvane {

namespace {

constexpr std::size_t output_chunk = 1 << 20;

struct t_encoder {
    JxlEncoder* encoder = JxlEncoderCreate(nullptr);
    ~t_encoder()
    {
        if (encoder)
            JxlEncoderDestroy(encoder);
    }
    t_encoder() = default;
    t_encoder(const t_encoder&) = delete;
    t_encoder& operator=(const t_encoder&) = delete;
};

t_encode_status status_of(JxlEncoder* encoder)
{
    return JxlEncoderGetError(encoder) == JXL_ENC_ERR_OOM ? t_encode_status::no_memory
                                                          : t_encode_status::encoder_failed;
}

// Takes the encoded bytes once the input is closed.
t_encode_status write_output(JxlEncoder* encoder, platform::File& output)
{
    std::vector<std::uint8_t> chunk(output_chunk);
    for (;;) {
        std::uint8_t* next = chunk.data();
        std::size_t room = chunk.size();
        const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder, &next, &room);
        if (status == JXL_ENC_ERROR)
            return status_of(encoder);
        const auto produced = static_cast<std::size_t>(next - chunk.data());
        if (write_encoded(chunk.data(), produced, output) != t_encode_status::ok)
            return t_encode_status::write_failed;
        if (status == JXL_ENC_SUCCESS)
            return t_encode_status::ok;
    }
}

JxlEncoderFrameSettings* frame_settings(JxlEncoder* encoder, int effort)
{
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder, nullptr);
    if (settings && JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT,
                                                     std::clamp(effort, 1, 9)) != JXL_ENC_SUCCESS)
        return nullptr;
    return settings;
}

// The Exif box (a four-byte offset to the TIFF header, 0, then the TIFF)
// and the "xml " box of the XMP packet.
bool add_boxes(JxlEncoder* encoder, const t_kept_metadata& metadata)
{
    if (metadata.exif.empty() && metadata.xmp.empty())
        return true;
    if (JxlEncoderUseBoxes(encoder) != JXL_ENC_SUCCESS)
        return false;
    if (!metadata.exif.empty()) {
        std::vector<std::uint8_t> box(4, 0);
        box.insert(box.end(), metadata.exif.begin(), metadata.exif.end());
        const JxlBoxType type = {'E', 'x', 'i', 'f'};
        if (JxlEncoderAddBox(encoder, type, box.data(), box.size(), JXL_FALSE) != JXL_ENC_SUCCESS)
            return false;
    }
    const JxlBoxType xml = {'x', 'm', 'l', ' '};
    return metadata.xmp.empty() ||
           JxlEncoderAddBox(encoder, xml, metadata.xmp.data(), metadata.xmp.size(), JXL_FALSE) == JXL_ENC_SUCCESS;
}

// Whether the frame the JPEG declares fits the memory cap as a 24-bit
// picture, which bounds what the library allocates for its coefficients:
// the segments are walked up to the first frame header. False also when
// none is found before the data ends or a scan starts.
bool jpeg_frame_fits(std::span<const std::uint8_t> jpeg)
{
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const std::uint8_t marker = jpeg[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
        if (marker == 0xDA || length < 2 || at + 2 + length > jpeg.size())
            return false;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 8)
                return false;
            const std::int64_t height = std::int64_t{jpeg[at + 5]} << 8 | jpeg[at + 6];
            const std::int64_t width = std::int64_t{jpeg[at + 7]} << 8 | jpeg[at + 8];
            return image_block_size(0, width, height, 24).has_value();
        }
        at += 2 + length;
    }
    return false;
}

bool set_picture(JxlEncoder* encoder, const t_jxl_options& options, const t_encoder_pixels& pixels,
                 const std::vector<std::uint8_t>& icc)
{
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = pixels.width();
    info.ysize = pixels.height();
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    info.uses_original_profile = options.lossless ? JXL_TRUE : JXL_FALSE;
    if (pixels.channels() == 4) {
        info.alpha_bits = 8;
        info.num_extra_channels = 1;
    }
    if (JxlEncoderSetBasicInfo(encoder, &info) != JXL_ENC_SUCCESS)
        return false;
    if (!icc.empty())
        return JxlEncoderSetICCProfile(encoder, icc.data(), icc.size()) == JXL_ENC_SUCCESS;
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
    // As cjxl signals an sRGB input.
    colour.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
    return JxlEncoderSetColorEncoding(encoder, &colour) == JXL_ENC_SUCCESS;
}

}  // namespace

float jxl_distance(int quality)
{
    const double q = std::clamp(quality, 0, 100);
    if (q >= 30)
        return static_cast<float>(0.1 + (100 - q) * 0.09);
    return static_cast<float>(6.4 + std::pow(2.5, (30 - q) / 5.0) / 6.25);
}

t_encode_status jxl_write(const t_jxl_options& options, const t_image& image, const t_kept_metadata& metadata,
                          platform::File& output)
{
    const t_encoder_pixels pixels(image);
    if (!pixels.data())
        return t_encode_status::no_memory;
    t_encoder owner;
    JxlEncoder* encoder = owner.encoder;
    if (!encoder)
        return t_encode_status::no_memory;
    if (!set_picture(encoder, options, pixels, metadata.icc) || !add_boxes(encoder, metadata))
        return status_of(encoder);
    JxlEncoderFrameSettings* settings = frame_settings(encoder, options.effort);
    if (!settings)
        return status_of(encoder);
    const bool quality_set =
        options.lossless ? JxlEncoderSetFrameLossless(settings, JXL_TRUE) == JXL_ENC_SUCCESS
                         : JxlEncoderSetFrameDistance(settings, jxl_distance(options.quality)) == JXL_ENC_SUCCESS;
    if (!quality_set)
        return status_of(encoder);
    const JxlPixelFormat format{pixels.channels(), JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    const std::size_t bytes = static_cast<std::size_t>(pixels.stride()) * pixels.height();
    if (JxlEncoderAddImageFrame(settings, &format, pixels.data(), bytes) != JXL_ENC_SUCCESS)
        return status_of(encoder);
    JxlEncoderCloseInput(encoder);
    return write_output(encoder, output);
}

t_encode_status jxl_recompress_jpeg(int effort, std::span<const std::uint8_t> jpeg, platform::File& output)
{
    if (!jpeg_frame_fits(jpeg))
        return jpeg.size() > 2 && jpeg[0] == 0xFF && jpeg[1] == 0xD8 ? t_encode_status::no_memory
                                                                     : t_encode_status::encoder_failed;
    t_encoder owner;
    JxlEncoder* encoder = owner.encoder;
    if (!encoder)
        return t_encode_status::no_memory;
    // With boxes the library also puts the JPEG's EXIF in an Exif box, where
    // readers of the picture look for it, as cjxl has it.
    if (JxlEncoderUseBoxes(encoder) != JXL_ENC_SUCCESS)
        return status_of(encoder);
    if (JxlEncoderStoreJPEGMetadata(encoder, JXL_TRUE) != JXL_ENC_SUCCESS)
        return status_of(encoder);
    JxlEncoderFrameSettings* settings = frame_settings(encoder, effort);
    if (!settings)
        return status_of(encoder);
    if (JxlEncoderAddJPEGFrame(settings, jpeg.data(), jpeg.size()) != JXL_ENC_SUCCESS)
        return status_of(encoder);
    JxlEncoderCloseInput(encoder);
    return write_output(encoder, output);
}

}  // namespace kelvane
