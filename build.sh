#!/usr/bin/env bash
# Builds libsqlbridge for Linux x86-64 (fetching and checking the engine's
# sources on the first build) and shows it working: a JVM opens a database
# through the natives, inserts bound rows and prints them back.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake --preset x86_64
cmake --build --preset x86_64
cmake --build --preset x86_64 --target demo
echo "Built: $(pwd)/build/x86_64/libsqlbridge.so"
