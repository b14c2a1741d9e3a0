#!/usr/bin/env bash
# Long run of `kvnetw8 --service`: a timetable of one run a minute on a queue that keeps growing
# (a batch of queue rows every ~15 s, as the payroll suite writes them), sampled every minute for
# memory (VmRSS) and open file handles. Every run must end "Atualização OK", and memory and
# handles must stay flat: the highest sample of the last window may exceed the highest sample
# of the first window (after warm-up) by a small margin only.
#
#   scripts/soak.sh [MINUTES] [COMPANIES EMPLOYEES_PER_COMPANY QUEUE_ROWS]   (30 2 20 600)
#
# SOAK_LOTE sets the rows per batch (40). Not part of the test suite: it takes the given minutes.
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/.." && pwd)
MINUTOS=${1:-30} NC=${2:-2} NE=${3:-20} NQ=${4:-600}
LOTE=${SOAK_LOTE:-40}
AGENTE=${KVNETW8:-$RAIZ/build/src/kvnetw8}
[ -x "$AGENTE" ] || { echo "build the agent first (scripts/test.sh or scripts/demo.sh)" >&2; exit 3; }
[[ $MINUTOS =~ ^[1-9][0-9]*$ ]] || { echo "$0: MINUTES must be a positive number" >&2; exit 3; }
# Margins of the verdict: memory may end 10% + 2 MB above its early peak, handles 2 above.
MARGEM_RSS_PCT=10 MARGEM_RSS_KB=2048 MARGEM_FD=2

