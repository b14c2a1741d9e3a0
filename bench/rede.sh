#!/usr/bin/env bash
# What the network costs a run: the portal on a private Firebird server on 127.0.0.1, reached
# through a relay that holds every packet back DELAY ms each way (/work/shared/tools/latproxy.py,
# or BENCH_RELAY), on generated payrolls:
#
#   bench/rede.sh [SIZE...]      SIZE = COMPANIES:EMPLOYEES_PER_COMPANY:QUEUE_ROWS
#                                (default 3:34:2270 5:100:11350, about 100 and 500 employees)
#
# For each size and each delay (BENCH_ATRASOS, default "0 10"), on a fresh copy of the same
# generated payroll and an empty portal on the server (mode \I, ServidorNet through the relay):
#   run 1     empty portal: every record is inserted
#   run 2     the rows run 1 kept are checked again and dropped
#   resync    `--resync`: the whole portal compared with the payroll
# Each gets a relay of its own, so its counts are its own: wall time, the client->server and
# server->client chunks the relay passed on ("chunks up U down D"; up approximates the round
# trips the agent asked for) and the bytes it passed on each way (bench/rele_bytes.py counts
# them around the relay).
#
# Settings (environment):
#   BENCH_AGENTE     an agent binary to measure instead of building one here (another version,
#                    for figures before and after a change on the same data)
#   BUILD_DIR        build folder of the Release agent (default build-bench)
#   BENCH_DIR        where the program folders and the figures go (default BUILD_DIR/rede)
#   BENCH_ATRASOS    delays in ms each way (default "0 10")
#   BENCH_PORTA      the relay's port (default 3649)
#   BENCH_INI        extra Name=Value lines for the portal's connection file, ';'-separated
#                    (e.g. "WireCompression=True")
#   KV_TEST_SERVER_FIRST_PORT   where the private server looks for a port (default 3600)
# Needs root (the server runs as the firebird user; scripts/firebird-server.sh).
set -euo pipefail

