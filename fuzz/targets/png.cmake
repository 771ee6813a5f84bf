# kelvane_fuzz_target(png png_fuzz.cpp) with corpus in corpus/png/
