#!/usr/bin/env bash
# The Windows build, checked under Wine: cross-builds it (scripts/windows-build.sh), runs the
# unit tests (no database) and the console program: --version, --help, --history and --status
# on a journal, and --run, --service and --status --queue on a program folder whose databases
# cannot be opened. No Firebird client for Windows can be had on these machines, so the
# database tests run on Linux only.
# Installs Wine when it is missing; its prefix is made in a temporary folder and removed at
# the end, quiet and without a display.
#   scripts/windows-test.sh       build folder build-win (BUILD_DIR names another)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${BUILD_DIR:-build-win}
inicio=$SECONDS
bash scripts/install-deps.sh g++-mingw-w64-x86-64-posix wine64
instalado=$SECONDS
BUILD_DIR=$BUILD bash scripts/windows-build.sh >/dev/null
compilado=$SECONDS

WINE=/usr/lib/wine/wine64
WINEPREFIX=$(mktemp -d /tmp/kvwine.XXXXXX)
PASTA=$(mktemp -d /tmp/kvwindows.XXXXXX)
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
trap '/usr/lib/wine/wineserver64 -k 2>/dev/null || true; rm -rf "$WINEPREFIX" "$PASTA"' EXIT
# The prefix is made by the first program Wine starts, which talks about it on stderr.
"$WINE" wineboot --init >/dev/null 2>&1

falhas=0
falha() {
    echo "FALHOU (Windows): $*"
    falhas=$((falhas + 1))
}
# What the program printed, as UTF-8 without CR: with no console it writes the system's ANSI
# code page (Windows-1252 here) and ends its lines with CR LF.
texto() { iconv -f WINDOWS-1252 -t UTF-8 "$1" | tr -d '\r'; }
# Runs kvnetw8.exe with the arguments; its exit code in $codigo, its output in saida.txt and
# erros.txt.
roda() {
    codigo=0
    "$WINE" "$BUILD/src/kvnetw8.exe" "$@" >"$PASTA/saida.bin" 2>"$PASTA/erros.bin" || codigo=$?
    texto "$PASTA/saida.bin" >"$PASTA/saida.txt"
    texto "$PASTA/erros.bin" >"$PASTA/erros.txt"
}
espera() {  # espera CODIGO ARQUIVO TEXTO DESCRICAO
    if [ "$codigo" != "$1" ]; then
        falha "$4: exit $codigo, expected $1"
        cat "$PASTA/saida.txt" "$PASTA/erros.txt"
    elif ! grep -qF -- "$3" "$PASTA/$2"; then
        falha "$4: \"$3\" missing from $2"
        cat "$PASTA/$2"
    fi
}

echo "== unit tests under Wine"
"$WINE" "$BUILD/tests/kv_unit_tests.exe" --gtest_brief=1 || falha "kv_unit_tests.exe"

echo "== kvnetw8.exe under Wine"
versao=$(sed -n 's/^project(KvNETw8 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
roda --version
espera 0 saida.txt "kvnetw8 $versao" "--version"

roda --help
espera 0 saida.txt "kvnetw8 --run [MODO] [--folder PASTA]" "--help"
espera 0 saida.txt "Esta versão foi compilada sem a janela" "--help without the window"
espera 0 saida.txt "até receber Ctrl+C ou Ctrl+Break" "--help on stopping"

roda --run '\W' --folder 'Z:/nao/existe'
espera 3 erros.txt "a pasta do programa não existe" "--run on a missing folder"

# A program folder as the payroll suite's: the databases beside the agent, local portal.
# fbclient.dll is nowhere to be found, so no database opens.
programa="$PASTA/Integração Folha"
mkdir "$programa"
printf 'IDEGRU=grupo.txt\r\nARQDLL=\r\nARQWOR=VardelN.FDB\r\nMIN=00:05\r\n' \
    | iconv -f UTF-8 -t WINDOWS-1252 >"$programa/KvNETw8.ini"
printf 'ARQDAD=VardelD.FDB\r\nARQPAR=VardelP.FDB\r\n' >"$programa/grupo.txt"
for banco in D P N; do
    printf 'User_Name=SYSDBA\r\nSQLDialect=%s\r\nServerCharSet=WIN1252\r\n' \
        "$([ $banco = D ] && echo 1 || echo 3)" >"$programa/Vardel$banco.INI"
done
# Wine gives Windows the Linux root as drive Z:, and the arguments from the UTF-8 of Linux.
pasta_windows="Z:$programa"

roda --run '\W' --folder "$pasta_windows"
espera 3 erros.txt "Não foi possível abrir o banco (VardelD): Biblioteca cliente do Firebird não carregada: fbclient.dll (erro 126" \
    "--run without a Firebird client"
roda --service '\W' --folder "$pasta_windows"
espera 3 erros.txt "Biblioteca cliente do Firebird não carregada: fbclient.dll" \
    "--service without a Firebird client"

roda --status --folder "$pasta_windows"
espera 3 saida.txt "KVNETW8 DESCONHECIDO - nenhum histórico de atualizações em" \
    "--status without a journal"
roda --history --folder "$pasta_windows"
espera 0 erros.txt "Nenhuma atualização registrada em Z:${programa//\//\\}\\KvNETw8-historico.log" \
    "--history without a journal"
# A run that started and never ended, and that no process holds: interrupted.
printf '15/03/2024 10:00:00\t20240315-100000-1-1\tINICIO\tgatilho=--run\tmodo=\\W\r\n' \
    >"$programa/KvNETw8-historico.log"
roda --history --folder "$pasta_windows"
espera 0 saida.txt "15/03/2024 10:00:00  --run" "--history of an interrupted run"
espera 0 saida.txt "Interrompida" "--history of an interrupted run"
roda --status --folder "$pasta_windows" --critical 60
espera 2 saida.txt "KVNETW8 CRÍTICO - nenhuma atualização OK registrada desde 15/03/2024 10:00:00" \
    "--status after an interrupted run"
espera 2 saida.txt "última atualização 15/03/2024 10:00:00: Atualização interrompida" \
    "--status after an interrupted run"
roda --status --queue --folder "$pasta_windows"
espera 3 saida.txt "não foi possível contar a fila: Biblioteca cliente do Firebird não carregada" \
    "--status --queue without a Firebird client"

fim=$SECONDS
echo "Windows: install $((instalado - inicio)) s, cross build $((compilado - instalado)) s," \
    "Wine runs $((fim - compilado)) s"
if [ "$falhas" -gt 0 ]; then
    echo "Windows: $falhas check(s) failed"
    exit 1
fi
echo "Windows: every check passed"
