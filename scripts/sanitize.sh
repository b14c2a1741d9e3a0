#!/usr/bin/env bash
# Builds with AddressSanitizer and UBSan and runs the unit and database tests under them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
BUILD=${BUILD_DIR:-build-asan}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DKV_WERROR=ON -DKV_SANITIZE=ON -DKV_GUI=OFF >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target kv_unit_tests kv_db_tests kvnetw8

# The embedded Firebird engine loads ICU, whose own allocations live until exit.
supressoes=$(mktemp)
trap 'rm -f "$supressoes"' EXIT
echo "leak:libicuuc" >"$supressoes"
export LSAN_OPTIONS="suppressions=$supressoes"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

"$BUILD/tests/kv_unit_tests"
"$BUILD/tests/kv_db_tests"
