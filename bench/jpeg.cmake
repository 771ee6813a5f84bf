# jpeg benchmarks