TRABALHO=$(mktemp -d /tmp/kvsoak.XXXXXX)
PID=""
encerra() {
    if [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; then
        kill -TERM "$PID" 2>/dev/null || true
        wait "$PID" 2>/dev/null || true
    fi
    rm -rf "$TRABALHO"
}
trap encerra EXIT
P=$TRABALHO/programa

bash "$RAIZ/bench/gera.sh" "$P" "$NC" "$NE" "$NQ" >/dev/null
for banco in VardelD VardelP VardelN; do gfix -write sync -user SYSDBA "$P/$banco.FDB"; done
# Every day, a run every minute.
for dia in SEG TER QUA QUI SEX SAB DOM; do
    sed -i "s/^$dia=.*/$dia=SIM das 00:00 as 23:59 a cada 00:01 hrs\r/" "$P/KvNETw8.ini"
done
TOTAL_FILA=$(echo "SELECT COUNT(*) FROM BENCH_FILA;" | isql-fb -q -sql_dialect 1 "$P/VardelD.FDB" |
    awk 'NF==1 && $1 ~ /^[0-9]+$/ {print $1}')

# One embedded engine per file: while a run has VardelD open, isql cannot open it (and the
# reverse). Batches and samples therefore keep clear of the minute's start, when runs begin,
# and a batch that finds the run still going waits for it.
lotes=0 proximo=1
insere_lote() {
    local ate=$((proximo + LOTE - 1)) s
    while :; do
        if echo "INSERT INTO KVWNET SELECT * FROM BENCH_FILA ROWS $proximo TO $ate; COMMIT;" |
            isql-fb -q -b -sql_dialect 1 "$P/VardelD.FDB" >/dev/null 2>&1; then
            lotes=$((lotes + 1))
            proximo=$((ate + 1))
            ((proximo <= TOTAL_FILA)) || proximo=1
            return 0
        fi
        s=$(($(date +%s) % 60))
        ((s >= 55)) && return 0 # the next run is about to start: this batch is skipped
        sleep 1
    done
}
fila() {
    echo "SELECT COUNT(*) FROM KVWNET;" | isql-fb -q -sql_dialect 1 "$P/VardelD.FDB" 2>/dev/null |
        awk 'NF==1 && $1 ~ /^[0-9]+$/ {print $1}'
}

"$AGENTE" --service /W --folder "$P" >"$TRABALHO/saida.txt" 2>"$TRABALHO/progresso.txt" &
PID=$!
# At start the agent reads the payroll data database once: no batch may hold it meanwhile.
for _ in $(seq 120); do
    grep -q '^Próxima atualização' "$TRABALHO/progresso.txt" && break
    kill -0 "$PID" 2>/dev/null || break
    sleep 0.5
done
echo "kvnetw8 --service (pid $PID) for $MINUTOS minutes, one run a minute, $LOTE queue rows every ~15 s"
printf '%-6s %-9s %10s %8s %11s %6s\n' minute time "VmRSS kB" handles "queue rows" runs

declare -a RSS FDS
amostras=0
fim=$(($(date +%s) + MINUTOS * 60))
feito15=-1 feito30=-1 feito45=-1 feito50=-1
while (($(date +%s) < fim)); do
    if ! kill -0 "$PID" 2>/dev/null; then
        echo "FAILED: the agent ended by itself after $amostras minutes" >&2
        tail -5 "$TRABALHO/progresso.txt" >&2
        exit 1
    fi
    agora=$(date +%s)
    m=$((agora / 60)) s=$((agora % 60))
    if ((s >= 15 && s < 55 && feito15 != m)); then feito15=$m; insere_lote; continue; fi
    if ((s >= 30 && s < 55 && feito30 != m)); then feito30=$m; insere_lote; continue; fi
    if ((s >= 45 && s < 55 && feito45 != m)); then feito45=$m; insere_lote; continue; fi
    if ((s >= 50 && s < 58 && feito50 != m)); then
        feito50=$m
        rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$PID/status")
        fds=$(ls "/proc/$PID/fd" | wc -l)
        RSS[amostras]=$rss FDS[amostras]=$fds
        amostras=$((amostras + 1))
        printf '%-6s %-9s %10s %8s %11s %6s\n' "$amostras" "$(date +%H:%M:%S)" "$rss" "$fds" \
            "$(fila || true)" "$(grep -c . "$TRABALHO/saida.txt" || true)"
    fi
    sleep 1
done

kill -TERM "$PID"
rc=0
wait "$PID" || rc=$?
PID=""

execucoes=$(grep -c . "$TRABALHO/saida.txt" || true)
ruins=$(grep -vc '^Atualização OK' "$TRABALHO/saida.txt" || true)
# Re-reading the settings after a run opens the payroll data database too; a batch holding it
# then only delays that reading to the next change of the settings (reported, not a failure).
releituras=$(grep -c '^Falha ao ' "$TRABALHO/progresso.txt" || true)
echo "settings re-readings that found the database busy: $releituras"
echo "runs: $execucoes, not \"Atualização OK\": $ruins; queue batches: $lotes of $LOTE rows; exit on SIGTERM: $rc"
falhou=0
if ((ruins > 0)); then
    grep -v '^Atualização OK' "$TRABALHO/saida.txt" | sort | uniq -c | head -5
    falhou=1
fi
((execucoes >= MINUTOS - 2)) || { echo "too few runs: $execucoes in $MINUTOS minutes"; falhou=1; }
((rc == 0)) || falhou=1

# Windows of the verdict: up to 10 samples each, after a warm-up of up to 3.
aquece=$((amostras / 5 < 3 ? amostras / 5 : 3))
janela=$(((amostras - aquece) / 2 < 10 ? (amostras - aquece) / 2 : 10))
if ((janela < 1)); then
    echo "too few samples for a verdict on memory and handles ($amostras)"
    falhou=1
else
    max() {
        local -n v=$1
        local i r=0
        for ((i = $2; i < $3; i++)); do ((v[i] > r)) && r=${v[i]}; done
        echo "$r"
    }
    rss1=$(max RSS "$aquece" $((aquece + janela))) rss2=$(max RSS $((amostras - janela)) "$amostras")
    fd1=$(max FDS "$aquece" $((aquece + janela))) fd2=$(max FDS $((amostras - janela)) "$amostras")
    limite_rss=$((rss1 + rss1 * MARGEM_RSS_PCT / 100 + MARGEM_RSS_KB))
    echo "VmRSS: peak $rss1 kB in minutes $((aquece + 1))-$((aquece + janela)), $rss2 kB in the last $janela (limit $limite_rss kB)"
    echo "handles: peak $fd1 in minutes $((aquece + 1))-$((aquece + janela)), $fd2 in the last $janela (limit $((fd1 + MARGEM_FD)))"
    ((rss2 <= limite_rss)) || { echo "memory grows"; falhou=1; }
    ((fd2 <= fd1 + MARGEM_FD)) || { echo "handles grow"; falhou=1; }
fi
if ((falhou)); then
    echo "FAILED" >&2
    exit 1
fi
echo "OK: $execucoes runs all \"Atualização OK\"; memory and handles flat"
