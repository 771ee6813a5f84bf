# kelvane_fuzz_target(bmp bmp_fuzz.cpp) with corpus in corpus/bmp/
