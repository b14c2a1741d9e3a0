#!/usr/bin/env bash
# The portal's server stopped in the middle of a run: `kvnetw8 --service '\I'` drains a generated
# payroll's queue into a portal database served by a private Firebird server on 127.0.0.1; the
# server is killed by its pid while a run writes. The run must end with "Falha na última
# Atualização" within 30 s of the server's death, saying that an error ended it, and the service
# must stay up; the run of the next scheduled minute, while the server is down, must fail saying
# that the portal cannot be opened; once the server is back, the next scheduled runs must empty
# the queue, and the portal must then equal the portal of uninterrupted runs on the same data,
# row by row. Last, no file of the program folder, of the server's database folder nor the
# service's output may hold the server's password (scripts/segredos-test.sh).
#
#   scripts/server-stop-test.sh [SIGNAL] [COMPANIES EMPLOYEES_PER_COMPANY QUEUE_ROWS]
#                               (KILL 3 30 2000; SIGNAL KILL, TERM or STOP)
#
# STOP freezes the server instead (reachable, never answering): the portal's connection file
# then gives ServerTimeout=10, so run 1 must end within 30 s all the same, and run 2's open
# fails after that timeout; the server is let go on (SIGCONT) where the others start again.
#
# Needs root (the server runs as the firebird user). Not part of the test suite: it takes
# several minutes, as the timetable starts a run at the start of every minute.
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/.." && pwd)
SINAL=${1:-KILL} NC=${2:-3} NE=${3:-30} NQ=${4:-2000}
AGENTE=${KVNETW8:-$RAIZ/build/src/kvnetw8}
[ -x "$AGENTE" ] || { echo "build the agent first (scripts/test.sh or scripts/demo.sh)" >&2; exit 3; }
case $SINAL in KILL | TERM | STOP) ;; *) echo "$0: SIGNAL is KILL, TERM or STOP" >&2; exit 3 ;; esac

