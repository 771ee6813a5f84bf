// One owner each of a libdeflate compressor and decompressor.
#pragma once

#include <libdeflate.h>

#include <memory>

namespace kelvane {

// Stateless deleters let unique_ptr release libdeflate objects through the library's own free
// functions, because plain delete would not match their allocation.
struct t_deflate_compressor_free {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};
// unique_ptr skips this call when it holds null, so a failed allocation needs only a null test
// before use, as in inflate_whole.
struct t_deflate_decompressor_free {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

using t_deflate_compressor = std::unique_ptr<libdeflate_compressor, t_deflate_compressor_free>;
using t_deflate_decompressor = std::unique_ptr<libdeflate_decompressor, t_deflate_decompressor_free>;

}  // namespace kelvane
