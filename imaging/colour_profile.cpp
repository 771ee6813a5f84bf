#include "imaging/colour_profile.h"
#include "imaging/colour_matrix.h"
#include "platform/processor_share.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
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
    // An ICC header takes 128 bytes and the tag count four more, so anything shorter cannot be a
    // profile. The upper bound keeps the cast to LittleCMS's 32-bit size exact.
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

// The caller keeps ownership of the source profile. Both profiles may be closed once the transform
// exists, as LittleCMS does not need them to run it.
t_transform make_transform(void* from, cmsUInt32Number from_format, cmsUInt32Number to_format)
{
    t_profile srgb(cmsCreate_sRGBProfile());
    if (!srgb)
        return nullptr;
    return t_transform(
        cmsCreateTransform(from, from_format, srgb.get(), to_format, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE));
}

// How far a profile may stray from sRGB and still be taken for it: 0.002
// in each XYZ coordinate of a colorant or of the white point (the
// rounding of the 16.16 numbers profiles store, with room for writers
// that adapt to D50 slightly differently), and 0.002 of full scale at 33
// points of each tone curve (a third of an 8-bit level). Names and
// descriptions are never read: a profile is sRGB by what it does.
constexpr double xyz_tolerance = 0.002;
constexpr float curve_tolerance = 0.002f;

bool same_xyz(const cmsCIEXYZ& a, const cmsCIEXYZ& b)
{
    return std::fabs(a.X - b.X) < xyz_tolerance && std::fabs(a.Y - b.Y) < xyz_tolerance &&
           std::fabs(a.Z - b.Z) < xyz_tolerance;
}

bool same_colorant(void* profile, void* srgb, cmsTagSignature tag)
{
    const auto* a = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tag));
    const auto* b = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb, tag));
    return a && b && same_xyz(*a, *b);
}

// The media white point, when the profile records one, is the PCS white
// (D50, as version 4 profiles and most others store it) or sRGB's own D65
// (as older version 2 profiles store it beside D50-adapted colorants).
bool srgb_white(void* profile)
{
    const auto* white = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigMediaWhitePointTag));
    if (!white)
        return true;
    const cmsCIExyY d65_xyy = {0.3127, 0.3290, 1.0};
    cmsCIEXYZ d65;
    cmsxyY2XYZ(&d65, &d65_xyy);
    return same_xyz(*white, *cmsD50_XYZ()) || same_xyz(*white, d65);
}

bool same_curve(void* profile, void* srgb, cmsTagSignature tag)
{
    const auto* a = static_cast<const cmsToneCurve*>(cmsReadTag(profile, tag));
    const auto* b = static_cast<const cmsToneCurve*>(cmsReadTag(srgb, tag));
    if (!a || !b)
        return false;
    for (int step = 0; step <= 32; ++step) {
        const float x = static_cast<float>(step) / 32.0f;
        if (std::fabs(cmsEvalToneCurveFloat(a, x) - cmsEvalToneCurveFloat(b, x)) > curve_tolerance)
            return false;
    }
    return true;
}

