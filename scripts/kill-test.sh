#!/usr/bin/env bash
# Crash safety: kills `kvnetw8 --run` with SIGKILL at random moments on a generated payroll,
# lets final runs finish, and compares the portal with the portal of uninterrupted runs on the
# same data. Nothing may be lost: identical rows, and an empty queue at the end.
#
#   scripts/kill-test.sh [KILLS] [COMPANIES EMPLOYEES_PER_COMPANY QUEUE_ROWS]   (20 3 40 3000)
#
# Not part of the test suite: it takes minutes. The databases keep forced writes on, as in
# production, so a killed process loses nothing that was committed.
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/.." && pwd)
MORTES=${1:-20} NC=${2:-3} NE=${3:-40} NQ=${4:-3000}
AGENTE=${KVNETW8:-$RAIZ/build/src/kvnetw8}
TRABALHO=$(mktemp -d /tmp/kvmortes.XXXXXX)
trap 'rm -rf "$TRABALHO"' EXIT
[ -x "$AGENTE" ] || { echo "build the agent first (scripts/test.sh or scripts/demo.sh)" >&2; exit 3; }

bash "$RAIZ/bench/gera.sh" "$TRABALHO/base" "$NC" "$NE" "$NQ" >/dev/null
for banco in VardelD VardelP VardelN; do gfix -write sync -user SYSDBA "$TRABALHO/base/$banco.FDB"; done
echo "INSERT INTO KVWNET SELECT * FROM BENCH_FILA; COMMIT;" |
    isql-fb -q -sql_dialect 1 "$TRABALHO/base/VardelD.FDB"

copia() {  # a program folder of its own, with the group file pointing at its own databases
    cp -r "$TRABALHO/base" "$TRABALHO/$1"
    sed -i "s#$TRABALHO/base#$TRABALHO/$1#g" "$TRABALHO/$1"/*.ini "$TRABALHO/$1"/*.txt 2>/dev/null || true
}
fila() {
    echo "SELECT COUNT(*) FROM KVWNET;" | isql-fb -q "$1/VardelD.FDB" | awk 'NF==1 && $1 ~ /^[0-9]+$/ {print $1}'
}
# Runs until the queue is empty (rows that wrote stay for one more run).
termina() {
    local i
    for i in 1 2 3 4 5 6; do
        "$AGENTE" --run /W --folder "$1" >/dev/null 2>&1 || true
        [ "$(fila "$1")" = 0 ] && return 0
    done
    echo "queue of $1 not empty after 6 runs: $(fila "$1") rows" >&2
    return 1
}
despeja() {  # every portal table, rows sorted
    local tabelas t
    tabelas=$(echo "SELECT TRIM(RDB\$RELATION_NAME) FROM RDB\$RELATIONS WHERE RDB\$SYSTEM_FLAG=0 ORDER BY 1;" |
        isql-fb -q "$1/VardelN.FDB" | awk 'NF==1 && $1 ~ /^KV/')
    for t in $tabelas; do
        echo "== $t"
        echo "SET LIST ON; SELECT * FROM $t;" | isql-fb -q "$1/VardelN.FDB" |
            awk 'BEGIN{RS=""; FS="\n"} {gsub(/[ ]+/," "); n=split($0,a,"\n"); s=""; for(i=1;i<=n;i++) s=s a[i] "|"; print s}' | sort
    done
}

copia referencia
copia mortes
termina "$TRABALHO/referencia"

echo "queue rows: $(fila "$TRABALHO/mortes"); killing $MORTES runs at random moments"
mortos=0
for ((k = 1; k <= MORTES; k++)); do
    "$AGENTE" --run /W --folder "$TRABALHO/mortes" >/dev/null 2>&1 &
    pid=$!
    sleep "$(awk -v s=$RANDOM 'BEGIN{srand(s); printf "%.2f", 0.3 + rand()*4}')"
    if kill -KILL "$pid" 2>/dev/null; then mortos=$((mortos + 1)); fi
    wait "$pid" 2>/dev/null || true
    echo "  kill $k: queue rows left $(fila "$TRABALHO/mortes")"
done
termina "$TRABALHO/mortes"

despeja "$TRABALHO/referencia" >"$TRABALHO/referencia.txt"
despeja "$TRABALHO/mortes" >"$TRABALHO/mortes.txt"
if diff -q "$TRABALHO/referencia.txt" "$TRABALHO/mortes.txt" >/dev/null; then
    echo "OK: $mortos runs killed mid-way; portal identical to uninterrupted runs ($(wc -l <"$TRABALHO/referencia.txt") lines), queue empty"
else
    diff "$TRABALHO/referencia.txt" "$TRABALHO/mortes.txt" | head -20
    echo "FAILED: the portal differs after $mortos kills" >&2
    exit 1
fi
