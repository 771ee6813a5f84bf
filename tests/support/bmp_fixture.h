// Small BMP files made in code for tests that need real inputs.
#pragma once

#include <cstdint>
#include <vector>

// A bottom-up 24-bit BMP whose pixel (x, y from the top) has blue x, green y,
// red seed (all modulo 256).
std::vector<std::uint8_t> make_bmp24(int width, int height, std::uint8_t seed = 0);
