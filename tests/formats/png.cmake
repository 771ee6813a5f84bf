# PNG tests: kelvane_test(kelvane_png_tests ...)
