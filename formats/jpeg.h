// JPEG reading and writing through libjpeg, and lossless rotation.
#pragma once

#include "formats/kept_metadata.h"
#include "imaging/shrink.h"
#include "records/failure.h"
#include "records/image.h"
#include "records/settings.h"
#include "platform/file.h"

#include <cstdint>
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

// A conversion whose first change to the picture is the shrink: how it
// shrinks, and whether the picture is first turned upright by its EXIF
// orientation.
struct t_shrink_on_load {
    t_shrink_options shrink;
    bool turn_upright = false;
    // The on-load method: decoded at the library's reduced scale first.
    bool scaled = false;
};

// jpeg_load for such a conversion: a gray or colour file is converted to
// sRGB (by the options' use_profiles), shrunk as it decodes and turned
// upright, so its full size is never held; `shrunk` then says the image is
// that corrected, shrunk 24-bit picture. Otherwise as jpeg_load, and
// `shrunk` is false. Either way the extras hold the shrink's size by the
// file's full size; with `scaled` the picture may be decoded at a reduced
// scale, so that the shrink step has the rest to do.
t_jpeg_status jpeg_load_shrinking(t_image& image, platform::File& file, const t_load_options& options,
                                  const t_shrink_on_load& shrink, bool& shrunk);

struct t_jpeg_options {
    int quality = 75;  // 1 to 100
    bool progressive = false;
    bool gray = false;
    std::uint8_t sampling = 2;  // the first component's factors: 1 (4:4:4) or 2 (4:2:0)
    bool comment_on = false;  // the comment text as a COM marker
    t_metadata_options metadata;
};

// False also when the run is asked to stop while it writes (at the next row
// or row of blocks, records/file_stop.h).
bool jpeg_save(const t_jpeg_options& options, const t_image& image, const std::string& comment, platform::File& output);

// A JPEG converted to JPEG row by row, for a conversion whose steps change
// nothing but each row's colours (no shrink, rotation or sharpening): the
// bytes jpeg_load, the correction to sRGB and jpeg_save give, with neither
// the picture nor the library's coefficient image held. `streamed` false:
// the file is one the whole-picture path must take (four inks, turned by
// its EXIF, a progressive output, a comment too long, a size the options
// refuse); nothing is written. The input is open at offset 0.
struct t_jpeg_recode_options {
    bool turn_upright = false;  // a file turned by its EXIF goes the whole-picture path
    bool use_profiles = false;  // the colours converted to sRGB by the file's profile
};
struct t_jpeg_recode {
    bool streamed = false;
    bool write_failed = false;  // the output's error says why
    bool end_missing = false;  // the file's data end early
};
t_jpeg_status jpeg_recode(const t_jpeg_recode_options& recoding, const t_jpeg_options& jpeg, const std::string& comment,
                          platform::File& input, const t_load_options& options, platform::File& output,
                          t_jpeg_recode& result);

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

struct t_jpeg_transform_options {
    bool rotate = false;
    t_rotation rotation = t_rotation::left90;  // when rotate; a number outside these turns nothing
    t_jpeg_markers markers = t_jpeg_markers::keep_all;
    bool turn_upright = false;  // first by the EXIF orientation, which then says upright
    bool progressive = false;
    bool trim = false;  // the edge blocks that cannot move are cut
};

// The lossless JPEG rotation: reads the JPEG at input_path, turns its
// coefficients, copies its markers as the options say, writes output.
// Without trim *edge_in_place, when given, says whether some edge blocks
// stayed where they were.
t_jpeg_transform_status jpeg_transform(const t_jpeg_transform_options& options, const std::string& input_path,
                                       platform::File& output, bool* edge_in_place = nullptr);

}  // namespace kelvane
