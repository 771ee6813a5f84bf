# kelvane_fuzz_target(jpeg jpeg_fuzz.cpp) with corpus in corpus/jpeg/
