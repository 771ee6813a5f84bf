# JPEG tests: kelvane_test(kelvane_jpeg_tests ...)
