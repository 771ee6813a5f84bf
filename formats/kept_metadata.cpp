/*
 * Copies the metadata an output will carry out of the image's extras, so the image stays
 * unchanged; EXIF alone is first edited to match the output picture.
 */
#include "formats/kept_metadata.h"

#include "formats/exif.h"
#include "formats/xmp.h"

namespace kelvane {

namespace {

std::vector<std::uint8_t> kept_exif(const t_metadata_options& options, const t_image& image)
{
    std::vector<std::uint8_t> exif = image.extras.exif;
    t_exif_changes changes;
    if (options.turned_upright)
        changes.orientation = t_orientation::upright;
    changes.width = static_cast<std::uint32_t>(image.width);
    changes.height = static_cast<std::uint32_t>(image.height);
    changes.drop_thumbnail = true;
    changes.drop_gps = options.drop_gps;
    // A failed edit drops the whole EXIF, so stale dimensions or an unwanted location are not
    // passed on.
    if (exif.empty() || !exif_edit(exif, changes))
        return {};
    return exif;
}

}  // namespace

t_kept_metadata kept_metadata(const t_metadata_options& options, const t_image& image, bool gray)
{
    t_kept_metadata kept;
    if (options.keep_exif) {
        kept.exif = kept_exif(options, image);
        kept.xmp = options.drop_gps ? xmp_without_gps(image.extras.xmp) : image.extras.xmp;
        kept.iptc = image.extras.iptc;
    }
    // Independent of keep_exif: a colour output can carry the profile alone.
    if (options.keep_profile && !gray)
        kept.icc = image.extras.icc;
    return kept;
}

}  // namespace kelvane
