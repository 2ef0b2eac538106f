#!/usr/bin/env bash
# Installs what is missing, builds Tonvale with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh"
build="$root/build/test"
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
# A unity build compiles each target in units of sixteen files: parsing
# nlohmann/json.hpp, Qt's and GoogleTest's headers again for each file was
# most of the time (a cold build took 2.6 times as long, and units of eight
# 1.6 times). Line tables (-g1) instead of full debug information keep the
# sanitizers' reports readable at two thirds of the compile time.
# The benchmarks run from their own Release build (bench/speed_bench.py):
# built here they would only cost a tenth of the build.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DTONVALE_SANITIZE=ON -DTONVALE_WERROR="$werror" -DTONVALE_BENCH=OFF \
    -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 >/dev/null
cmake --build "$build"
# A unit can hide a missing #include: the files changed since the last full
# check are compiled alone.
python3 "$root/scripts/check_includes.py" "$build"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1
cd "$build"
# Many tests wait on ffmpeg, a child or a timer: one more than the cores keeps
# both busy.
ctest --output-on-failure --timeout 600 -j "$(( $(nproc) + 1 ))"
