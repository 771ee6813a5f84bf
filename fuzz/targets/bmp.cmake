kelvane_fuzz_target(bmp bmp_fuzz.cpp)
