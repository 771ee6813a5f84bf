// JPEG reading and writing through libjpeg, and lossless rotation.
#pragma once

#include "records/failure.h"
#include "records/image.h"
#include "records/settings.h"
#include "platform/file.h"

#include <string>

namespace kelvane {

enum class t_jpeg_status {
    ok,
    damaged_header,
    damaged_data,
    other_colour_space,
    too_large,
    too_many_scans,
    too_many_pixels,  // more than the options' pixels per byte of the file
    stopped,  // the run was asked to stop (records/file_stop.h)
};
t_failure failure_of(t_jpeg_status status);

// The most scans a file may have. An encoder's progression for a real
// picture has about ten (the library's own: 10 for colour, 6 for gray) and
// the most finely split scripts a few dozen; every scan costs a pass over
// the whole image however few bytes it holds, so a small file of thousands
// of scans would take minutes. 100 leaves ten times the usual room.
inline constexpr int jpeg_scan_limit = 100;

// A file of more scans fails with too_many_scans, in loading and in the
// lossless rotation alike.
// The file is open for reading at offset 0. ok: the image holds a new block
// (the caller records it) and the file's extras. Otherwise the image is
// unchanged. Only use_profiles of the options concerns JPEG.
t_jpeg_status jpeg_load(t_image& image, platform::File& file, const t_load_options& options = {});

// jpeg_load for a conversion whose first change to the picture is the
// shrink by `settings`: a gray or colour file is converted to sRGB (by
// to_srgb), shrunk as it decodes and turned upright (by exif_turn), so its
// full size is never held; `shrunk` then says the image is that corrected,
// shrunk 24-bit picture. Otherwise as jpeg_load, and `shrunk` is false.
t_jpeg_status jpeg_load_shrinking(t_image& image, platform::File& file, const t_load_options& options,
                                  const t_settings& settings, bool& shrunk);

// Writes the image with jpeg_quality, jpeg_progressive, jpeg_gray,
// jpeg_sampling; the comment text as a COM marker when comment_on is set.
bool jpeg_save(const t_settings& settings, const t_image& image, const std::string& comment, platform::File& output);

enum class t_jpeg_transform_status {
    ok,
    unreadable,
    not_jpeg,
    damaged_header,
    damaged_data,
    too_large,
    too_many_scans,
    write_failed,
    stopped,  // the run was asked to stop
};

// The lossless JPEG rotation: reads the JPEG at input_path, turns its coefficients by
// rotation (when rotate_on), copies markers by jpeg_markers, writes output.
// With jpeg_trim the edge blocks that cannot move are cut; without it
// *edge_in_place, when given, says whether some stayed where they were.
t_jpeg_transform_status jpeg_transform(const t_settings& settings, const std::string& input_path,
                                       platform::File& output, bool* edge_in_place = nullptr);

}  // namespace kelvane
