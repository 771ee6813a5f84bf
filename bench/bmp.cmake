# bmp benchmarks
