#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test; then sweeps the
# tests' and the demo's output and files for the passwords they used, cross-builds for Windows
# and runs the unit tests and the console program under Wine (scripts/windows-test.sh, build
# folder WINDOWS_BUILD_DIR, default build-win; KV_WINDOWS_STEP=off leaves that step out), and
# runs the unit and database tests again under AddressSanitizer and UBSan (scripts/sanitize.sh,
# build folder SANITIZE_BUILD_DIR, default build-asan; KV_SANITIZE_STEP=off leaves that step
# out).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DKV_WERROR=ON -DKV_TESTS=ON >/dev/null
cmake --build "$BUILD" -j"$(nproc)"

# The database tests that need a server get one on 127.0.0.1, started and stopped here. In CI
# (CI=true) a server that cannot start ends the run with its reason; elsewhere those tests skip,
# and a line at the end counts them. A second server, one that cannot encrypt the wire, is there
# for the tests of the portal's wire encryption.
source scripts/firebird-server.sh
TESTES_TMP=$(mktemp -d /tmp/kvtestes.XXXXXX)
SAIDA=$(mktemp /tmp/kvtestes-saida.XXXXXX)
trap 'kv_server_stop; rm -rf "$TESTES_TMP" "$SAIDA"' EXIT
kv_server_start
kv_server_nocrypt_start

# The tests make their folders under TMPDIR and keep them (the agent's output inside the tests
# is there): the secrets sweep reads them all, and the trap above removes them.
(cd "$BUILD" && TMPDIR="$TESTES_TMP" KV_TEST_KEEP_FOLDERS=1 QT_QPA_PLATFORM=offscreen \
    ctest --output-on-failure -j"$(nproc)" --timeout 600) 2>&1 | tee "$SAIDA"
kv_testes_pulados "$SAIDA"

bash scripts/segredos-test.sh suite "$BUILD" "$TESTES_TMP" "$SAIDA"
rm -rf "${TESTES_TMP:?}"/*
bash scripts/segredos-test.sh demo "$BUILD/src/kvnetw8"
bash scripts/servico-test.sh "$BUILD/src/kvnetw8"

# The Windows build of everything below the window, its unit tests and the console program run
# under Wine (scripts/windows-test.sh; KV_WINDOWS_STEP=off leaves it out).
if [ "${KV_WINDOWS_STEP:-on}" != off ]; then
    BUILD_DIR=${WINDOWS_BUILD_DIR:-build-win} bash scripts/windows-test.sh
fi

if [ "${KV_SANITIZE_STEP:-on}" != off ]; then
    BUILD_DIR=${SANITIZE_BUILD_DIR:-build-asan} bash scripts/sanitize.sh
fi
kv_testes_pulados "$SAIDA"
