#include "imaging/colour_profile.h"

#include <lcms2.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace kelvane {

namespace {

// One owner for each LittleCMS handle.
struct t_profile_closer {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using t_profile = std::unique_ptr<void, t_profile_closer>;

using t_transform = t_colour_transform;

t_profile open_profile(std::span<const std::uint8_t> icc)
{
    if (icc.size() < 132 || icc.size() > 0xFFFFFFFFu)
        return nullptr;
    t_profile profile(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
    if (!profile)
        return nullptr;
    // Device links and abstract profiles do not describe a picture's colours.
    cmsProfileClassSignature kind = cmsGetDeviceClass(profile.get());
    if (kind == cmsSigLinkClass || kind == cmsSigAbstractClass || kind == cmsSigNamedColorClass)
        return nullptr;
    return profile;
}

t_transform make_transform(void* from, cmsUInt32Number from_format, cmsUInt32Number to_format)
{
    t_profile srgb(cmsCreate_sRGBProfile());
    if (!srgb)
        return nullptr;
    return t_transform(
        cmsCreateTransform(from, from_format, srgb.get(), to_format, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE));
}

bool names_srgb(void* profile)
{
    char text[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
    return std::strstr(text, "sRGB") != nullptr;
}

bool same_colorant(void* profile, void* srgb, cmsTagSignature tag)
{
    const auto* a = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tag));
    const auto* b = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb, tag));
    constexpr double tolerance = 0.002;
    return a && b && std::fabs(a->X - b->X) < tolerance && std::fabs(a->Y - b->Y) < tolerance &&
           std::fabs(a->Z - b->Z) < tolerance;
}

bool same_curve(void* profile, void* srgb, cmsTagSignature tag)
{
    const auto* a = static_cast<const cmsToneCurve*>(cmsReadTag(profile, tag));
    const auto* b = static_cast<const cmsToneCurve*>(cmsReadTag(srgb, tag));
    if (!a || !b)
        return false;
    for (int step = 0; step <= 32; ++step) {
        const float x = static_cast<float>(step) / 32.0f;
        if (std::fabs(cmsEvalToneCurveFloat(a, x) - cmsEvalToneCurveFloat(b, x)) > 0.002f)
            return false;
    }
    return true;
}

bool matches_srgb(void* profile)
{
    if (cmsGetColorSpace(profile) != cmsSigRgbData)
        return false;
    t_profile srgb(cmsCreate_sRGBProfile());
    if (!srgb)
        return false;
    for (cmsTagSignature tag : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag})
        if (!same_colorant(profile, srgb.get(), tag))
            return false;
    for (cmsTagSignature tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag})
        if (!same_curve(profile, srgb.get(), tag))
            return false;
    return true;
}

void convert_palette(void* transform, cmsColorSpaceSignature space, std::uint8_t* palette, int entries)
{
    std::vector<std::uint8_t> in(static_cast<std::size_t>(entries) * 3);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(entries) * 3);
    for (int i = 0; i < entries; ++i) {
        if (space == cmsSigGrayData)
            in[static_cast<std::size_t>(i)] = palette[4 * i + 1];
        else
            std::memcpy(&in[3 * static_cast<std::size_t>(i)], palette + 4 * i, 3);
    }
    cmsDoTransform(transform, in.data(), out.data(), static_cast<cmsUInt32Number>(entries));
    for (int i = 0; i < entries; ++i)
        std::memcpy(palette + 4 * i, &out[3 * static_cast<std::size_t>(i)], 3);
}

}  // namespace

void t_colour_transform_deleter::operator()(void* transform) const { cmsDeleteTransform(transform); }

bool icc_is_srgb(std::span<const std::uint8_t> icc)
{
    t_profile profile = open_profile(icc);
    return profile && (names_srgb(profile.get()) || matches_srgb(profile.get()));
}

bool convert_to_srgb(t_load_image& image, std::span<const std::uint8_t> icc)
{
    t_profile profile = open_profile(icc);
    if (!profile || !image.pixels)
        return false;
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile.get());
    const bool palette_image = image.bit_count == 1 || image.bit_count == 4 || image.bit_count == 8;
    if (space != cmsSigRgbData && !(space == cmsSigGrayData && palette_image))
        return false;
    if (!palette_image && image.bit_count != 24)
        return false;
    const cmsUInt32Number from_format = space == cmsSigGrayData ? TYPE_GRAY_8 : TYPE_BGR_8;
    t_transform transform = make_transform(profile.get(), from_format, TYPE_BGR_8);
    if (!transform)
        return false;
    if (palette_image) {
        if (!image.palette)
            return false;
        convert_palette(transform.get(), space, image.palette, 1 << image.bit_count);
        return true;
    }
    const std::uint64_t stride = row_stride(image.width, 24);
    for (std::int32_t row = 0; row < image.height; ++row) {
        std::uint8_t* pixels = image.pixels + stride * static_cast<std::uint64_t>(row);
        cmsDoTransform(transform.get(), pixels, pixels, static_cast<cmsUInt32Number>(image.width));
    }
    return true;
}

t_cmyk_converter::t_cmyk_converter(std::span<const std::uint8_t> icc, bool inverted) : inverted_(inverted)
{
    t_profile profile = open_profile(icc);
    if (!profile || cmsGetColorSpace(profile.get()) != cmsSigCmykData)
        return;
    transform_ = make_transform(profile.get(), inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, TYPE_BGR_8);
}

void t_cmyk_converter::convert(const std::uint8_t* cmyk, std::uint8_t* bgr, std::uint32_t pixels) const
{
    if (transform_) {
        cmsDoTransform(transform_.get(), cmyk, bgr, pixels);
        return;
    }
    // What is left of each ink's white: 255 − ink, or the stored value itself
    // when the samples are inverted.
    for (std::uint32_t i = 0; i < pixels; ++i) {
        const std::uint8_t* in = cmyk + 4 * i;
        std::uint8_t* out = bgr + 3 * i;
        unsigned white[4];
        for (int c = 0; c < 4; ++c)
            white[c] = inverted_ ? in[c] : 255u - in[c];
        out[0] = static_cast<std::uint8_t>(white[2] * white[3] / 255);
        out[1] = static_cast<std::uint8_t>(white[1] * white[3] / 255);
        out[2] = static_cast<std::uint8_t>(white[0] * white[3] / 255);
    }
}

}  // namespace kelvane
