#!/usr/bin/env bash
# The promise of --verify and --resync, checked on a generated payroll:
#
#   bench/propriedade.sh [COMPANIES EMPLOYEES_PER_COMPANY]            (default 2 150)
#
#   1. a queue naming every record (the generated month-end queue, bench/fila-completa.sql and
#      the code lists), drained by --run into an empty portal, as many runs as it takes;
#   2. --verify of that portal: exit 0, nothing out of reach;
#   3. --resync of a copy whose portal is empty, and --verify of it;
#   4. the two portals compared row for row;
#   5. the same queue run on the resynced portal: nothing written.
#
# With BENCH_MES_CORRENTE=on the drained queue also names this month's contract row of every
# employee (rows a resync into an empty portal cannot know of: the portals then differ by those).
# Settings: AGENTE (the program, default build/src/kvnetw8), BENCH_DIR (default
# build/propriedade). Exit 1 when a step does not hold.
set -uo pipefail

RAIZ=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$RAIZ" || exit 1
# shellcheck source=../scripts/demo.sh
source scripts/demo.sh
kv_prepara_ambiente >/dev/null 2>&1

AGENTE=${AGENTE:-$RAIZ/build/src/kvnetw8}
NC=${1:-2} NE=${2:-150}
S=${BENCH_DIR:-$RAIZ/build/propriedade}
rm -rf "$S"
mkdir -p "$S"
S=$(cd "$S" && pwd)
drenado=$S/drenado resync=$S/resync
falhou=0
confere() { if [ "$1" = ok ]; then echo "   ok: $2"; else echo "   FALHOU: $2"; falhou=1; fi; }

echo "== Generating $NC companies x $NE employees"
bash bench/gera.sh "$drenado" "$NC" "$NE" 3000 >"$S/gera.log" 2>&1 || { tail "$S/gera.log"; exit 1; }
"$AGENTE" --run '\W' --folder "$drenado" >"$S/preparo.txt" 2>&1
cp -r "$drenado" "$resync"
sed -i "s#$drenado#$resync#g" "$resync"/*.ini "$resync"/*.INI "$resync"/*.txt 2>/dev/null || true

enfileira() {
    kv_isql -sql_dialect 1 "$1/VardelD.FDB" <<<"INSERT INTO KVWNET SELECT * FROM BENCH_FILA; COMMIT;" >/dev/null
    kv_isql -sql_dialect 1 -i bench/fila-completa.sql "$1/VardelD.FDB" >/dev/null
    kv_isql "$1/VardelP.FDB" <<'SQL' | grep '^INSERT' >"$S/grupo0.sql"
SET HEADING OFF;
SELECT 'INSERT INTO KVWNET VALUES (''0'', ''PAR'', ''' || TRIM(IDENTI) || ''', ''' || TRIM(CODIGO) ||
  ''', '''', '''', '''', '''');' FROM KVTPAR;
SQL
    echo "COMMIT;" >>"$S/grupo0.sql"
    kv_isql -sql_dialect 1 -i "$S/grupo0.sql" "$1/VardelD.FDB" >/dev/null
}
na_fila() { echo "SELECT COUNT(*) FROM KVWNET;" | kv_isql "$1/VardelD.FDB" | awk 'NF==1 && $1 ~ /^[0-9]+$/ {print $1}'; }
despeja() {
    local t
    for t in $(echo "SELECT TRIM(RDB\$RELATION_NAME) FROM RDB\$RELATIONS WHERE RDB\$SYSTEM_FLAG = 0 AND RDB\$VIEW_BLR IS NULL ORDER BY 1;" |
        kv_isql "$1" | awk 'NF==1 && $1 ~ /^KV/'); do
        [ "$t" = KVWBCO ] && continue
        echo "SELECT * FROM $t;" | kv_isql "$1" | LC_ALL=C sort | sed "s/^/$t /"
    done
}
ultima() { tail -n 1 "$1"; }

echo "== Draining the queue into an empty portal"
enfileira "$drenado"
if [ "${BENCH_MES_CORRENTE:-off}" = on ]; then
    kv_isql -sql_dialect 1 "$drenado/VardelD.FDB" <<<"INSERT INTO KVWNET SELECT '5', 'FUN', CODEMP, CODCAD, '3010', '$(date +%Y-%m)', '01', '' FROM KVCCAD; COMMIT;" >/dev/null
fi
echo "   $(na_fila "$drenado") queue rows"
for i in 1 2 3 4 5 6; do
    [ "$(na_fila "$drenado")" = 0 ] && break
    "$AGENTE" --run '\W' --folder "$drenado" >"$S/run$i.txt" 2>"$S/run$i.log"
    echo "   run $i: exit $?, $(ultima "$S/run$i.txt")"
done
if [ "$(na_fila "$drenado")" = 0 ]; then confere ok "queue drained"; else confere falhou "queue drained"; fi

"$AGENTE" --verify '\W' --folder "$drenado" >"$S/verify-fila.txt" 2>"$S/verify-fila.log"
rc=$?
echo "   verify of the drained portal: exit $rc, $(ultima "$S/verify-fila.txt")"
if [ $rc = 0 ] && ultima "$S/verify-fila.txt" | grep -q ", 0 fora do alcance$"; then
    confere ok "drained portal in step, nothing out of reach"
else
    confere falhou "drained portal in step, nothing out of reach"
fi

echo "== --resync into an empty copy"
"$AGENTE" --resync '\W' --folder "$resync" >"$S/resync.txt" 2>"$S/resync.log"
echo "   resync: exit $?, $(ultima "$S/resync.txt")"
"$AGENTE" --verify '\W' --folder "$resync" >"$S/verify-resync.txt" 2>"$S/verify-resync.log"
rc=$?
echo "   verify of the resynced portal: exit $rc, $(ultima "$S/verify-resync.txt")"
if [ $rc = 0 ]; then confere ok "resynced portal in step"; else confere falhou "resynced portal in step"; fi

despeja "$drenado/VardelN.FDB" >"$S/portal-fila.txt"
despeja "$resync/VardelN.FDB" >"$S/portal-resync.txt"
if diff "$S/portal-fila.txt" "$S/portal-resync.txt" >"$S/portais.diff"; then
    confere ok "the two portals identical, row for row"
else
    echo "   the portals differ: $S/portais.diff ($(grep -ac '^[<>]' "$S/portais.diff") lines; isql wraps wide rows)"
    [ "${BENCH_MES_CORRENTE:-off}" = on ] || confere falhou "the two portals identical"
fi

echo "== The whole queue run on the resynced portal"
enfileira "$resync"
"$AGENTE" --run '\W' --folder "$resync" >"$S/run-depois.txt" 2>"$S/run-depois.log"
echo "   run: exit $?, $(ultima "$S/run-depois.txt")"
despeja "$resync/VardelN.FDB" >"$S/portal-depois.txt"
if ultima "$S/run-depois.txt" | grep -q " 0 Inc, 0 Alt$" &&
    cmp -s "$S/portal-resync.txt" "$S/portal-depois.txt"; then
    confere ok "nothing written"
else
    confere falhou "nothing written"
fi
exit $falhou
