#!/bin/sh
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test; then runs the tests of
# the threaded parts (bands, the processor share, runs of many files at
# once) again under ThreadSanitizer.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVANE_SANITIZE=ON -DKELVANE_BUILD_UI=ON
cmake --build build-sanitize
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)"

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVANE_THREAD_SANITIZE=ON -DKELVANE_BUILD_UI=OFF
cmake --build build-tsan --target kelvane_platform_tests kelvane_imaging_tests kelvane_photo_tests \
    kelvane_parallel_run_tests
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 suppressions=$PWD/tests/tsan.supp}"
build-tsan/tests/kelvane_platform_tests --gtest_brief=1
build-tsan/tests/kelvane_imaging_tests --gtest_brief=1 --gtest_filter='*Band*'
build-tsan/tests/kelvane_photo_tests --gtest_brief=1 --gtest_filter='*Band*'
build-tsan/tests/kelvane_parallel_run_tests --gtest_brief=1
