/*
 * Turns a pair of code points, primaries and transfer, into the bytes of an ICC profile. One table
 * gives the white point and colorants, the other a decoding curve, and LittleCMS joins them into
 * an RGB profile that is saved to memory. A code missing from either table, a description that
 * already means sRGB and a LittleCMS failure all give the same empty result, so callers can't tell
 * them apart. The matrix and range fields play no part.
 */
#include "imaging/coded_colour.h"

#include <lcms2.h>

#include <memory>
#include <optional>

namespace kelvane {

namespace {

struct t_profile_closer {
    // LittleCMS profile handles are plain void pointers, hence the unique_ptr to void that this
    // closes.
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct t_curve_freer {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};

constexpr cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
constexpr cmsCIExyY illuminant_c = {0.310, 0.316, 1.0};

struct t_primaries {
    cmsCIExyY white;
    cmsCIExyYTRIPLE colorants;
};

// H.273's table of colour primaries.
std::optional<t_primaries> primaries_of(std::uint16_t code)
{
    switch (code) {
    case 1:
    case 2: return t_primaries{d65, {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}}};
    case 4: return t_primaries{illuminant_c, {{0.67, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.14, 0.08, 1.0}}};
    case 5: return t_primaries{d65, {{0.64, 0.33, 1.0}, {0.29, 0.60, 1.0}, {0.15, 0.06, 1.0}}};
    case 6:
    case 7: return t_primaries{d65, {{0.630, 0.340, 1.0}, {0.310, 0.595, 1.0}, {0.155, 0.070, 1.0}}};
    case 8: return t_primaries{illuminant_c, {{0.681, 0.319, 1.0}, {0.243, 0.692, 1.0}, {0.145, 0.049, 1.0}}};
    case 9: return t_primaries{d65, {{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}}};
    // Same colorants as code 12; only the white point differs.
    case 11: return t_primaries{{0.314, 0.351, 1.0}, {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}}};
    case 12: return t_primaries{d65, {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}}};
    case 22: return t_primaries{d65, {{0.630, 0.340, 1.0}, {0.295, 0.605, 1.0}, {0.155, 0.077, 1.0}}};
    default: return std::nullopt;
    }
}

// Y = (a X + b)^g for X >= d, else c X: the decoding of a transfer whose
// encoding is a power with a linear foot.
cmsToneCurve* power_with_foot(double g, double a, double b, double c, double d)
{
    const cmsFloat64Number parameters[5] = {g, a, b, c, d};
    return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}

// H.273's table of transfer characteristics, as the curve from the coded
// value to linear light.
cmsToneCurve* curve_of(std::uint16_t code)
{
    switch (code) {
    case 1:  // BT.709, and the same curve of BT.601 and BT.2020
    case 6:
    case 14:
    // Inverts V = 1.099 L^0.45 - 0.099. The foot's limit is given on the coded side: 4.5 * 0.018 =
    // 0.081, which decodes to 0.018. A coded 0.5 becomes (0.599 / 1.099)^(1 / 0.45), about 0.26.
    case 15: return power_with_foot(1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 4.5 * 0.018);
    case 2:
    case 13: return power_with_foot(2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045);
    case 4: return cmsBuildGamma(nullptr, 2.2);
    case 5: return cmsBuildGamma(nullptr, 2.8);
    case 7: return power_with_foot(1 / 0.45, 1 / 1.1115, 0.1115 / 1.1115, 1 / 4.0, 4.0 * 0.0228);
    case 8: return cmsBuildGamma(nullptr, 1.0);
    default: return nullptr;
    }
}

bool comes_to_srgb(const t_coded_colour& colour)
{
    // Both halves must match: primaries 1 with transfer 1 still gets a profile, because BT.709's
    // curve is not sRGB's.
    return (colour.primaries == 1 || colour.primaries == 2) && (colour.transfer == 13 || colour.transfer == 2);
}

}  // namespace

std::vector<std::uint8_t> icc_from_coded_colour(const t_coded_colour& colour)
{
    const auto primaries = primaries_of(colour.primaries);
    if (!primaries || comes_to_srgb(colour))
        return {};
    std::unique_ptr<cmsToneCurve, t_curve_freer> curve(curve_of(colour.transfer));
    if (!curve)
        return {};
    // All three channels share one curve, which the unique_ptr still owns and frees once.
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    std::unique_ptr<void, t_profile_closer> profile(
        cmsCreateRGBProfile(&primaries->white, &primaries->colorants, curves));
    if (!profile)
        return {};
    cmsUInt32Number size = 0;
    // With no buffer the call only reports the size needed; the second call fills a buffer of that
    // size.
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0)
        return {};
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size))
        return {};
    // The second call may update size, so the vector is fitted to what it reports.
    bytes.resize(size);
    return bytes;
}

}  // namespace kelvane
