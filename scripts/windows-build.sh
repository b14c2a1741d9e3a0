#!/usr/bin/env bash
# Cross-builds the agent for 64-bit Windows with Debian's MinGW-w64 compiler: the layers below
# the window, a console kvnetw8.exe (--run, --service, --history, the Windows service; no
# window, as Qt for Windows cannot be had here) and the unit tests kv_unit_tests.exe, all linked
# statically, so that they run on a machine without MinGW; then the installer
# kvnetw8-setup.exe (scripts/windows-installer.sh). Installs the compiler when it is missing.
#   scripts/windows-build.sh      build folder build-win (BUILD_DIR names another),
#                                 Release (BUILD_TYPE=Debug for another)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh g++-mingw-w64-x86-64-posix
BUILD=${BUILD_DIR:-build-win}
# ccache, where installed, keeps a rebuild to what changed.
lanca=()
if command -v ccache >/dev/null; then lanca=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" -DKV_GUI=OFF -DKV_TESTS=ON -DKV_WERROR=ON \
    "${lanca[@]}" >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target kvnetw8 kv_unit_tests
BUILD_DIR=$BUILD bash scripts/windows-installer.sh >/dev/null
echo "$BUILD/src/kvnetw8.exe"
echo "$BUILD/kvnetw8-setup.exe"
