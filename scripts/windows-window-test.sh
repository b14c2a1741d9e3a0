#!/usr/bin/env bash
# The window of the Windows build under Wine, driven like an operator with xdotool on an X
# display (run by scripts/windows-test.sh inside xvfb-run): opens it on a program folder whose
# databases cannot be opened, goes through every page, types into the time fields (a letter
# is refused, Tab and Enter move on) and saves, presses "Atualizar" and answers "Sim", sees the
# run end as a portal that could not be opened, hides the window through "Minimizar" and shows it
# again from the notification-area icon, then leaves through "Saída".
# Environment: WINE, WINEPREFIX, BUILD (the build folder), JANELA (an empty program folder);
# CAPTURAS, when set, a folder for the pictures taken on the way.
set -uo pipefail

falhas=0
falha() {
    echo "FALHOU (janela do Windows): $*"
    falhas=$((falhas + 1))
}
# Waits (up to a minute, ending as soon as it holds) for a shell condition.
ate() {
    for _ in $(seq 120); do
        eval "$1" >/dev/null 2>&1 && return 0
        sleep 0.5
    done
    return 1
}
foto() { [ -n "${CAPTURAS:-}" ] && import -window root "$CAPTURAS/$1.png"; }
visivel() { xdotool search --onlyvisible --name "^KvNETw8 para Vardel" >/dev/null 2>&1; }
existe() { xdotool search --name "^$1\$" >/dev/null 2>&1; }
# The program's messages ("Mensagem") answered with OK, as long as they come.
responde() {
    local n=0
    while existe Mensagem && [ $n -lt 10 ]; do
        n=$((n + 1))
        foto "mensagem-$1-$n"
        # Without a window manager the keyboard stays where it was: given to the message.
        xdotool search --name "^Mensagem\$" windowfocus %1 2>/dev/null
        xdotool key Return
        # Gone before the next one is looked for (the same one would be answered twice).
        for _ in $(seq 20); do existe Mensagem || break; sleep 0.25; done
        sleep 0.5
    done
}
# A point of the window, from the top left corner of its client area (under the menu bar).
clica() { xdotool mousemove $((X + $1)) $((Y + 18 + $2)) click 1; }

printf 'IDEGRU=grupo.txt\r\nARQDLL=\r\nARQWOR=VardelN.FDB\r\nMIN=00:05\r\n' >"$JANELA/KvNETw8.ini"
printf 'ARQDAD=VardelD.FDB\r\nARQPAR=VardelP.FDB\r\n' >"$JANELA/grupo.txt"
for banco in D P N; do
    printf 'User_Name=SYSDBA\r\nSQLDialect=%s\r\nServerCharSet=WIN1252\r\n' \
        "$([ $banco = D ] && echo 1 || echo 3)" >"$JANELA/Vardel$banco.INI"
done
"$WINE" "$BUILD/src/kvnetw8.exe" '\W' --folder "Z:$JANELA" >/dev/null 2>&1 &
programa=$!

# The activation cannot read the payrolls published on the web: it says so in a message.
ate "existe Mensagem" || falha "no message of the activation without a Firebird client"
foto janela-ativacao
responde ativacao
ate visivel || { falha "the window did not open"; exit 1; }
janela=$(xdotool search --onlyvisible --name "^KvNETw8 para Vardel" | head -1)
eval "$(xdotool getwindowgeometry --shell "$janela")"
xdotool windowfocus "$janela" 2>/dev/null

# Every page, with Ctrl+Tab: five different pictures of the pages' area, back on "Principal".
paginas=()
for pagina in principal arquivos programacao progresso historico; do
    sleep 0.7
    foto "janela-$pagina"
    paginas+=("$(import -window "$janela" -crop 600x300+20+110 +repage rgb:- | md5sum)")
    xdotool key ctrl+Tab
done
[ "$(printf '%s\n' "${paginas[@]}" | sort -u | wc -l)" = 5 ] || falha "the pages do not all differ"

# "Programação": the first field of Monday, a letter among the digits, Tab to the next field.
xdotool key ctrl+Tab ctrl+Tab
sleep 0.5
xdotool key Tab
xdotool type --delay 100 '0a8:00'
xdotool key Tab
xdotool type --delay 100 '17:00'
# Enter moves on like Tab.
xdotool key Return
xdotool type --delay 100 '01:00'
xdotool key Tab
sleep 0.5
foto janela-horarios
clica 320 440  # "Salvar configurações"
ate "grep -q 'SEG=NAO das 08:00 as 17:00 a cada 01:00 hrs' '$JANELA/KvNETw8.ini'" ||
    { falha "the time fields: no 'SEG=NAO das 08:00 as 17:00 a cada 01:00 hrs' saved"; cat "$JANELA/KvNETw8.ini"; }
responde salvar

# "Atualizar", "Sim": the run cannot open the payroll database and ends as such.
clica 65 440
ate "existe Confirmação" || falha "no confirmation for Atualizar"
foto janela-confirmacao
xdotool search --name "^Confirmação\$" windowfocus %1 2>/dev/null
xdotool key s
historico="$JANELA/KvNETw8-historico.log"
for _ in $(seq 120); do
    responde atualizacao
    grep -q "	FIM	" "$historico" 2>/dev/null && ! existe Mensagem && break
    sleep 0.5
done
grep -q "	FIM	resultado=BANCO_INDISPONIVEL" "$historico" 2>/dev/null ||
    { falha "the run did not end as 'banco indisponível'"; cat "$historico" 2>/dev/null; }
# The run leaves "Progresso" in view: its status line in red ("Falha na última Atualização").
sleep 1.5
foto janela-falha
vermelhos=$(import -window "$janela" png:- | convert - -crop 600x22+18+98 +repage -fuzz 20% \
    -fill white -opaque red -fill black +opaque white -format '%[fx:int(mean*w*h)]' info:)
[ "${vermelhos:-0}" -gt 20 ] || falha "no red status line after the failed run (${vermelhos:-})"
xdotool key ctrl+Tab
sleep 0.7
foto janela-historico-falha
xdotool key ctrl+Tab
sleep 0.7
foto janela-principal-falha

# "Minimizar" hides the window; the notification-area icon shows it again.
xdotool mousemove $((X + 25)) $((Y + 9)) click 1
sleep 0.5
xdotool mousemove $((X + 300)) $((Y + 300))
ate "! visivel" || falha "Minimizar did not hide the window"
foto janela-oculta
bandeja=$(xdotool search --name "Wine System Tray" | head -1)
if [ -z "$bandeja" ]; then
    falha "no notification area"
else
    eval "$(xdotool getwindowgeometry --shell "$bandeja")"
    xdotool mousemove $((X + 10)) $((Y + 10)) click 1
    ate visivel || falha "the icon did not show the window again"
    # Shown again, the window runs its activation: the same message as at the start.
    ate "existe Mensagem" && responde mostrada
    foto janela-mostrada
fi

# "Saída" ends the program.
eval "$(xdotool getwindowgeometry --shell "$janela")"
xdotool windowfocus "$janela" 2>/dev/null
clica 575 440
ate "! kill -0 $programa" || { falha "Saída did not end the program"; kill "$programa"; }
wait "$programa" 2>/dev/null
exit $((falhas > 0))
