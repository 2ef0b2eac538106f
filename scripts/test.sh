#!/usr/bin/env bash
# Installs what is missing, builds Tonvale with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh"
build="$root/build/test"
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
# A unity build compiles each target in units of eight files: the sanitizers
# make code generation the cost, and each file alone generated the same Qt,
# JSON and GoogleTest code again (a cold build took 2.6 times as long).
# The benchmarks run from their own Release build (bench/speed_bench.py):
# built here they would only cost a tenth of the build.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DTONVALE_SANITIZE=ON -DTONVALE_WERROR="$werror" -DTONVALE_BENCH=OFF \
    -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8 >/dev/null
cmake --build "$build"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1
cd "$build"
ctest --output-on-failure --timeout 600 -j "$(nproc)"
