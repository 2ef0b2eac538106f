#!/usr/bin/env bash
# Installs what is missing, builds Tonvale and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTONVALE_TESTS=OFF -DTONVALE_BENCH=OFF >/dev/null
cmake --build "$build" --target tonvale
exec "$build/src/tonvale" "$@"
