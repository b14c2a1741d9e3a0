#!/usr/bin/env bash
# How fast the agent drains a change queue, measured on a generated payroll:
#
#   bench/run.sh [COMPANIES EMPLOYEES_PER_COMPANY QUEUE_ROWS]      (default 10 200 20000)
#
#   run 1  empty portal: every record is inserted
#   run 2  nothing changed: the rows run 1 kept (it wrote for them) are checked and dropped
#   run 3  one record in ten changed in the payroll and queued again (bench/muda.sql)
#
# For each run: wall time, queue rows per second, statements sent per queue row (selects and
# statements on the three databases, as the agent counts them), peak memory (/usr/bin/time -v).
# The floors, in the same call: the statements run 1 wrote to the portal, replayed by isql-fb
# on a copy of the portal as it was before run 1, once with one commit per statement and once
# in one transaction (what the disk allows at best).
#
# Settings (environment):
#   BENCH_ESCRITAS=off|on  forced writes of the three databases (default off: the run is then
#                          bound by the agent and Firebird, not by the disk's flush time)
#   BUILD_DIR              build folder of the Release agent (default build-bench)
#   BENCH_DIR              where the program folder and the figures go (default BUILD_DIR/execucao)
#   BENCH_AGENTE           an agent binary to measure instead of the one built here (another
#                          version, for figures before and after a change on the same data)
set -euo pipefail

