# BMP tests: kelvane_test(kelvane_bmp_tests ...)
