/*
 * Turns the way an encode ended into a failure, and hands finished bytes to the output in a single
 * write whose result becomes the status.
 */
#include "formats/encode_status.h"

#include <string>

namespace kelvane {

t_failure failure_of(t_encode_status status, const char* format, const platform::File& output)
{
    switch (status) {
    case t_encode_status::ok: return {};
    case t_encode_status::no_memory: return make_failure(failure_reason::too_large);
    case t_encode_status::too_large_for_format:
        return make_failure(failure_reason::unsupported, std::string("a picture this large in ") + format);
    case t_encode_status::encoder_failed: return make_failure(failure_reason::encoder_failed, format);
    // Leaves the switch because the reason comes from the file's own error, so output must be the
    // file that was written to.
    case t_encode_status::write_failed: break;
    }
    return write_failure(output.error());
}

t_encode_status write_encoded(const std::uint8_t* bytes, std::size_t size, platform::File& output)
{
    return output.write(bytes, size) ? t_encode_status::ok : t_encode_status::write_failed;
}

}  // namespace kelvane