# The whole script is one function, read before it runs: editing the file meanwhile is safe.
principal() {
    RAIZ=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    cd "$RAIZ"
    # shellcheck source=../scripts/demo.sh
    source scripts/demo.sh

    NC=${1:-10} NE=${2:-200} NQ=${3:-20000}
    ESCRITAS=${BENCH_ESCRITAS:-off}
    case $ESCRITAS in on) GFIX=sync ;; off) GFIX=async ;; *) echo "BENCH_ESCRITAS: on or off" >&2; exit 3 ;; esac
    BUILD=${BUILD_DIR:-build-bench}
    SAIDA=${BENCH_DIR:-$BUILD/execucao}

    bash scripts/install-deps.sh
    # Release build of the agent as shipped (window included); warnings are not errors here, the
    # warning-free build is the test build's business.
    echo "== Building the agent (Release) in $BUILD"
    mkdir -p "$BUILD"
    if ! { cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF -DKV_WERROR=OFF -DKV_BENCH=ON &&
        cmake --build "$BUILD" -j"$(nproc)" --target kvnetw8 kvbench_sql; } >"$BUILD/bench-build.log" 2>&1; then
        tail -n 30 "$BUILD/bench-build.log" >&2
        exit 1
    fi
    AGENTE=${BENCH_AGENTE:-$(cd "$BUILD/src" && pwd)/kvnetw8}
    kv_prepara_ambiente

    mkdir -p "$SAIDA"
    SAIDA=$(cd "$SAIDA" && pwd)
    PASTA=$SAIDA/programa
    rm -rf "$PASTA" "$SAIDA"/execucao-* "$SAIDA"/portal-antes*.fdb "$SAIDA"/reproducao*.sql

    agora() { echo "$EPOCHREALTIME"; }
    segundos() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }

    echo "== Generating $NC companies x $NE employees, $NQ queue rows in $PASTA"
    t0=$(agora)
    bash bench/gera.sh "$PASTA" "$NC" "$NE" "$NQ"
    echo "   generated in $(segundos "$t0" "$(agora)") s"

    for banco in VardelD VardelP VardelN; do
        gfix -write "$GFIX" -user SYSDBA "$PASTA/$banco.FDB"
    done

    # A first run with an empty queue brings the portal to the agent's schema version, so that run 1
    # and its replay start from the same portal and measure the same work.
    rc=0
    "$AGENTE" --run '\W' --folder "$PASTA" >"$SAIDA/execucao-0.txt" 2>&1 || rc=$?
    if [ "$rc" -ne 0 ]; then
        echo "The agent could not prepare the portal (exit $rc):" >&2
        cat "$SAIDA/execucao-0.txt" >&2
        exit 1
    fi
    echo "INSERT INTO KVWNET SELECT * FROM BENCH_FILA; COMMIT;" | kv_isql -sql_dialect 1 "$PASTA/VardelD.FDB"
    cp "$PASTA/VardelN.FDB" "$SAIDA/portal-antes.fdb"

    fila() {
        kv_conta_fila "$PASTA/VardelD.FDB" | awk '{ n += $2 } END { print n + 0 }'
    }

    # comandos_portal TRACE [REPLAY [ONE]]: the number of statements of a portal trace but its
    # "COMMIT" and "ROLLBACK" lines; with REPLAY, writes them there each followed by "COMMIT;"
    # or, with ONE, all of them and one "COMMIT;" at the end. A statement ends at a line ending
    # in ";" outside quotes, since a value may hold a line break.
    comandos_portal() {
        LC_ALL=C awk -v saida="${2:-/dev/null}" -v uma="${3:-}" '{
            texto = (texto == "" ? $0 : texto "\n" $0)
            aspas += gsub(/\047/, "&")
            if (aspas % 2 == 0 && $0 ~ /;$/) {
                if (texto != "COMMIT;" && texto != "ROLLBACK;") {
                    print texto > saida; n++
                    if (uma == "") print "COMMIT;" > saida
                }
                texto = ""; aspas = 0
            }
        } END { if (uma != "") print "COMMIT;" > saida; print n + 0 }' "$1"
    }

    # execucao N NAME: one agent run, its files execucao-N.*; sets LINHA[N] (its table row) and
    # PAREDE[N] (its wall time).
    declare -A LINHA PAREDE
    execucao() {
        local n=$1 nome=$2 antes depois t1 t2 rc=0
        antes=$(fila)
        echo "== Run $n ($nome): $antes queue rows"
        t1=$(agora)
        KVNETW8_CONTAGEM=1 KVNETW8_RASTRO_SQL=$SAIDA/execucao-$n.sql /usr/bin/time -v -o "$SAIDA/execucao-$n.tempo" \
            "$AGENTE" --run '\W' --folder "$PASTA" >"$SAIDA/execucao-$n.saida" 2>"$SAIDA/execucao-$n.log" || rc=$?
        t2=$(agora)
        depois=$(fila)
        local status
        status=$(tail -n 1 "$SAIDA/execucao-$n.saida")
        echo "   $status (exit $rc)"
        if [ "$rc" -ne 0 ]; then
            tail -n 20 "$SAIDA/execucao-$n.log" >&2
            exit 1
        fi
        local lidos selects comandos escritas rss parede
        lidos=$(sed -n 's/.* - \([0-9]*\) Registros processados.*/\1/p' <<<"$status")
        selects=$(awk '/^Contagem/ { s += $3 } END { print s + 0 }' "$SAIDA/execucao-$n.log")
        comandos=$(awk '/^Contagem/ { c += $5 } END { print c + 0 }' "$SAIDA/execucao-$n.log")
        escritas=$(comandos_portal "$SAIDA/execucao-$n.sql")
        rss=$(awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$SAIDA/execucao-$n.tempo")
        parede=$(segundos "$t1" "$t2")
        PAREDE[$n]=$parede
        LINHA[$n]=$(awk -v nome="$nome" -v l="$lidos" -v w="$parede" -v s="$selects" -v c="$comandos" \
            -v e="$escritas" -v m="$rss" -v d="$depois" 'BEGIN {
                printf "%-24s %8d %9.1f %8.0f %9.2f %9.2f %9.2f %9d %7d %8d",
                    nome, l, w, (w > 0 ? l / w : 0), (l > 0 ? (s + c) / l : 0),
                    (l > 0 ? s / l : 0), (l > 0 ? c / l : 0), e, m, d }')
    }

    execucao 1 "1 empty portal"
    execucao 2 "2 nothing changed"
    echo "== Changing one record in ten and queueing it again"
    kv_isql -sql_dialect 1 -ch UTF8 -i bench/muda.sql "$PASTA/VardelD.FDB"
    execucao 3 "3 10% changed"

    # The floors: run 1's portal statements through isql-fb, one commit after each, then on
    # another copy in one transaction.
    echo "== Replaying run 1's portal statements with isql-fb"
    cp "$SAIDA/portal-antes.fdb" "$SAIDA/portal-antes-1.fdb"
    NREP=$(comandos_portal "$SAIDA/execucao-1.sql" "$SAIDA/reproducao.sql")
    t1=$(agora)
    kv_isql -ch WIN1252 -i "$SAIDA/reproducao.sql" "$SAIDA/portal-antes.fdb"
    t2=$(agora)
    REP=$(segundos "$t1" "$t2")
    comandos_portal "$SAIDA/execucao-1.sql" "$SAIDA/reproducao-1.sql" uma >/dev/null
    t1=$(agora)
    kv_isql -ch WIN1252 -i "$SAIDA/reproducao-1.sql" "$SAIDA/portal-antes-1.fdb"
    t2=$(agora)
    REP1=$(segundos "$t1" "$t2")

    {
        echo
        echo "KvNETw8 benchmark: $NC companies x $NE employees ($((NC * NE)) employees), $NQ queue rows"
        echo "agent: $AGENTE"
        echo "machine: $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')), $(free -g | awk '/^Mem:/ { print $2 }') GB memory;" \
            "$(isql-fb -z -q </dev/null 2>&1 | head -n 1 | sed 's/.*Version: //');" \
            "forced writes $ESCRITAS; embedded access"
        echo
        printf '%-24s %8s %9s %8s %9s %9s %9s %9s %7s %8s\n' run "queue" "wall s" "rows/s" "stmts/row" \
            "selects" "writes" "portal" "peak MB" "left"
        printf '%-24s %8s %9s %8s %9s %9s %9s %9s %7s %8s\n' "" "rows" "" "" "" "/row" "/row" "writes" "RSS" "in queue"
        for n in 1 2 3; do echo "${LINHA[$n]}"; done
        echo
        awk -v n="$NREP" -v r="$REP" -v u="$REP1" -v a="${PAREDE[1]}" -v b="${PAREDE[2]}" 'BEGIN {
            printf "floor: run 1 portal statements replayed by isql-fb, one commit each: %d statements in %.1f s (%.0f/s)\n", n, r, (r > 0 ? n / r : 0)
            printf "floor: the same statements replayed by isql-fb in one transaction: %.1f s (%.0f/s)\n", u, (u > 0 ? n / u : 0)
            printf "run 1 / replay = %.1fx; run 1 / one-transaction replay = %.1fx; run 2 / one-transaction replay = %.1fx\n",
                (r > 0 ? a / r : 0), (u > 0 ? a / u : 0), (u > 0 ? b / u : 0) }'
        echo "(writes/row counts every statement the agent executed, queue deletes included; portal writes"
        echo " are the INSERT, UPDATE and DELETE statements sent to the portal; figures in $SAIDA)"
    } | tee "$SAIDA/resultado.txt"

    # Where one statement's time goes: the agent's commonest select and its INSERT, timed the
    # agent's way and prepared once with parameters (reads the payroll data, writes a scratch file).
    echo
    "$BUILD/bench/kvbench_sql" "$PASTA/VardelD.FDB" 2000 | tee -a "$SAIDA/resultado.txt"
}

principal "$@"
