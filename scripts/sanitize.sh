#!/usr/bin/env bash
# Builds with AddressSanitizer and UBSan (no GUI) and runs the unit and database tests under
# them. The database tests that need a server use the one the caller gives (KV_TEST_SERVER,
# KV_TEST_SERVER_PASSWORD, KV_TEST_SERVER_DIR, as scripts/test.sh exports them, and the
# KV_TEST_SERVER_NOCRYPT* of the server that cannot encrypt) or ones started here.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
BUILD=${BUILD_DIR:-build-asan}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DKV_WERROR=ON -DKV_SANITIZE=ON -DKV_GUI=OFF >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target kv_unit_tests kv_db_tests kvnetw8

source scripts/firebird-server.sh
# The embedded Firebird engine loads ICU, whose own allocations live until exit.
supressoes=$(mktemp)
trap 'kv_server_stop; rm -f "$supressoes"' EXIT
kv_server_start
kv_server_nocrypt_start
# The dynamic loader's own lists of a loaded library's dependencies live until exit too.
printf 'leak:libicuuc\nleak:_dl_map_object_deps\n' >"$supressoes"
# use_tls=0: the leak checker's own tracer crashes at exit reading the thread's dynamic TLS
# list once a failed embedded open has loaded and dropped modules (a missing database file);
# without TLS as roots it may report more, never less.
# exitcode: a report ends the process with a code no test expects of the agent (0 to 3), so a
# leak in a child run that must fail anyway (exit 1) still fails its test.
export ASAN_OPTIONS="exitcode=86${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$supressoes:use_tls=0:exitcode=86"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=86"

# One process per test, as many at once as there are cores: the database tests mostly wait for
# the disk, so this takes far less than one process running them in turn.
saida=$(mktemp)
trap 'kv_server_stop; rm -f "$supressoes" "$saida"' EXIT
(cd "$BUILD" && ctest --output-on-failure -j"$(nproc)" --timeout 900) 2>&1 | tee "$saida"
kv_testes_pulados "$saida"
