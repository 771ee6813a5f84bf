kelvane_fuzz_target(icc icc_fuzz.cpp)
