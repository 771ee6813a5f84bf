// How a write through a format's library ended, shared by the WebP, AVIF
// and JPEG XL writers.
#pragma once

#include "platform/file.h"
#include "records/failure.h"

namespace kelvane {

enum class t_encode_status {
    ok,
    no_memory,  // the packed pixels or the library's buffers
    too_large_for_format,  // a side beyond what the format can hold
    encoder_failed,  // the library refused the picture or its settings
    write_failed,  // the output took fewer bytes than given
};

// format names the output format for the reason ("WebP").
t_failure failure_of(t_encode_status status, const char* format, const platform::File& output);

// Writes the encoded bytes; write_failed when the file took fewer.
t_encode_status write_encoded(const std::uint8_t* bytes, std::size_t size, platform::File& output);

}  // namespace kelvane
