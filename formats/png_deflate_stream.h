// The PNG image data as one zlib stream that goes out while it is made.
// libdeflate compresses only whole buffers, so the filtered rows come in
// pieces: each piece is deflated in one libdeflate call, and the pieces'
// deflate streams are joined bit for bit (every piece's final-block bit
// cleared but the last one's, the next piece starting at the bit after the
// previous piece's last end-of-block code: no stored block or padding in
// between; a stored block inside a piece takes its padding afresh, and the
// piece's bits after it stay where they were). Each piece goes out as its own IDAT chunk as soon as it is
// compressed, so a full disk shows at the first piece that cannot be written.
// Each piece is compressed by libdeflate at the level's setting and, where
// that can lose to zlib, also in other ways; the smallest result is kept (see
// add()). A picture of one piece that no other way beats is exactly
// libdeflate's one-call stream.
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

// How one PNG level compresses: libdeflate's level for every piece first;
// the one a piece that compresses to under an eighth of its size also tries
// (the lazy levels' short searches fall furthest behind zlib's chains
// there); and whether zlib's Huffman-only and run strategies are tried.
struct t_png_deflate_levels {
    int first;
    int well_compressing;
    bool zlib_strategies;
};

class t_png_deflate_stream {
public:
    t_png_deflate_stream() = default;
    t_png_deflate_stream(const t_png_deflate_stream&) = delete;
    t_png_deflate_stream& operator=(const t_png_deflate_stream&) = delete;
    ~t_png_deflate_stream();

    // levels: libdeflate's 0..12; zlib_level: the level the zlib header
    // names and zlib's strategies take (0..9); most_piece_bytes: the largest
    // piece add() will be given.
    t_png_write_status start(t_png_deflate_levels levels, int zlib_level, std::uint64_t most_piece_bytes);
    // Compresses the piece into the data of one IDAT, which idat() then
    // gives; the last piece closes the stream (its check value follows). The
    // piece goes through libdeflate at the first level (at the second when
    // the piece before compressed well), at the second too when it
    // compresses well, and through zlib's Huffman-only and run strategies
    // (when the level takes them) where their estimates come near; the
    // smallest is kept. The piece's
    // bytes are used as scratch space on the way and come back overwritten.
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
    std::uint64_t compress_smallest(const std::uint8_t* piece, std::uint64_t length);
    // Keeps the candidate that `compress` writes (its size, 0 when it does
    // not fit in the room given) when it is smaller than best.
    template <typename Compress>
    void keep_if_smaller(std::uint64_t& best, Compress compress);
    std::uint64_t zlib_compress(int strategy, const std::uint8_t* piece, std::uint64_t length, std::uint8_t* out,
                                std::uint64_t room);
    bool locate_final_block(const std::uint8_t* data, std::uint64_t length, std::uint8_t* scratch,
                            std::uint64_t scratch_bytes, t_bit_span& span);
    std::uint64_t join(std::uint8_t* data, const t_bit_span& span);

    t_deflate_compressor compressor_;
    t_deflate_compressor well_compressing_;  // null when the level has no second
    bool compressed_well_ = false;  // the piece before
    int zlib_level_ = 0;
    bool zlib_strategies_ = false;
    std::unique_ptr<std::uint8_t[]> buffer_;  // chunk and zlib header room, one compressed piece, the stream's tail
    std::unique_ptr<std::uint8_t[]> candidate_;  // the same, for the way tried next; made when first needed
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
    // zlib's raw deflate for the Huffman-only and run strategies.
    z_stream zlib_{};
    bool zlib_open_ = false;
};

}  // namespace kelvane
