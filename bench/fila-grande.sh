#!/usr/bin/env bash
# Peak memory of the agent while it holds a very large change queue:
#
#   bench/fila-grande.sh [QUEUE_ROWS]        (default 1000000)
#
# Generates a small payroll (2 companies x 50 employees) with a queue of QUEUE_ROWS rows, starts
# `kvnetw8 --run`, lets it select the queue and work for a while, stops it with SIGTERM (it
# finishes the row in hand) and prints its peak resident memory (/usr/bin/time -v). The
# selection of the employee group holds nearly every row, so the peak is that selection plus
# the agent's fixed cost. Uses the Release agent of bench/run.sh (BUILD_DIR, default
# build-bench; BENCH_AGENTE names another binary); run bench/run.sh once first.
set -euo pipefail

principal() {
    RAIZ=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    cd "$RAIZ"
    # shellcheck source=../scripts/demo.sh
    source scripts/demo.sh
    NQ=${1:-1000000}
    BUILD=${BUILD_DIR:-build-bench}
    AGENTE=${BENCH_AGENTE:-$(cd "$BUILD/src" && pwd)/kvnetw8}
    SAIDA=$(mkdir -p "$BUILD/fila-grande" && cd "$BUILD/fila-grande" && pwd)
    PASTA=$SAIDA/programa
    rm -rf "$PASTA"
    kv_prepara_ambiente

    echo "== Generating a queue of $NQ rows"
    bash bench/gera.sh "$PASTA" 2 50 "$NQ" >/dev/null
    "$AGENTE" --run '\W' --folder "$PASTA" >"$SAIDA/preparo.txt" 2>&1 || {
        cat "$SAIDA/preparo.txt" >&2
        exit 1
    }
    echo "INSERT INTO KVWNET SELECT * FROM BENCH_FILA; COMMIT;" | kv_isql -sql_dialect 1 "$PASTA/VardelD.FDB"
    local antes
    antes=$(kv_conta_fila "$PASTA/VardelD.FDB" | awk '{ n += $2 } END { print n + 0 }')

    echo "== Running the agent on $antes queue rows until it is well into the employee group"
    /usr/bin/time -v -o "$SAIDA/tempo.txt" "$AGENTE" --run '\W' --folder "$PASTA" \
        >"$SAIDA/saida.txt" 2>"$SAIDA/progresso.txt" &
    local pid=$! agente=""
    # The agent itself is the child of /usr/bin/time.
    for _ in $(seq 1 50); do
        agente=$(pgrep -P "$pid" kvnetw8 || true)
        [ -n "$agente" ] && break
        sleep 0.1
    done
    local rss=0 pico=0 t=0
    # Stop once the resident size has not grown for 20 s (the selection is in) or after 10 min.
    local parado=0
    while kill -0 "$agente" 2>/dev/null && ((t < 600 && parado < 20)); do
        sleep 1
        t=$((t + 1))
        rss=$(awk '/^VmRSS/ { print int($2 / 1024) }' "/proc/$agente/status" 2>/dev/null || echo 0)
        if ((rss > pico)); then pico=$rss parado=0; else parado=$((parado + 1)); fi
    done
    kill -TERM "$agente" 2>/dev/null || true
    wait "$pid" || true
    local maximo
    maximo=$(awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$SAIDA/tempo.txt")
    local depois
    depois=$(kv_conta_fila "$PASTA/VardelD.FDB" | awk '{ n += $2 } END { print n + 0 }')
    echo
    echo "queue rows selected: $antes; handled before the stop: $((antes - depois)); stopped after ${t} s"
    echo "peak resident memory: $maximo MB"
    tail -n 1 "$SAIDA/saida.txt"
}

principal "$@"