bool matches_srgb(void* profile)
{
    // A table for the intent is what a conversion would follow, whatever
    // colorants stand beside it.
    if (cmsGetColorSpace(profile) != cmsSigRgbData || !cmsIsMatrixShaper(profile) ||
        cmsIsCLUT(profile, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT) || !srgb_white(profile))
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

// An RGB matrix-and-curves profile to sRGB in integers: each sample through
// its curve to 15-bit linear light, the 3 × 3 matrix from the profile's
// colorants to sRGB's (13-bit fixed point), and sRGB's inverse curve from a
// table over every 15-bit value. LittleCMS takes the same path for such
// profiles (perceptual means colorimetric without tables), only more slowly.
class t_matrix_shaper {
public:
    // Nothing when the profile has tables for the intent, lacks a tag, or
    // its curves or matrix do not fit the integers.
    static std::optional<t_matrix_shaper> make(void* profile)
    {
        if (cmsGetColorSpace(profile) != cmsSigRgbData || !cmsIsMatrixShaper(profile) ||
            cmsIsCLUT(profile, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT))
            return std::nullopt;
        t_profile srgb(cmsCreate_sRGBProfile());
        auto from = colorants(profile);
        auto to = colorants(srgb.get());
        if (!srgb || !from || !to)
            return std::nullopt;
        auto to_inverse = invert(*to);
        if (!to_inverse)
            return std::nullopt;
        constexpr std::int32_t linear_top = t_colour_matrix::linear_top;
        t_matrix_shaper shaper;
        t_colour_matrix& m = *shaper.matrix_;
        const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
        for (int c = 0; c < 3; ++c) {
            const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, curves[c]));
            if (!curve)
                return std::nullopt;
            for (int v = 0; v < 256; ++v) {
                const double value = cmsEvalToneCurveFloat(curve, static_cast<float>(v) / 255.0f);
                if (!std::isfinite(value))
                    return std::nullopt;
                // Clamping first keeps every entry within 0 to 32768, which the overflow limit on
                // the matrix relies on. Sample 255 on a curve ending at 1.0 gives 32768.
                m.linear[c][v] = static_cast<std::int32_t>(std::lround(std::clamp(value, 0.0, 1.0) * linear_top));
            }
            double magnitude = 0;
            for (int k = 0; k < 3; ++k) {
                double sum = 0;
                // Goes from the profile's linear RGB to XYZ and on to linear sRGB as one product,
                // so each pixel needs a single matrix.
                for (int j = 0; j < 3; ++j)
                    sum += (*to_inverse)[c][j] * (*from)[j][k];
                magnitude += std::fabs(sum);
                m.matrix[c][k] = static_cast<std::int32_t>(std::lround(sum * (1 << t_colour_matrix::matrix_bits)));
            }
            // A row just under 7.99 reaches at most about 7.99 · 2^15 · 2^13 = 2144799293, and the
            // rounding of the entries and the added half still leave it below 2^31. Written as a
            // negation, the test turns away NaN as well.
            if (!(magnitude < t_colour_matrix::row_magnitude_limit))
                return std::nullopt;
        }
        const auto* srgb_curve = static_cast<const cmsToneCurve*>(cmsReadTag(srgb.get(), cmsSigRedTRCTag));
        // The reversed curve is a new object that must be freed below, while srgb_curve stays with
        // its profile. One table serves all three channels because sRGB uses the same curve for
        // each.
        cmsToneCurve* encode = srgb_curve ? cmsReverseToneCurve(srgb_curve) : nullptr;
        if (!encode)
            return std::nullopt;
        // The upper end is included, since a fully lit channel clamps to exactly linear_top. The
        // entries after it stay zero and are only padding for the vector reads.
        for (std::int32_t i = 0; i <= linear_top; ++i) {
            const double value = cmsEvalToneCurveFloat(encode, static_cast<float>(i) / linear_top);
            m.encode[static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(std::clamp<long>(std::lround(value * 255), 0, 255));
        }
        cmsFreeToneCurve(encode);
        return shaper;
    }

    void convert(std::uint8_t* bgr, std::int32_t pixels) const { convert_colour_row(*matrix_, bgr, pixels); }

private:
    using t_matrix = std::array<std::array<double, 3>, 3>;

    // Columns: the red, green and blue colorants (XYZ, adapted to D50).
    static std::optional<t_matrix> colorants(void* profile)
    {
        t_matrix m{};
        const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
        for (int k = 0; k < 3; ++k) {
            const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[k]));
            if (!xyz)
                return std::nullopt;
            // Rows are X, Y and Z and columns the channels, so the matrix times a linear RGB
            // column gives XYZ.
            m[0][k] = xyz->X;
            m[1][k] = xyz->Y;
            m[2][k] = xyz->Z;
        }
        return m;
    }

    static std::optional<t_matrix> invert(const t_matrix& m)
    {
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        // Colorants that lie in one plane have no inverse; make then gives up and the caller turns
        // to a LittleCMS transform.
        if (std::fabs(det) < 1e-9)
            return std::nullopt;
        t_matrix inverse{};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                // Taking the indices in cyclic order builds the cofactor's sign in. For r = 0, c =
                // 1 it yields m[2][1]·m[0][2] − m[2][2]·m[0][1], already negated.
                const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
                inverse[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
            }
        return inverse;
    }

    // Held by pointer because the tables take about 35 KB; moving a shaper hands over the pointer
    // and leaves the source unusable.
    std::unique_ptr<t_colour_matrix> matrix_ = std::make_unique<t_colour_matrix>();
};

// Palette entries are four bytes apart but the transform works on packed samples, hence the two
// buffers. The fourth byte of each entry is never written.
void convert_palette(void* transform, cmsColorSpaceSignature space, std::uint8_t* palette, int entries)
{
    std::vector<std::uint8_t> in(static_cast<std::size_t>(entries) * 3);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(entries) * 3);
    for (int i = 0; i < entries; ++i) {
        // A gray profile takes one sample per entry, the middle colour byte, and uses only the
        // first third of the buffer. The output is three bytes per entry either way.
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
    return profile && matches_srgb(profile.get());
}

// make fills exactly one of the two, and convert relies on that: the transform is null whenever
// the shaper is set.
struct t_srgb_rows::t_way {
    std::optional<t_matrix_shaper> shaper;
    t_transform transform;  // without the shaper
};

