/*
 * Wraps an existing JPEG 2000 code stream in the boxes of a JP2 file. A caller makes the colour
 * payload with one of the two colour functions and passes it to write_jp2, which puts the boxes
 * together in memory and writes them in one go. All numbers go through put_be, since JP2 stores
 * them highest byte first.
 */
#include "tests/support/jp2_file.h"

#include <fstream>
#include <iterator>

namespace kelvane {

namespace {

// Appends the low bytes of value, highest first: 258 in 4 bytes becomes 0, 0, 1, 2.
void put_be(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_box(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& payload)
{
    // The length counts the box's own 8 bytes of length and type, so a 7-byte colour payload gives
    // 15.
    put_be(out, 8 + payload.size(), 4);
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), payload.begin(), payload.end());
}

}  // namespace

std::vector<std::uint8_t> jp2_enumerated_colour(std::uint32_t space)
{
    std::vector<std::uint8_t> payload = {1, 0, 0};  // enumerated, no precedence, no approximation
    put_be(payload, space, 4);
    return payload;
}

std::vector<std::uint8_t> jp2_icc_colour(const std::vector<std::uint8_t>& profile)
{
    std::vector<std::uint8_t> payload = {2, 0, 0};  // restricted ICC profile
    payload.insert(payload.end(), profile.begin(), profile.end());
    return payload;
}

bool write_jp2(const std::string& code_stream, const std::string& path, int width, int height,
               const std::vector<std::uint8_t>& colour)
{
    std::ifstream in(code_stream, std::ios::binary);
    const std::vector<std::uint8_t> stream{std::istreambuf_iterator<char>(in), {}};
    // A file that cannot be opened also yields no bytes, so this one test covers both a missing
    // and an empty code stream.
    if (stream.empty())
        return false;
    std::vector<std::uint8_t> file = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    put_box(file, "ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '});
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> image_header;
    // Height comes before width in this box, the reverse of the parameters.
    put_be(image_header, static_cast<std::uint64_t>(height), 4);
    put_be(image_header, static_cast<std::uint64_t>(width), 4);
    put_be(image_header, 3, 2);  // components
    image_header.insert(image_header.end(), {7, 7, 0, 0});  // 8 bits unsigned, wavelet, colour known, no rights
    put_box(header, "ihdr", image_header);
    put_box(header, "colr", colour);
    // The header box contains the two boxes above, so they must be complete before its length is
    // known: 22 for ihdr and 15 for an enumerated colr make 8 + 37 = 45.
    put_box(file, "jp2h", header);
    put_box(file, "jp2c", stream);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return out.good();
}

}  // namespace kelvane
