kelvane_fuzz_target(exif exif_fuzz.cpp)