t_srgb_rows::t_srgb_rows(std::unique_ptr<t_way> way) : way_(std::move(way)) {}
// These members are defaulted below t_way because destroying the pointer to it needs the complete
// type.
t_srgb_rows::t_srgb_rows(t_srgb_rows&&) noexcept = default;
t_srgb_rows& t_srgb_rows::operator=(t_srgb_rows&&) noexcept = default;
t_srgb_rows::~t_srgb_rows() = default;

std::optional<t_srgb_rows> t_srgb_rows::make(std::span<const std::uint8_t> icc)
{
    t_profile profile = open_profile(icc);
    if (!profile || cmsGetColorSpace(profile.get()) != cmsSigRgbData)
        return std::nullopt;
    auto way = std::make_unique<t_way>();
    // Both ways outlive the profile, which closes on return: the shaper has copied what it needs
    // into its own tables.
    way->shaper = t_matrix_shaper::make(profile.get());
    if (!way->shaper) {
        way->transform = make_transform(profile.get(), TYPE_BGR_8, TYPE_BGR_8);
        if (!way->transform)
            return std::nullopt;
    }
    return t_srgb_rows(std::move(way));
}

// Without its one-pixel cache a transform may run on several threads.
void t_srgb_rows::convert(std::uint8_t* bgr, std::int32_t pixels) const
{
    // A moved-from object has no way_ and must not be converted with.
    if (way_->shaper)
        way_->shaper->convert(bgr, pixels);
    else
        cmsDoTransform(way_->transform.get(), bgr, bgr, static_cast<cmsUInt32Number>(pixels));
}

bool converts_to_srgb(bool use_profiles, std::span<const std::uint8_t> icc)
{
    return use_profiles && !icc.empty() && !icc_is_srgb(icc);
}

bool convert_to_srgb(t_image& image, std::span<const std::uint8_t> icc)
{
    if (!image.pixels)
        return false;
    if (image.bit_count == 24) {
        auto rows = t_srgb_rows::make(icc);
        if (!rows)
            return false;
        const std::uint64_t stride = row_stride(image.width, 24);
        auto convert_rows = [&](std::int64_t first, std::int64_t end) {
            for (std::int64_t row = first; row < end; ++row)
                rows->convert(image.pixels + stride * static_cast<std::uint64_t>(row), image.width);
        };
        platform::run_in_bands(image.height, platform::smallest_band(stride), convert_rows);
        return true;
    }
    if ((image.bit_count != 1 && image.bit_count != 4 && image.bit_count != 8) || !image.palette)
        return false;
    return convert_palette_to_srgb(image.palette, 1 << image.bit_count, icc);
}

bool convert_palette_to_srgb(std::uint8_t* palette, int entries, std::span<const std::uint8_t> icc)
{
    t_profile profile = open_profile(icc);
    if (!profile)
        return false;
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile.get());
    if (space != cmsSigRgbData && space != cmsSigGrayData)
        return false;
    t_transform transform =
        make_transform(profile.get(), space == cmsSigGrayData ? TYPE_GRAY_8 : TYPE_BGR_8, TYPE_BGR_8);
    if (!transform)
        return false;
    convert_palette(transform.get(), space, palette, entries);
    return true;
}

t_deep_rows::t_deep_rows(std::span<const std::uint8_t> icc, bool convert)
{
    if (!convert || icc.empty() || icc_is_srgb(icc))
        return;
    t_profile profile = open_profile(icc);
    if (profile && cmsGetColorSpace(profile.get()) == cmsSigRgbData)
        transform_ = make_transform(profile.get(), TYPE_BGR_16, TYPE_BGR_8);
}

void t_deep_rows::convert(const std::uint16_t* bgr, std::uint8_t* out, std::int32_t pixels) const
{
    if (transform_) {
        cmsDoTransform(transform_.get(), bgr, out, static_cast<cmsUInt32Number>(pixels));
        return;
    }
    for (std::int32_t i = 0; i < 3 * pixels; ++i)
        out[i] = cut_to_8_bits(bgr[i]);
}

t_cmyk_converter::t_cmyk_converter(std::span<const std::uint8_t> icc, bool inverted) : inverted_(inverted)
{
    t_profile profile = open_profile(icc);
    // A profile of another colour space leaves transform_ empty, and convert tests for that on
    // each call.
    if (!profile || cmsGetColorSpace(profile.get()) != cmsSigCmykData)
        return;
    // The reversed format reads 255 as no ink, as the fallback does for inverted samples.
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
        // Each colour is its ink's remaining white scaled by black's. Plain cyan 55 with black 102
        // leaves 200 and 153, so red becomes 200 · 153 / 255 = 120.
        out[0] = static_cast<std::uint8_t>(white[2] * white[3] / 255);
        out[1] = static_cast<std::uint8_t>(white[1] * white[3] / 255);
        out[2] = static_cast<std::uint8_t>(white[0] * white[3] / 255);
    }
}

}  // namespace kelvane
