# listing benchmarks
