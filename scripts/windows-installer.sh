#!/usr/bin/env bash
# The Windows installer: kvnetw8-setup.exe from the cross build's kvnetw8.exe, with NSIS
# (packaging/windows/kvnetw8.nsi). Installs Debian's nsis package when it is missing.
#   scripts/windows-installer.sh    after scripts/windows-build.sh; build folder build-win
#                                   (BUILD_DIR names another), the installer beside src/
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh nsis
BUILD=${BUILD_DIR:-build-win}
versao=$(sed -n 's/^project(KvNETw8 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# "25.06.10" -> "25.6.10.0": Windows wants four numbers.
IFS=. read -r a b c <<<"$versao"
versao_win="$((10#$a)).$((10#$b)).$((10#$c)).0"
makensis -V2 -INPUTCHARSET UTF8 -DVERSAO="$versao" -DVERSAO_WIN="$versao_win" \
    -DEXE="$PWD/$BUILD/src/kvnetw8.exe" -DLEIAME="$PWD/README.md" \
    -DICONE="$PWD/packaging/windows/kvnetw8.ico" -DSAIDA="$PWD/$BUILD/kvnetw8-setup.exe" \
    packaging/windows/kvnetw8.nsi
echo "$BUILD/kvnetw8-setup.exe"
