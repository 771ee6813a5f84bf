// Embedded ICC profiles through LittleCMS 2: pixels converted to sRGB with
// the perceptual intent. A profile that cannot be used is ignored.
#pragma once

#include "records/image.h"
#include "records/settings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace kelvane {

// The profile describes sRGB: an RGB matrix-and-curves profile whose
// colorants, white point and tone curves are sRGB's within the tolerance
// stated in colour_profile.cpp. Its description is not read.
bool icc_is_srgb(std::span<const std::uint8_t> icc);

// Whether a picture with this embedded profile is to be converted to sRGB
// when profiles are used (to_srgb) and the profile is not sRGB's.
bool converts_to_srgb(bool use_profiles, std::span<const std::uint8_t> icc);

// Converts the image's pixels (24 bits) or palette (1, 4, 8 bits) from the
// profile to sRGB. False, with the image unchanged, when the profile is
// damaged or does not fit the image (an RGB profile for colour pixels or a
// palette, a gray profile for a gray palette).
bool convert_to_srgb(t_image& image, std::span<const std::uint8_t> icc);

// The same for a palette of `entries` blue, green, red, 0 entries, through
// an RGB or a gray profile.
bool convert_palette_to_srgb(std::uint8_t* palette, int entries, std::span<const std::uint8_t> icc);

// Rows of 24-bit blue, green, red pixels from a profile to sRGB: the
// conversion convert_to_srgb makes of an image's pixels, a row at a time.
class t_srgb_rows {
public:
    // Nothing when the profile is damaged or not an RGB one.
    static std::optional<t_srgb_rows> make(std::span<const std::uint8_t> icc);

    t_srgb_rows(t_srgb_rows&&) noexcept;
    t_srgb_rows& operator=(t_srgb_rows&&) noexcept;
    ~t_srgb_rows();

    // In place; several threads may convert rows at once.
    void convert(std::uint8_t* bgr, std::int32_t pixels) const;

private:
    struct t_way;
    explicit t_srgb_rows(std::unique_ptr<t_way> way);
    std::unique_ptr<t_way> way_;
};

// CMYK samples to blue, green, red: through a CMYK profile when one is
// given and usable, else R = (255 − C)(255 − K) / 255 (truncated) and likewise for
// green and blue. `inverted`: the samples are stored as 255 − ink, as
// Adobe writes them.
struct t_colour_transform_deleter {
    void operator()(void* transform) const;
};
using t_colour_transform = std::unique_ptr<void, t_colour_transform_deleter>;

class t_cmyk_converter {
public:
    t_cmyk_converter(std::span<const std::uint8_t> icc, bool inverted);

    void convert(const std::uint8_t* cmyk, std::uint8_t* bgr, std::uint32_t pixels) const;

private:
    t_colour_transform transform_;
    bool inverted_;
};

// Rows of 16-bit blue, green, red samples to 8-bit ones: through the
// profile to sRGB, from the full samples, or cut to 8 bits, each sample
// (v × 255 + 32767) / 65535, when there is nothing to convert.
class t_deep_rows {
public:
    // Converting when `convert` is set and the profile is usable and not
    // sRGB's; cutting otherwise.
    t_deep_rows(std::span<const std::uint8_t> icc, bool convert);

    // Whether the rows go through the profile.
    bool converts() const { return transform_ != nullptr; }
    // Several threads may convert rows at once.
    void convert(const std::uint16_t* bgr, std::uint8_t* out, std::int32_t pixels) const;

private:
    t_colour_transform transform_;
};

// A 16-bit sample cut to 8 bits, rounded.
inline std::uint8_t cut_to_8_bits(std::uint16_t sample)
{
    return static_cast<std::uint8_t>((sample * 255u + 32767u) / 65535u);
}

}  // namespace kelvane
