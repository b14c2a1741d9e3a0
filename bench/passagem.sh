#!/usr/bin/env bash
# How fast and how big the whole-portal pass is, against runs draining a queue that names the
# same records, on a generated payroll:
#
#   bench/passagem.sh [COMPANIES EMPLOYEES_PER_COMPANY]            (default 10 200)
#
#   on one copy of the program folder (empty portal, at the agent's schema version):
#     run 1   --run draining a queue that names every record once (bench/fila-completa.sql):
#             every record is inserted, and every row stays for the next run
#     run 2   --run again: every record is checked and found in step
#   on another copy:
#     resync  --resync into the empty portal
#     verify  --verify of the portal the resync left
#
# For each: wall time, peak memory (/usr/bin/time -v), the outcome's last line. Then the
# portals of the two copies are compared row for row.
#
# Settings (environment): BENCH_ESCRITAS=off|on (forced writes, default off), BUILD_DIR (the
# Release build, default build-bench), BENCH_DIR (default BUILD_DIR/passagem).
set -euo pipefail

principal() {
    RAIZ=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    cd "$RAIZ"
    # shellcheck source=../scripts/demo.sh
    source scripts/demo.sh

    NC=${1:-10} NE=${2:-200}
    case ${BENCH_ESCRITAS:-off} in on) GFIX=sync ;; off) GFIX=async ;; *) echo "BENCH_ESCRITAS: on or off" >&2; exit 3 ;; esac
    BUILD=${BUILD_DIR:-build-bench}
    SAIDA=${BENCH_DIR:-$BUILD/passagem}

    echo "== Building the agent (Release) in $BUILD"
    mkdir -p "$BUILD"
    if ! { cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF -DKV_WERROR=OFF &&
        cmake --build "$BUILD" -j"$(nproc)" --target kvnetw8; } >"$BUILD/passagem-build.log" 2>&1; then
        tail -n 30 "$BUILD/passagem-build.log" >&2
        exit 1
    fi
    AGENTE=$(cd "$BUILD/src" && pwd)/kvnetw8
    kv_prepara_ambiente

    rm -rf "$SAIDA"
    mkdir -p "$SAIDA"
    SAIDA=$(cd "$SAIDA" && pwd)
    local fila=$SAIDA/fila resync=$SAIDA/resync
    agora() { echo "$EPOCHREALTIME"; }
    segundos() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }

    echo "== Generating $NC companies x $NE employees"
    bash bench/gera.sh "$fila" "$NC" "$NE" 1 >/dev/null
    for banco in VardelD VardelP VardelN; do gfix -write "$GFIX" -user SYSDBA "$fila/$banco.FDB"; done
    # The portal brought to the agent's schema by a run with an empty queue.
    "$AGENTE" --run '\W' --folder "$fila" >"$SAIDA/preparo.txt" 2>&1
    cp -r "$fila" "$resync"
    sed -i "s#$fila#$resync#g" "$resync"/*.ini "$resync"/*.txt 2>/dev/null || true

    echo "== The queue naming every record"
    kv_isql -sql_dialect 1 -i bench/fila-completa.sql "$fila/VardelD.FDB"
    kv_isql "$fila/VardelP.FDB" <<'SQL' | grep '^INSERT' >"$SAIDA/grupo0.sql"
SET HEADING OFF;
SELECT 'INSERT INTO KVWNET VALUES (''0'', ''PAR'', ''' || TRIM(IDENTI) || ''', ''' || TRIM(CODIGO) ||
  ''', '''', '''', '''', '''');' FROM KVTPAR;
SQL
    echo "COMMIT;" >>"$SAIDA/grupo0.sql"
    kv_isql -sql_dialect 1 -i "$SAIDA/grupo0.sql" "$fila/VardelD.FDB"
    linhas=$(echo "SELECT COUNT(*) FROM KVWNET;" | kv_isql "$fila/VardelD.FDB" | awk 'NF==1 && $1 ~ /^[0-9]+$/ {print $1}')
    echo "   $linhas queue rows"

    mede() {
        local nome=$1 pasta=$2 rc=0 t1 t2
        shift 2
        t1=$(agora)
        /usr/bin/time -v -o "$SAIDA/$nome.tempo" "$AGENTE" "$@" '\W' --folder "$pasta" \
            >"$SAIDA/$nome.saida" 2>"$SAIDA/$nome.log" || rc=$?
        t2=$(agora)
        printf '%-8s %8s s %6s MB  exit %s  %s\n' "$nome" "$(segundos "$t1" "$t2")" \
            "$(awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$SAIDA/$nome.tempo")" \
            "$rc" "$(tail -n 1 "$SAIDA/$nome.saida")"
    }
    echo "== Measuring"
    mede run1 "$fila" --run
    mede run2 "$fila" --run
    mede resync "$resync" --resync
    mede verify "$resync" --verify

    echo "== Comparing the two portals"
    despeja() {
        local t
        for t in $(echo "SELECT TRIM(RDB\$RELATION_NAME) FROM RDB\$RELATIONS WHERE RDB\$SYSTEM_FLAG = 0 AND RDB\$VIEW_BLR IS NULL ORDER BY 1;" |
            kv_isql "$1" | awk 'NF==1 && $1 ~ /^KV/'); do
            [ "$t" = KVWBCO ] && continue
            echo "SELECT * FROM $t;" | kv_isql "$1" | LC_ALL=C sort | sed "s/^/$t /"
        done
    }
    if diff <(despeja "$fila/VardelN.FDB") <(despeja "$resync/VardelN.FDB") >"$SAIDA/portais.diff"; then
        echo "   identical, row for row"
    else
        echo "   they differ: $SAIDA/portais.diff ($(wc -l <"$SAIDA/portais.diff") lines)"
    fi
}

principal "$@"
