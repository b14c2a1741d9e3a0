#!/usr/bin/env bash
# Crash safety: kills `kvnetw8 --run` with SIGKILL on a generated payroll, lets final runs
# finish, and compares the portal with the portal of uninterrupted runs on the same data.
# Nothing may be lost: identical rows, and an empty queue at the end.
#
#   scripts/kill-test.sh [KILLS] [COMPANIES EMPLOYEES_PER_COMPANY QUEUE_ROWS]   (12 5 100 20000)
#
# Two rounds, each on both copies:
#   1. the month-end queue into an empty portal: KILLS kills at random moments, then 4 kills
#      each while a run inserts a calculation's financial entries (KVMFIN) and right after a
#      group's portal commit (while the payroll commits its queue deletes, or just after);
#   2. one record in ten changed (bench/muda.sql) and one employee in ten gone from the payroll,
#      their rows queued again: 4 kills each right after a run deleted a calculation's entries
#      (before or while it inserts them again), in an employee's removal, and right after a
#      group's portal commit.
# A targeted kill watches the statements the run sends to the portal (KVNETW8_RASTRO_SQL, where
# "COMMIT" is written the moment the portal's commit of a group returns) and fires once a
# chosen one was sent; each kill prints the last statement the run sent.
#
# Not part of the test suite: it takes minutes. The databases keep forced writes on, as in
# production, so a killed process loses nothing that was committed.
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/.." && pwd)
MORTES=${1:-12} NC=${2:-5} NE=${3:-100} NQ=${4:-20000}
AGENTE=${KVNETW8:-$RAIZ/build/src/kvnetw8}
TRABALHO=$(mktemp -d /tmp/kvmortes.XXXXXX)
# Kept when the portals differ, with the statements every run of the killed copy sent.
trap '[ "${MANTER:-}" = 1 ] || rm -rf "$TRABALHO"' EXIT
[ -x "$AGENTE" ] || { echo "build the agent first (scripts/test.sh or scripts/demo.sh)" >&2; exit 3; }

# shellcheck source=dados-gerados.sh
source "$RAIZ/scripts/dados-gerados.sh"
kv_gera_dados "$RAIZ" "$TRABALHO/base" "$NC" "$NE" "$NQ"
copia() { kv_copia "$TRABALHO/base" "$TRABALHO/$1"; }
termina() { kv_termina "$AGENTE" "$@"; }
despeja() { kv_despeja "CONNECT '$1/VardelN.FDB';"; }

rodada=0 mortos=0
# mata [PATTERN MAX]: one run of the killed copy, killed as soon as it has sent N portal
# statements matching the extended regular expression PATTERN (N random, 1 to MAX), or after a
# random 0.3 to 4.3 s without a PATTERN.
mata() {
    local padrao=${1:-} antes rastro pid sub ultima n rc
    n=$((RANDOM % ${2:-1} + 1))
    antes=$(kv_fila "$TRABALHO/mortes")
    rodada=$((rodada + 1))
    rastro="$TRABALHO/rastro-$rodada.sql"
    : >"$rastro"
    # The run is a child of a quiet subshell, which keeps the shell's "Killed" notices out.
    (
        KVNETW8_RASTRO_SQL="$rastro" "$AGENTE" --run /W --folder "$TRABALHO/mortes" >/dev/null 2>&1 &
        echo $! >"$TRABALHO/pid"
        rc=0
        wait $! || rc=$?
        echo "$rc" >"$TRABALHO/rc"
    ) 2>/dev/null &
    sub=$!
    until [ -s "$TRABALHO/pid" ]; do sleep 0.01; done
    pid=$(cat "$TRABALHO/pid")
    if [ -z "$padrao" ]; then
        sleep "$(awk -v s=$RANDOM 'BEGIN{srand(s); printf "%.2f", 0.3 + rand()*4}')"
        kill -KILL "$pid" 2>/dev/null || true
    else
        # tail follows the trace as the run writes it (looking every 10 ms, as it cannot always
        # be told of writes) and ends with the run; awk kills the run the moment the Nth
        # matching statement arrives.
        tail -s 0.01 -n +1 -f --pid="$pid" "$rastro" 2>/dev/null |
            awk -v p="$padrao" -v n="$n" -v pid="$pid" \
                '$0 ~ p && ++c >= n { system("kill -KILL " pid); exit }' || true
    fi
    wait "$sub"
    rc=$(cat "$TRABALHO/rc")
    rm -f "$TRABALHO/pid" "$TRABALHO/rc"
    if [ "$rc" = 137 ]; then
        mortos=$((mortos + 1))
        ultima=$(tail -n 1 "$rastro" | cut -c1-90)
        echo "  kill $mortos: queue rows $antes -> $(kv_fila "$TRABALHO/mortes"); cut off at: ${ultima:-(before its first portal statement)}"
    else
        echo "  run $rodada ended before the kill (pattern ${padrao:-none}); queue rows $antes -> $(kv_fila "$TRABALHO/mortes")"
    fi
}

copia referencia
copia mortes
termina "$TRABALHO/referencia"

echo "round 1: queue rows $(kv_fila "$TRABALHO/mortes"), empty portal"
for ((k = 1; k <= MORTES; k++)); do mata; done
for k in 1 2 3 4; do mata '^INSERT INTO KVMFIN' 300; done
for k in 1 2 3 4; do mata '^COMMIT;$' 30; done
termina "$TRABALHO/mortes" "$TRABALHO/rastro-final-1.sql"

# Round 2: changes, and employees whose registration ends in 7 gone from the payroll.
for copia in referencia mortes; do
    {
        cat "$RAIZ/bench/muda.sql"
        echo "DELETE FROM KVCCAD WHERE MOD(CAST(CODCAD AS INTEGER), 10) = 7;"
        echo "INSERT INTO KVWNET SELECT * FROM BENCH_FILA WHERE CODGRU = '5' AND MOD(CAST(CODIG2 AS INTEGER), 10) = 7;"
        echo "COMMIT;"
    } | isql-fb -q -sql_dialect 1 -ch UTF8 "$TRABALHO/$copia/VardelD.FDB"
done
termina "$TRABALHO/referencia"
echo "round 2: queue rows $(kv_fila "$TRABALHO/mortes"), records changed and employees removed"
for k in 1 2 3 4; do mata '^DELETE FROM KVMFIN' 15; done
# An employee's removal starts with this delete, then 22 more tables.
for k in 1 2 3 4; do mata "^DELETE FROM KVCCAD WHERE CODEMP='[0-9]+' AND CODCAD='[0-9]+';" 8; done
for k in 1 2 3 4; do mata '^COMMIT;$' 4; done
termina "$TRABALHO/mortes" "$TRABALHO/rastro-final-2.sql"

despeja "$TRABALHO/referencia" >"$TRABALHO/referencia.txt"
despeja "$TRABALHO/mortes" >"$TRABALHO/mortes.txt"
if diff -q "$TRABALHO/referencia.txt" "$TRABALHO/mortes.txt" >/dev/null; then
    echo "OK: $mortos runs killed mid-way; portal identical to uninterrupted runs ($(wc -l <"$TRABALHO/referencia.txt") lines), queue empty"
else
    diff "$TRABALHO/referencia.txt" "$TRABALHO/mortes.txt" | head -20
    MANTER=1
    echo "FAILED: the portal differs after $mortos kills; the databases and the statements are in $TRABALHO" >&2
    exit 1
fi
