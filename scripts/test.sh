#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DKV_WERROR=ON -DKV_TESTS=ON >/dev/null
cmake --build "$BUILD" -j"$(nproc)"

# The database tests that need a server get one on 127.0.0.1, started and stopped here.
source scripts/firebird-server.sh
trap kv_server_stop EXIT
kv_server_start

cd "$BUILD"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 600
