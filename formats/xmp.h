// XMP packets (RDF/XML text) as files carry them beside the pixels, and the
// one edit made to them: the GPS location taken out.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kelvane {

// The packet without the GPS properties of the EXIF schema
// (http://ns.adobe.com/exif/1.0/, under whatever prefix the packet binds it
// to): "GPS…" attributes of a description and "GPS…" elements with all
// they hold. The rest is left byte for byte.
std::vector<std::uint8_t> xmp_without_gps(std::span<const std::uint8_t> packet);

}  // namespace kelvane
