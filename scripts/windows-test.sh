#!/usr/bin/env bash
# The Windows build, checked under Wine: cross-builds it (scripts/windows-build.sh), runs the
# unit tests (no database) and the console program: --version, --help, --history and --status
# on a journal, and --run, --service and --status --queue on a program folder whose databases
# cannot be opened; the window on such a folder, driven on a virtual display
# (scripts/windows-window-test.sh); then the installer's silent install (with the Windows
# service) and uninstall, and the service started by Wine's service manager. No Firebird client for Windows
# can be had on these machines, so the database tests run on Linux only.
# Installs Wine when it is missing; its prefix is made in a temporary folder and removed at
# the end, quiet and without a display but for the window's part.
#   scripts/windows-test.sh       build folder build-win (BUILD_DIR names another);
#                                 KV_CAPTURAS=DIR keeps the window's pictures in DIR
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${BUILD_DIR:-build-win}
inicio=$SECONDS
bash scripts/install-deps.sh g++-mingw-w64-x86-64-posix wine64 nsis xdotool imagemagick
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
grep -qF "compilada sem a janela" "$PASTA/saida.txt" && falha "--help: the build has a window"
espera 0 saida.txt "até receber Ctrl+C ou Ctrl+Break" "--help on stopping"
espera 0 saida.txt "kvnetw8 --install-service [MODO] [--folder PASTA]" "--help on the service"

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

echo "== the window under Wine on a virtual display"
# Its processes see the display: the prefix's own (started without one) end first.
/usr/lib/wine/wineserver64 -w
mkdir "$PASTA/Janela"
janela_inicio=$SECONDS
if [ -n "${KV_CAPTURAS:-}" ]; then mkdir -p "$KV_CAPTURAS"; fi
WINE=$WINE BUILD=$BUILD JANELA="$PASTA/Janela" CAPTURAS=${KV_CAPTURAS:-} \
    xvfb-run -a -s "-screen 0 1024x768x24" bash scripts/windows-window-test.sh ||
    falha "the window (scripts/windows-window-test.sh)"
/usr/lib/wine/wineserver64 -k 2>/dev/null || true
echo "window: $((SECONDS - janela_inicio)) s"

echo "== the installer and the Windows service under Wine"
# Wine's registry (printed in the console's code page, 850) and files, as the installer left them.
registro() { "$WINE" reg query "$@" 2>/dev/null | iconv -f CP850 -t UTF-8 | tr -d '\r'; }
existe() {  # existe sim|nao ARQUIVO DESCRICAO
    if [ "$1" = sim ] && [ ! -e "$2" ]; then falha "$3: $2 missing"; fi
    if [ "$1" = nao ] && [ -e "$2" ]; then falha "$3: $2 left behind"; fi
}
programas="$WINEPREFIX/drive_c/Program Files/KvNETw8"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/KvNETw8"
servico='HKLM\System\CurrentControlSet\Services\KvNETw8'
pasta_instalador="Z:${programa//\//\\}"
# What reg prints loses the accents (best fit in code page 850): compared up to them.
ate_acento="${pasta_instalador%ção Folha}"
"$WINE" "$BUILD/kvnetw8-setup.exe" /S '/MODO=\W' "/PASTA=$pasta_instalador" /SERVICO /LOGON ||
    falha "silent install: exit $?"
for arquivo in "$programas/kvnetw8.exe" "$programas/desinstalar.exe" "$programas/README.md" \
    "$menu/KvNETw8.lnk" "$menu/Histórico das atualizações.lnk"; do
    existe sim "$arquivo" "silent install"
done
existe nao "$programas/fbclient.dll" "silent install (no Firebird client shipped)"
registro 'HKLM\Software\Microsoft\Windows\CurrentVersion\Run' /v KvNETw8 |
    grep -qF "\"C:\\Program Files\\KvNETw8\\kvnetw8.exe\" \\W --folder \"$ate_acento" ||
    falha "silent install: the start at logon"
