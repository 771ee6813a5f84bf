// libjpeg plumbing shared by the JPEG operations: an error manager that
// hands control back to the operation, and source and destination managers
// on platform::File.
//
// Every operation keeps its codec objects in a context record that outlives
// the function holding the jump point, and that function owns nothing with a
// destructor, so a jump from inside the library skips no clean-up.
#pragma once

#include "formats/jpeg.h"
#include "formats/kept_metadata.h"
#include "platform/file.h"

#include <csetjmp>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace kelvane {

struct t_jpeg_error {
    jpeg_error_mgr manager;  // first, so the library's pointer leads back here
    std::jmp_buf* jump;
};

// The standard manager, except: an error jumps to `jump` (never ends the
// process), warnings only raise manager.num_warnings, nothing is printed.
jpeg_error_mgr* jpeg_error_setup(t_jpeg_error& error, std::jmp_buf& jump);

// The library ran out of memory, or of the memory it may use (with no
// backing store, a coefficient image beyond the limit fails so).
bool jpeg_memory_error(const t_jpeg_error& error);

struct t_scan_limit {
    jpeg_progress_mgr manager;  // first, so the library's pointer leads back here
    bool exceeded;
    bool stopped;
};

// Ends the decoding through the error jump once the file's scans pass
// jpeg_scan_limit, or at the next row or scan once the run is asked to stop
// (records/file_stop.h); limit.exceeded or limit.stopped then says so.
void jpeg_limit_scans(j_decompress_ptr decompressor, t_scan_limit& limit);
// Whether the last jump was the scan limit.
bool jpeg_scan_limit_exceeded(const t_scan_limit& limit);
// Whether the last jump was a stop.
bool jpeg_stopped(const t_scan_limit& limit);

struct t_encode_stop {
    jpeg_progress_mgr manager;  // first, so the library's pointer leads back here
    bool stopped;
};

// Ends the encoding through the error jump once the run is asked to stop:
// at the next row given, or the next row of blocks of the passes over the
// whole picture that optimised tables and progression take; stop.stopped
// then says so.
void jpeg_stop_encoding_on_request(j_compress_ptr compressor, t_encode_stop& stop);

// Reads the open file from its current position. An empty file is an error;
// the end of the data later is a warning and reads as an end-of-image marker.
void jpeg_file_source(j_decompress_ptr decompressor, platform::File& file);
// Whether the data ended before the end-of-image marker (a file cut short).
bool jpeg_source_ended_early(j_decompress_ptr decompressor);
// Writes the open file through a buffer; a short write is an error.
void jpeg_file_destination(j_compress_ptr compressor, platform::File& file);

// A coded file in memory, in a block that its holder owns whatever the
// library does (after an error too); no memory to grow it is an error.
struct t_jpeg_memory_destination {
    jpeg_destination_mgr manager;  // first, so the library's pointer leads back here
    std::vector<std::uint8_t> bytes;  // the whole file once the compression is finished
};
void jpeg_memory_destination(j_compress_ptr compressor, t_jpeg_memory_destination& destination);

// The markers of the kept metadata, each within a marker's length; what
// does not fit is left out.
std::vector<std::pair<int, std::vector<std::uint8_t>>> jpeg_metadata_markers(const t_kept_metadata& kept);

// Starts a created compressor, its destination set, as jpeg_save writes:
// 24-bit blue, green, red rows; the sampling, gray, progression and quality
// of the options; Huffman tables optimised by the library, or its standard
// ones; then the markers and, with comment_on, the comment.
void jpeg_start_encoding(jpeg_compress_struct& compressor, const t_jpeg_options& options, JDIMENSION width,
                         JDIMENSION height, bool optimise_tables,
                         const std::vector<std::pair<int, std::vector<std::uint8_t>>>& markers,
                         const std::string& comment);

// The most a COM or APPn marker can carry.
inline constexpr std::size_t jpeg_marker_limit = 65533;

// What jpeg_recode holds for the file whose header the decompressor has
// read: the library's rows, the coded file twice, and the coefficients of
// a file of several scans. The run's budget is charged with it.
std::uint64_t jpeg_recode_held_bytes(jpeg_decompress_struct& decompressor);

}  // namespace kelvane