# The whole script is one function, read before it runs: editing the file meanwhile is safe.
principal() {
    RAIZ=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    cd "$RAIZ"
    # shellcheck source=../scripts/demo.sh
    source scripts/demo.sh
    # shellcheck source=../scripts/dados-gerados.sh
    source scripts/dados-gerados.sh
    # shellcheck source=../scripts/firebird-server.sh
    source scripts/firebird-server.sh

    local TAMANHOS=("$@")
    [ ${#TAMANHOS[@]} -gt 0 ] || TAMANHOS=(3:34:2270 5:100:11350)
    ATRASOS=${BENCH_ATRASOS:-0 10}
    PORTA=${BENCH_PORTA:-3649}
    RELE=${BENCH_RELAY:-/work/shared/tools/latproxy.py}
    BUILD=${BUILD_DIR:-build-bench}
    SAIDA=${BENCH_DIR:-$BUILD/rede}
    [ -f "$RELE" ] || { echo "no relay at $RELE (BENCH_RELAY)" >&2; exit 3; }

    if [ -n "${BENCH_AGENTE:-}" ]; then
        AGENTE=$BENCH_AGENTE
    else
        echo "== Building the agent (Release) in $BUILD"
        mkdir -p "$BUILD"
        if ! { cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF -DKV_WERROR=OFF &&
            cmake --build "$BUILD" -j"$(nproc)" --target kvnetw8; } >"$BUILD/rede-build.log" 2>&1; then
            tail -n 30 "$BUILD/rede-build.log" >&2
            exit 1
        fi
        AGENTE=$(cd "$BUILD/src" && pwd)/kvnetw8
    fi
    [ -x "$AGENTE" ] || { echo "no agent at $AGENTE" >&2; exit 3; }
    kv_prepara_ambiente

    mkdir -p "$SAIDA"
    SAIDA=$(cd "$SAIDA" && pwd)
    RELE_PID=""
    trap 'para_rele; kv_server_stop' EXIT
    export KV_TEST_SERVER_FIRST_PORT=${KV_TEST_SERVER_FIRST_PORT:-3600}
    kv_server_start >/dev/null
    [ -n "${KV_TEST_SERVER:-}" ] || { echo "no Firebird server could be started" >&2; exit 3; }
    SERVIDOR_PORTA=${KV_TEST_SERVER#*/}

    RESULTADO=$SAIDA/resultado.md
    {
        echo
        echo "agent: $AGENTE"
        echo "relay: $RELE on 127.0.0.1/$PORTA -> $KV_TEST_SERVER; $(date -u '+%Y-%m-%d %H:%M UTC');" \
            "$(nproc) cores; portal connection file extra: ${BENCH_INI:-none}"
        echo
        echo "| size | delay each way | run | queue rows | wall s | chunks up | chunks down | KiB up | KiB down | exit | outcome |"
        echo "|---|---|---|---|---|---|---|---|---|---|---|"
    } | tee -a "$RESULTADO"

    local t nc ne nq base atraso
    for t in "${TAMANHOS[@]}"; do
        IFS=: read -r nc ne nq <<<"$t"
        base=$SAIDA/base-$nc-$ne-$nq
        if [ ! -f "$base/pronto" ]; then
            echo "== Generating $nc companies x $ne employees, $nq queue rows" >&2
            rm -rf "$base"
            bash bench/gera.sh "$base" "$nc" "$ne" "$nq" >/dev/null
            touch "$base/pronto"
        fi
        for atraso in $ATRASOS; do
            rodada "$base" "$((nc * ne)) employees, $nq rows" "$atraso"
        done
    done
}

# inicia_rele DELAY: a relay of its own for the next run; RELE_PID, RELE_ERR.
inicia_rele() {
    RELE_ERR=$(mktemp "$SAIDA/rele-XXXXXX.err")
    python3 "$RAIZ/bench/rele_bytes.py" "$RELE" "$PORTA" 127.0.0.1 "$SERVIDOR_PORTA" "$1" 2>"$RELE_ERR" &
    RELE_PID=$!
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$PORTA") 2>/dev/null && break
        sleep 0.1
    done
}

# para_rele: "UP DOWN BYTES_UP BYTES_DOWN", the relay's counts.
para_rele() {
    [ -n "${RELE_PID:-}" ] || return 0
    kill -TERM "$RELE_PID" 2>/dev/null || true
    wait "$RELE_PID" 2>/dev/null || true
    RELE_PID=""
    awk '/^chunks up/ { u = $3; d = $5 } /^bytes up/ { bu = $3; bd = $5 } END { print u + 0, d + 0, bu + 0, bd + 0 }' "$RELE_ERR"
    rm -f "$RELE_ERR"
}

# rodada BASE LABEL DELAY: run 1, run 2 and --resync on a copy of BASE.
rodada() {
    local base=$1 rotulo=$2 atraso=$3 pasta portal
    pasta=$SAIDA/programa-$(basename "$base")-$atraso
    portal=kvrede-$$-$(basename "$base")-$atraso.fdb
    rm -rf "$pasta"
    kv_copia "$base" "$pasta"
    rm -f "$pasta/pronto"
    # Forced writes off, as bench/run.sh: the figures are the network's, not the disk's.
    for banco in VardelD VardelP VardelN; do gfix -write async -user SYSDBA "$pasta/$banco.FDB"; done
    install -o firebird -g firebird -m 0660 "$pasta/VardelN.FDB" "$KV_TEST_SERVER_DIR/$portal"
    rm -f "$pasta/VardelN.FDB"
    sed -i "s/^ARQWOR=.*\r\$/ARQWOR=$portal\r/" "$pasta/KvNETw8.ini"
    (
        umask 077
        printf 'ServidorNet=%s\r\nSenhaNetRemota=%s\r\n' "127.0.0.1/$PORTA:$KV_TEST_SERVER_DIR/" \
            "$KV_TEST_SERVER_PASSWORD" >"$pasta/KvNETw8-segredos.ini"
    )
    if [ -n "${BENCH_INI:-}" ]; then
        tr ';' '\n' <<<"$BENCH_INI" | while IFS= read -r l; do
            [ -n "$l" ] && printf '%s\r\n' "$l" >>"$pasta/VardelN.INI"
        done
    fi

    # A first run with an empty queue brings the portal to the agent's schema version.
    inicia_rele 0
    "$AGENTE" --run '\I' --folder "$pasta" >"$pasta/execucao-0.txt" 2>&1 || true
    para_rele >/dev/null
    echo "INSERT INTO KVWNET SELECT * FROM BENCH_FILA; COMMIT;" | kv_isql -sql_dialect 1 "$pasta/VardelD.FDB"

    local n nome comando fila t1 t2 rc contagem saida
    for n in 1 2 3; do
        case $n in
        1) nome="run 1" comando=--run ;;
        2) nome="run 2" comando=--run ;;
        3) nome="--resync" comando=--resync ;;
        esac
        fila=$(kv_fila "$pasta")
        inicia_rele "$atraso"
        rc=0
        t1=$EPOCHREALTIME
        "$AGENTE" "$comando" '\I' --folder "$pasta" >"$pasta/execucao-$n.txt" 2>"$pasta/execucao-$n.log" || rc=$?
        t2=$EPOCHREALTIME
        contagem=$(para_rele)
        RELE_PID=""
        saida=$(tail -n 1 "$pasta/execucao-$n.txt" | tr -d '\r' | sed "s/$KV_TEST_SERVER_PASSWORD/***/g")
        read -r up down bup bdown <<<"$contagem"
        awk -v r="$rotulo" -v a="$atraso" -v n="$nome" -v f="$fila" -v t1="$t1" -v t2="$t2" \
            -v u="$up" -v d="$down" -v bu="$bup" -v bd="$bdown" -v rc="$rc" -v s="$saida" 'BEGIN {
            printf "| %s | %s ms | %s | %s | %.1f | %s | %s | %.0f | %.0f | %s | %s |\n", r, a, n, f, t2 - t1, u, d, bu / 1024, bd / 1024, rc, s }' |
            tee -a "$RESULTADO"
    done
    rm -f "$KV_TEST_SERVER_DIR/$portal"
}

principal "$@"
exit
