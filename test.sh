#!/usr/bin/env bash
# Builds both targets (Linux x86-64 and 32-bit x86), the sanitizer build and
# the fuzz build, and runs every test: the native tests, the JVM tests in a
# 64-bit and an i386 JVM under -Xcheck:jni, the checks of the built
# libraries, the native tests under ASan/UBSan, a bounded fuzz run and, in
# the other builds, the fuzz corpus replayed.
set -uo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh || exit 1

presets=(x86_64 i686 sanitize fuzz)
mkdir -p build/logs
for preset in "${presets[@]}"; do
  cmake --preset "$preset" >"build/logs/configure-$preset.log" 2>&1 \
    || { cat "build/logs/configure-$preset.log"; exit 1; }
done
# The builds run side by side: each is held up mostly by the one large
# engine source.
pids=()
for preset in "${presets[@]}"; do
  cmake --build --preset "$preset" >"build/logs/build-$preset.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!presets[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "Build ${presets[$i]} failed:"
    tail -n 60 "build/logs/build-${presets[$i]}.log"
    status=1
  fi
done
[ $status -eq 0 ] || exit 1

failed=()
for preset in "${presets[@]}"; do
  echo "=== tests: $preset ==="
  ctest --preset "$preset" || failed+=("$preset")
done
# What the reliability runs, the checks and the fuzz runs measured: the lines
# they print behind "figure: ".
echo "=== figures ==="
for preset in "${presets[@]}"; do
  echo "--- $preset"
  sed -n 's/^figure: //p' "build/$preset/Testing/Temporary/LastTest.log" 2>/dev/null
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Tests failed in: ${failed[*]}"
  exit 1
fi
echo "All tests passed in: ${presets[*]}"
