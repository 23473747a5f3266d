#!/usr/bin/env bash
# Builds the library and the benchmark's programs (Release, preset x86_64,
# unless --build-dir names another build directory) and runs the benchmark.
# Other arguments go to bench.py: --rows N, --lookups N, --rounds N,
# --warmup N, --smoke, --jvm-option OPTION.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir=""
if [ "${1:-}" = "--build-dir" ]; then
  build_dir="$(realpath -m "$2")"
  shift 2
fi
if [ -z "$build_dir" ]; then
  (cd "$root" && cmake --preset x86_64 >/dev/null && cmake --build --preset x86_64 --target sqlbridge_bench)
  build_dir="$root/build/x86_64"
else
  if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$build_dir" --target sqlbridge_bench
fi
exec python3 "$root/bench/bench.py" --config "$build_dir/bench/bench-config.json" "$@"
