// The same PNG work done by libpng, for comparison only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Rows top first: RGB (3 bytes a pixel) or palette indices with a palette of
// red, green, blue triples. Adaptive filtering for RGB, None for palette.
bool libpng_encode(const std::string& path, const std::vector<std::uint8_t>& rows, int width, int height, bool palette,
                   const std::vector<std::uint8_t>& palette_rgb, int level);
// Reads a PNG file and writes its rows as a new one at `level`, adaptive
// filtering for RGB, None for palette images: what a plain conversion
// program built on libpng does per file.
bool libpng_convert(const std::string& from, const std::string& to, int level);
// A PNG file's pixels as 8-bit RGB rows, top first (palette, gray and 16
// bits expanded or cut, alpha dropped).
bool libpng_read_rgb(const std::string& path, std::vector<std::uint8_t>& rows, int& width, int& height);
// Decodes into a fresh block from the program's page allocator, as png_load
// does (blue, green, red for RGB, like the bitmap); the caller frees it.
bool libpng_decode(const std::string& path, std::uint8_t*& rows);
