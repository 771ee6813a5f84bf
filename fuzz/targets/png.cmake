kelvane_fuzz_target(png png_fuzz.cpp)
