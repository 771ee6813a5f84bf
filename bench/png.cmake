# png benchmarks
