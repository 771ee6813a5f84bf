// Optimal Huffman tables for a JPEG the library wrote with its standard
// ones, made without the picture-sized coefficient buffer the library
// keeps when it optimises them itself: the file's one sequential scan is
// read symbol by symbol to count them, the tables are made from the counts
// as the library makes them (the JPEG standard's Annex K.2), and the scan
// is coded again with them. The result is, byte for byte, the file the
// library writes with optimize_coding.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kelvane {

// False when the file is not a baseline or extended sequential JPEG of one
// scan without restart markers (none the library writes with its defaults
// is), or its data do not decode; also when the run is asked to stop
// (records/file_stop.h), at the next row of blocks of either pass.
bool jpeg_optimise_tables(std::span<const std::uint8_t> standard, std::vector<std::uint8_t>& optimised);

}  // namespace kelvane