# The service the installer registered through --install-service: its command line, started
# with the system, restarted after a failure, and the event log source.
registro "$servico" >"$PASTA/servico.txt"
# (Wine's service manager takes no failure actions: --install-service says so and goes on.)
for esperado in "\"C:\\Program Files\\KvNETw8\\kvnetw8.exe\" --service \\W --folder \"$ate_acento" \
    "Start    REG_DWORD    0x2" "Description    REG_SZ    Atualiza o portal"; do
    grep -qF -- "$esperado" "$PASTA/servico.txt" || { falha "service: \"$esperado\" missing"; cat "$PASTA/servico.txt"; }
done
registro 'HKLM\System\CurrentControlSet\Services\EventLog\Application\KvNETw8' /v EventMessageFile |
    grep -qF 'C:\Program Files\KvNETw8\kvnetw8.exe' || falha "service: the event log source"
# Started by the service manager, it runs --service on the folder; with no Firebird client it
# stops on its own, and writes why where an administrator looks.
# Wine keeps no event log: it prints the events written as errors on the stderr of the service
# manager, which the services share. Once Wine has ended, the next program starts a new one.
/usr/lib/wine/wineserver64 -w
WINEDEBUG=-all,err+eventlog "$WINE" net start KvNETw8 >/dev/null 2>"$PASTA/wine.log" || true
for _ in $(seq 60); do
    "$WINE" sc query KvNETw8 2>/dev/null | grep -q STOPPED && break
    sleep 1
done
if ! iconv -f WINDOWS-1252 -t UTF-8 "$programa/KvNETw8-servico.log" >"$PASTA/servico.log" 2>/dev/null; then
    falha "service: no KvNETw8-servico.log: not started by the service manager"
else
    for esperado in "iniciado como serviço do Windows" \
        "Biblioteca cliente do Firebird não carregada: fbclient.dll"; do
        grep -qF "$esperado" "$PASTA/servico.log" || { falha "service run: \"$esperado\" missing"; cat "$PASTA/servico.log"; }
    done
fi
# The service's stop on an error, in the event log.
grep -qF 'L"O servi\00e7o KvNETw8 parou com o c\00f3digo 3' "$PASTA/wine.log" ||
    falha "service: its stop on an error not written to the event log"
# The program folder's data, and a configuration left in the program's own folder: kept.
printf 'MIN=00:05\r\n' >"$programas/KvNETw8.ini"
"$WINE" "C:\\Program Files\\KvNETw8\\desinstalar.exe" /S || falha "silent uninstall: exit $?"
# The uninstaller runs from a copy of itself: done when Wine has no process left.
/usr/lib/wine/wineserver64 -w
for arquivo in "$programas/kvnetw8.exe" "$programas/desinstalar.exe" "$menu"; do
    existe nao "$arquivo" "silent uninstall"
done
for arquivo in "$programas/KvNETw8.ini" "$programa/KvNETw8.ini" "$programa/KvNETw8-historico.log" \
    "$programa/KvNETw8-servico.log"; do
    existe sim "$arquivo" "silent uninstall (the data stays)"
done
registro "$servico" >/dev/null && falha "silent uninstall: the service is still registered"
roda --uninstall-service
espera 3 erros.txt "não foi possível remover o serviço: o serviço KvNETw8 não está instalado" \
    "--uninstall-service with no service"
registro 'HKLM\Software\Microsoft\Windows\CurrentVersion\Run' /v KvNETw8 >/dev/null &&
    falha "silent uninstall: the start at logon is still there"

fim=$SECONDS
echo "Windows: install $((instalado - inicio)) s, cross build $((compilado - instalado)) s," \
    "Wine runs $((fim - compilado)) s"
if [ "$falhas" -gt 0 ]; then
    echo "Windows: $falhas check(s) failed"
    exit 1
fi
echo "Windows: every check passed"
