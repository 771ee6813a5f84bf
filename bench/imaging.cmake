# imaging benchmarks
