// The PNG image data as one zlib stream that goes out while it is made.
// libdeflate compresses only whole buffers, so the filtered rows come in
// pieces: each piece is deflated in one libdeflate call, and the pieces'
// deflate streams are joined bit for bit (every piece's final-block bit
// cleared but the last one's, the next piece starting at the bit after the
// previous piece's last end-of-block code: no stored block or padding in
// between; a stored block inside a piece takes its padding afresh, and the
// piece's bits after it stay where they were). Each piece goes out as its own IDAT chunk as soon as it is
// compressed, so a full disk shows at the first piece that cannot be written.
// A picture of one piece is exactly libdeflate's one-call stream.
#pragma once

#include "formats/libdeflate_owner.h"
#include "platform/file.h"

#include <zlib.h>

#include <cstdint>
#include <memory>

namespace kelvane {

enum class t_png_write_status : std::int32_t {
    ok = 0,
    no_memory = 1,  // a source buffer or the compressed-data buffer
    deflate_failed = 17,  // a level above 9, or the compressor not obtained or failing
    write_failed = 18,  // the output file took fewer bytes than given
    stopped = 19,  // the run was asked to stop (records/file_stop.h)
};

class t_png_deflate_stream {
public:
    t_png_deflate_stream() = default;
    t_png_deflate_stream(const t_png_deflate_stream&) = delete;
    t_png_deflate_stream& operator=(const t_png_deflate_stream&) = delete;
    ~t_png_deflate_stream();

    // libdeflate_level: 0..12; zlib_level: the level the zlib header names
    // (0..9); most_piece_bytes: the largest piece add() will be given.
    t_png_write_status start(int libdeflate_level, int zlib_level, std::uint64_t most_piece_bytes);
    // Compresses the piece into the data of one IDAT, which idat() then
    // gives; the last piece closes the stream (its check value follows). The
    // piece's bytes are used as scratch space on the way and come back
    // overwritten.
    t_png_write_status add(std::uint8_t* piece, std::uint64_t length, bool last);
    // The IDAT data of the last piece added, with room for the chunk's
    // length and type before it and its CRC after it.
    std::uint8_t* idat() const { return idat_; }
    std::uint64_t idat_length() const { return idat_length_; }

private:
    struct t_bit_span {
        std::uint64_t final_block, end;  // bit positions
        bool has_stored;
        std::uint64_t first_stored;  // the bit of the first stored block's header
    };
    bool locate_final_block(const std::uint8_t* data, std::uint64_t length, std::uint8_t* scratch,
                            std::uint64_t scratch_bytes, t_bit_span& span);
    std::uint64_t join(std::uint8_t* data, const t_bit_span& span);

    t_deflate_compressor compressor_;
    std::unique_ptr<std::uint8_t[]> buffer_;  // chunk and zlib header room, one compressed piece, the stream's tail
    std::uint64_t buffer_bytes_ = 0;
    std::uint8_t* idat_ = nullptr;
    std::uint64_t idat_length_ = 0;
    std::uint8_t header_[2] = {};
    bool first_ = true;
    std::uint32_t adler_ = 1;
    std::uint8_t pending_byte_ = 0;  // the low pending_bits_ bits not yet written
    unsigned pending_bits_ = 0;
    // Only for finding where a piece's final block starts and ends.
    z_stream walk_{};
    bool walk_open_ = false;
};

}  // namespace kelvane