TRABALHO=$(mktemp -d /tmp/kvservidor.XXXXXX)
# shellcheck source=firebird-server.sh
source "$RAIZ/scripts/firebird-server.sh"
PID=""
encerra() {
    local i
    if [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; then
        kill -TERM "$PID" 2>/dev/null || true
        # A service that hangs on its connection must not hang the test too.
        for ((i = 0; i < 300; i++)); do _kv_fb_alive "$PID" || break; sleep 0.1; done
        kill -KILL "$PID" 2>/dev/null || true
        wait "$PID" 2>/dev/null || true
    fi
    kv_server_stop
    rm -rf "$TRABALHO"
}
trap encerra EXIT
falha() {
    echo "FAILED: $*" >&2
    [ -f "$TRABALHO/progresso.txt" ] && mascara <"$TRABALHO/progresso.txt" | tail -8 >&2
    exit 1
}
# Output shown from here never carries the server's password.
mascara() {
    local linha
    while IFS= read -r linha; do printf '%s\n' "${linha//"$KV_TEST_SERVER_PASSWORD"/***}"; done
}

# While the server is down its port is free: the other test runs of this machine take theirs
# from 3050 on, this one from 3150 on, so that none takes it meanwhile.
export KV_TEST_SERVER_FIRST_PORT=${KV_TEST_SERVER_FIRST_PORT:-3150}
kv_server_start >/dev/null
[ -n "${KV_TEST_SERVER:-}" ] || { echo "no Firebird server could be started" >&2; exit 3; }
[ -n "${_KV_FB_HOME:-}" ] || { echo "the server must be ours: unset KV_TEST_SERVER*" >&2; exit 3; }
PORTA=${KV_TEST_SERVER#*/}
PORTAL_REMOTO="$KV_TEST_SERVER:$KV_TEST_SERVER_DIR/vardeln.fdb"

# shellcheck source=dados-gerados.sh
source "$RAIZ/scripts/dados-gerados.sh"
kv_gera_dados "$RAIZ" "$TRABALHO/base" "$NC" "$NE" "$NQ"
copia() { kv_copia "$TRABALHO/base" "$TRABALHO/$1"; }
despeja() { kv_despeja "$@"; }
linhas() { grep -c . "$TRABALHO/saida.txt" || true; }
progresso() { wc -l <"$TRABALHO/progresso.txt"; }
# Waits for outcome line number $1 of the service (a run ends within $2 seconds; $3 says what a
# longer wait means).
espera_execucao() {
    local i
    for ((i = 0; i < $2 * 10; i++)); do
        (($(linhas) >= $1)) && { sed -n "$1p" "$TRABALHO/saida.txt"; return 0; }
        kill -0 "$PID" 2>/dev/null || falha "the service ended by itself"
        sleep 0.1
    done
    falha "no outcome of run $1 after $2 s: ${3:-the agent hangs}"
}
# motivo FIRST PATTERN: the number of the first progress line from FIRST on that gives the
# reason PATTERN (the reason may follow the outcome line by a moment); fails after 5 s.
motivo() {
    local i n
    for ((i = 0; i < 50; i++)); do
        n=$(tail -n +"$1" "$TRABALHO/progresso.txt" | grep -a -n -m1 -e "$2" | cut -d: -f1)
        [ -n "$n" ] && { echo $(($1 + n - 1)); return 0; }
        sleep 0.1
    done
    return 1
}
reinicia_servidor() { # the same server again: its folder, configuration, port and databases
    (cd / && FIREBIRD="$_KV_FB_HOME/conf" exec setpriv --reuid=firebird --regid=firebird --init-groups -- \
        "$_KV_FB_SERVER_BIN") </dev/null >>"$_KV_FB_HOME/server.log" 2>&1 &
    _KV_FB_PID=$!
    echo "$_KV_FB_PID" >"$_KV_FB_HOME/pid"
    local i
    for i in $(seq 100); do
        _kv_fb_alive "$_KV_FB_PID" || falha "the server did not start again: port $PORTA taken meanwhile?"
        _kv_fb_port_in_use "$PORTA" && return 0
        sleep 0.1
    done
    falha "the server did not come back on port $PORTA"
}

copia referencia
copia servidor
echo "reference: --run '\\W' until the queue is empty"
kv_termina "$AGENTE" "$TRABALHO/referencia" || falha "the reference queue is not empty after 6 runs"

# The portal moves to the server; the local file goes so that no run can use it by mistake.
install -o firebird -g firebird -m 0660 "$TRABALHO/servidor/VardelN.FDB" "$KV_TEST_SERVER_DIR/vardeln.fdb"
rm "$TRABALHO/servidor/VardelN.FDB"
(
    umask 077
    printf 'ServidorNet=%s\r\nSenhaNetRemota=%s\r\n' "$KV_TEST_SERVER:$KV_TEST_SERVER_DIR/" \
        "$KV_TEST_SERVER_PASSWORD" >"$TRABALHO/servidor/KvNETw8-segredos.ini"
)
[ "$SINAL" = STOP ] && printf 'ServerTimeout=10\r\n' >>"$TRABALHO/servidor/VardelN.INI"
for dia in SEG TER QUA QUI SEX SAB DOM; do
    sed -i "s/^$dia=.*/$dia=SIM das 00:00 as 23:59 a cada 00:01 hrs\r/" "$TRABALHO/servidor/KvNETw8.ini"
done
FILA_INICIAL=$(kv_fila "$TRABALHO/servidor")

"$AGENTE" --service /I --folder "$TRABALHO/servidor" >"$TRABALHO/saida.txt" 2>"$TRABALHO/progresso.txt" &
PID=$!
echo "service (pid $PID) on a queue of $FILA_INICIAL rows, portal on $KV_TEST_SERVER; waiting for the first run to write"
# The run is writing once it reaches the employees of the second company.
for ((i = 0; i < 300; i++)); do
    grep -aq '^  0002/' "$TRABALHO/progresso.txt" && break
    kill -0 "$PID" 2>/dev/null || falha "the service ended by itself"
    (($(linhas) == 0)) || falha "the first run ended before the server was stopped: $(sed -n 1p "$TRABALHO/saida.txt")"
    sleep 0.5
done
sleep "$(awk -v s=$RANDOM 'BEGIN{srand(s); printf "%.1f", 1 + rand()*4}')"
(($(linhas) == 0)) || falha "the first run ended before the server was stopped"
p0=$(progresso) # the reasons of run 1 come after this line
kill -"$SINAL" "$_KV_FB_PID"
inicio=$EPOCHREALTIME
[ "$SINAL" = STOP ] || wait "$_KV_FB_PID" 2>/dev/null || true
echo "server stopped with SIG$SINAL in the middle of run 1 at: $(grep -a '^  0' "$TRABALHO/progresso.txt" | tail -1)"

# The figure the reliability record gives: a run ends within 30 s of its server's death.
r1=$(espera_execucao 1 30 "the run did not end within 30 s of the server's death")
segundos=$(awk -v a="$inicio" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
echo "  run 1 (server stopped during it): $r1  [$segundos s after the stop]"
[[ $r1 == "Falha na última Atualização"* ]] || falha "run 1 did not report the failure"
p1=$(motivo "$p0" 'interrompida por um erro') || falha "run 1 did not say that an error ended it"
sleep 2
kill -0 "$PID" 2>/dev/null || falha "the service ended after the failed run"
# The next scheduled minute: within 60 s, and some slack on a busy machine.
r2=$(espera_execucao 2 90 "no run at the next scheduled minute")
echo "  run 2 (server down): $r2"
[[ $r2 == "Falha na última Atualização"* ]] || falha "run 2 did not report the failure"
motivo "$((p1 + 1))" '^Não foi possível abrir o banco (VardelN)' >/dev/null ||
    falha "run 2 did not say that the portal cannot be opened"
echo "  reasons given: $(grep -ac -e 'interrompida por um erro' -e '^Não foi possível abrir o banco (VardelN)' "$TRABALHO/progresso.txt" || true) lines, e.g.:"
grep -a -e '^Não foi possível abrir o banco (VardelN)' -e 'interrompida' -A1 "$TRABALHO/progresso.txt" | head -4 | mascara | sed 's/^/    /'
QUEUE_APOS=$(kv_fila "$TRABALHO/servidor")
sleep 1
kill -0 "$PID" 2>/dev/null || falha "the service ended while the server was down"

if [ "$SINAL" = STOP ]; then kill -CONT "$_KV_FB_PID"; else reinicia_servidor; fi
echo "server restarted (pid $_KV_FB_PID); queue rows left: $QUEUE_APOS"
n=2 convergiu=""
while ((n < 10)); do
    n=$((n + 1))
    r=$(espera_execucao "$n" 600)
    sleep 3 # the service re-reads its settings after a run
    q=""
    for i in 1 2 3 4 5; do q=$(kv_fila "$TRABALHO/servidor") && [ -n "$q" ] && break; sleep 1; done
    echo "  run $n: $r; queue rows left: ${q:-?}"
    [[ $r == "Atualização OK"* ]] || falha "run $n after the restart did not succeed"
    [ "$q" = 0 ] && { convergiu=$n; break; }
done
[ -n "$convergiu" ] || falha "the queue is not empty after $n runs"
kill -TERM "$PID"
rc=0
wait "$PID" || rc=$?
PID=""
((rc == 0)) || falha "the service ended with exit $rc on SIGTERM"

despeja "CONNECT '$TRABALHO/referencia/VardelN.FDB' USER 'SYSDBA';" >"$TRABALHO/referencia.txt" ||
    falha "cannot read the reference portal"
despeja "CONNECT '$PORTAL_REMOTO' USER 'SYSDBA' PASSWORD '$KV_TEST_SERVER_PASSWORD';" \
    >"$TRABALHO/servidor.txt" 2>"$TRABALHO/despeja.err" || falha "cannot read the server's portal: $(mascara <"$TRABALHO/despeja.err")"
printf '%s\n' "$KV_TEST_SERVER_PASSWORD" |
    bash "$RAIZ/scripts/segredos-test.sh" pasta "$TRABALHO/servidor" "$KV_TEST_SERVER_DIR" \
        "$TRABALHO/saida.txt" "$TRABALHO/progresso.txt" ||
    falha "the server's password was found in the service's files or output"
if diff -q "$TRABALHO/referencia.txt" "$TRABALHO/servidor.txt" >/dev/null; then
    echo "OK: server stopped (SIG$SINAL) mid-run; the service stayed up; converged $((convergiu - 2)) run(s) after the restart;" \
        "portal identical to uninterrupted runs ($(wc -l <"$TRABALHO/referencia.txt") lines), queue empty"
else
    diff "$TRABALHO/referencia.txt" "$TRABALHO/servidor.txt" | head -20 | mascara
    falha "the portal differs from the reference"
fi
