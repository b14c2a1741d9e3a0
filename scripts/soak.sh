#!/usr/bin/env bash
# Long run of `kvnetw8 --service`: a timetable of one run a minute on a queue that keeps growing
# (a batch of queue rows every ~15 s, as the payroll suite writes them), sampled every minute for
# memory (VmRSS) and open file handles. Every batch also changes the payroll records it queues,
# so every run writes to the portal. The soak fails when a planned batch could not be queued,
# when the runs read fewer rows than were queued, when a run of the windows compared wrote
# nothing, when a run does not end "Atualização OK", or when memory or handles grow: the highest
# sample of the last window may exceed the highest sample of the first window (after warm-up) by
# a small margin only.
#
# Then, unless SOAK_SIGSTOP=off, the process is suspended (SIGSTOP) across a scheduled minute and
# resumed (SIGCONT): the next scheduled runs must still start.
#
# Then, unless SOAK_OCUPADA=off, a lasting refusal and a second instance: the portal refuses one
# company's record for good (a constraint, the payroll record changed to break it, its row
# queued), and a second `kvnetw8 --service` starts on the same program folder. For
# SOAK_OCUPADA_MINUTOS minutes (5) every scheduled minute must still run once, in one of the two
# processes, ending with the refusal ("... recusados"); the other says "Atualização não
# iniciada: outra atualização em andamento nesta pasta"; no two runs of the journal overlap.
#
#   scripts/soak.sh [MINUTES] [COMPANIES EMPLOYEES_PER_COMPANY QUEUE_ROWS]   (30 2 20 600)
#
# SOAK_LOTE sets the rows per batch (40). Not part of the test suite: it takes the given minutes.
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/.." && pwd)
MINUTOS=${1:-30} NC=${2:-2} NE=${3:-20} NQ=${4:-600}
LOTE=${SOAK_LOTE:-40}
PAUSA=${SOAK_SIGSTOP:-on}
OCUPADA=${SOAK_OCUPADA:-on} MINUTOS_OCUPADA=${SOAK_OCUPADA_MINUTOS:-5}
AGENTE=${KVNETW8:-$RAIZ/build/src/kvnetw8}
[ -x "$AGENTE" ] || { echo "build the agent first (scripts/test.sh or scripts/demo.sh)" >&2; exit 3; }
[[ $MINUTOS =~ ^[1-9][0-9]*$ ]] || { echo "$0: MINUTES must be a positive number" >&2; exit 3; }
[[ $LOTE =~ ^[1-9][0-9]*$ ]] || { echo "$0: SOAK_LOTE must be a positive number" >&2; exit 3; }
case $PAUSA in on | off) ;; *) echo "$0: SOAK_SIGSTOP is on or off" >&2; exit 3 ;; esac
case $OCUPADA in on | off) ;; *) echo "$0: SOAK_OCUPADA is on or off" >&2; exit 3 ;; esac
[[ $MINUTOS_OCUPADA =~ ^[1-9][0-9]*$ ]] || { echo "$0: SOAK_OCUPADA_MINUTOS must be a positive number" >&2; exit 3; }
# Margins of the verdict: memory may end 10% + 2 MB above its early peak, handles 2 above.
MARGEM_RSS_PCT=10 MARGEM_RSS_KB=2048 MARGEM_FD=2

TRABALHO=$(mktemp -d /tmp/kvsoak.XXXXXX)
PID="" PID2=""
encerra() {
    for p in $PID $PID2; do
        if kill -0 "$p" 2>/dev/null; then
            kill -CONT "$p" 2>/dev/null || true
            kill -TERM "$p" 2>/dev/null || true
            wait "$p" 2>/dev/null || true
        fi
    done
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
# The rows the batches cycle over: the company and employee rows of the generated queue,
# numbered in the order of their keys, so that a batch names a few employees and the rows a
# run wrote for are found in step by the next run (unless a later batch changed their records
# again) and leave the queue.
isql-fb -q -b -sql_dialect 1 "$P/VardelD.FDB" >/dev/null <<'SQL'
CREATE TABLE SOAK_FILA (N INTEGER, CODGRU VARCHAR(2), SUBGRU VARCHAR(4), CODIG1 VARCHAR(10),
  CODIG2 VARCHAR(10), CODIG3 VARCHAR(10), CODIG4 VARCHAR(10), CODIG5 VARCHAR(10), CODIG6 VARCHAR(10));
COMMIT;
INSERT INTO SOAK_FILA SELECT ROW_NUMBER() OVER (ORDER BY CODGRU, CODIG1, CODIG2, CODIG3, CODIG4,
  CODIG5, CODIG6, SUBGRU), CODGRU, SUBGRU, CODIG1, CODIG2, CODIG3, CODIG4, CODIG5, CODIG6
  FROM BENCH_FILA WHERE CODGRU IN ('2', '5', '7');
COMMIT;
SQL
TOTAL_FILA=$(echo "SELECT COUNT(*) FROM SOAK_FILA;" | isql-fb -q -sql_dialect 1 "$P/VardelD.FDB" |
    awk 'NF==1 && $1 ~ /^[0-9]+$/ {print $1}')
((TOTAL_FILA >= LOTE)) || { echo "only $TOTAL_FILA employee and company rows: too few for a batch" >&2; exit 3; }

# lote_sql N FIRST LAST: batch N queues rows FIRST to LAST and changes every record they name:
# each registration and result record of their employees, the data and movements of their
# companies (text columns take the batch number, amounts grow by one).
lote_sql() {
    local n=$1 de=$2 ate=$3 func emp tab
    func="EXISTS (SELECT 1 FROM SOAK_FILA F WHERE F.N BETWEEN $de AND $ate AND F.CODGRU = '5' AND F.CODIG1 = T.CODEMP AND F.CODIG2 = T.CODCAD)"
    emp="EXISTS (SELECT 1 FROM SOAK_FILA F WHERE F.N BETWEEN $de AND $ate AND F.CODGRU IN ('2', '7') AND F.CODIG1 = T.CODEMP)"
    tab="EXISTS (SELECT 1 FROM SOAK_FILA F WHERE F.N BETWEEN $de AND $ate AND F.CODGRU IN ('2', '7') AND F.CODIG1 = T.CODTAB)"
    cat <<SQL
UPDATE KVCCAD T SET NOMCOM = 'LOTE $n ' || CODCAD WHERE $func;
UPDATE KVCCAD2 T SET HORDIA = IIF(HORDIA = '08:00', '08:48', '08:00') WHERE $func;
UPDATE KVCFUN T SET IDENTI = 'LOTE $n' WHERE $func;
UPDATE KVCSAL T SET VALSL1 = VALSL1 + 1 WHERE $func;
UPDATE KVCLOT T SET IDENTI = 'LOTE $n' WHERE $func;
UPDATE KVCDOC T SET ORGIDE = 'L$n' WHERE $func;
UPDATE KVCEND T SET COMPLE = 'LOTE $n' WHERE $func;
UPDATE KVCNAT T SET OBSERV = 'LOTE $n' WHERE $func;
UPDATE KVCCJG T SET DEPIRF = IIF(DEPIRF = 'N', 'S', 'N') WHERE $func;
UPDATE KVCDEP T SET OBSERV = 'LOTE $n' WHERE $func;
UPDATE KVCEXP T SET OBSERV = 'LOTE $n' WHERE $func;
UPDATE KVCAFA T SET OBSERV = 'LOTE $n' WHERE $func;
UPDATE KVCAFA2 T SET DESCR2 = 'LOTE $n' WHERE $func;
UPDATE KVCFER T SET SITUAC = 'LOTE $n' WHERE $func;
UPDATE KVCSIN T SET VALVER = VALVER + 1 WHERE $func;
UPDATE KVCGPS T SET TOTGPS = TOTGPS + 1 WHERE $func;
UPDATE KVCRES T SET LIQRES = LIQRES + 1 WHERE $func;
UPDATE KVMBSS T SET TOTLIQ = TOTLIQ + 1 WHERE $func;
UPDATE KVMFIN T SET VALVER = VALVER + 1 WHERE SEQUEN = '0001' AND $func;
UPDATE KVMPRV T SET D13MESVAL = D13MESVAL + 1 WHERE $func;
UPDATE KVTEMP T SET NOMINT = 'EMPRESA ' || CODEMP || ' LOTE $n' WHERE $emp;
UPDATE KVTDEP T SET BAIRRO = 'LOTE $n' WHERE $tab;
UPDATE KVTCEN T SET BAIRRO = 'LOTE $n' WHERE $tab;
UPDATE KVMGPS T SET TOTGPS = TOTGPS + 1 WHERE $emp;
UPDATE KVMGPS2 T SET NOTAS2 = 'LOTE $n' WHERE $emp;
UPDATE KVMSFP T SET LIQSFP = LIQSFP + 1 WHERE $emp;
UPDATE KVMPIS T SET VALPIS = VALPIS + 1 WHERE $emp;
INSERT INTO KVWNET SELECT CODGRU, SUBGRU, CODIG1, CODIG2, CODIG3, CODIG4, CODIG5, CODIG6
  FROM SOAK_FILA WHERE N BETWEEN $de AND $ate;
COMMIT;
SQL
}

# One embedded engine per file: while a run has VardelD open, isql cannot open it (and the
# reverse). Batches and samples therefore keep clear of the minute's start, when runs begin,
# and a batch that finds the run still going waits for it; a batch that cannot be queued by
# second 55 is missed, and a missed batch fails the soak.
planejados=0 lotes=0 perdidos=0 proximo=1
insere_lote() {
    local ate=$((proximo + LOTE - 1)) s
    ((ate <= TOTAL_FILA)) || ate=$TOTAL_FILA
    planejados=$((planejados + 1))
    s=$(($(date +%s) % 60))
    if ((s >= 55)); then # an earlier batch waited until the next run is about to start
        perdidos=$((perdidos + 1))
        echo "batch $planejados missed: no time left before the next run"
        return 0
    fi
    while :; do
        if lote_sql "$planejados" "$proximo" "$ate" |
            isql-fb -q -b -sql_dialect 1 "$P/VardelD.FDB" >"$TRABALHO/lote.txt" 2>&1; then
            lotes=$((lotes + 1))
            enfileiradas=$((enfileiradas + ate - proximo + 1))
            proximo=$((ate + 1))
            ((proximo <= TOTAL_FILA)) || proximo=1
            return 0
        fi
        s=$(($(date +%s) % 60))
        if ((s >= 55)); then # the next run is about to start
            perdidos=$((perdidos + 1))
            echo "batch $planejados missed: $(tail -n 2 "$TRABALHO/lote.txt" | tr -s '\n' ' ')"
            return 0
        fi
        sleep 1
    done
}
fila() {
    echo "SELECT COUNT(*) FROM KVWNET;" | isql-fb -q -sql_dialect 1 "$P/VardelD.FDB" 2>/dev/null |
        awk 'NF==1 && $1 ~ /^[0-9]+$/ {print $1}'
}
execucoes() { grep -c . "$TRABALHO/saida.txt" || true; }
# escritas FIRST LAST: rows the runs FIRST to LAST inserted or updated in the portal, from their
# outcome lines ("... - 12 Registros processados, 3 Inc, 4 Alt").
escritas() {
    (($2 >= $1)) || { echo 0; return; }
    sed -n "$1,$2p" "$TRABALHO/saida.txt" |
        awk '{ for (i = 2; i <= NF; i++) if ($i ~ /^(Inc|Alt),?$/) s += $(i - 1) } END { print s + 0 }'
}

"$AGENTE" --service /W --folder "$P" >"$TRABALHO/saida.txt" 2>"$TRABALHO/progresso.txt" &
PID=$!
# At start the agent reads the payroll data database once: no batch may hold it meanwhile.
for _ in $(seq 120); do
    grep -q '^Próxima atualização' "$TRABALHO/progresso.txt" && break
    kill -0 "$PID" 2>/dev/null || break
    sleep 0.5
done
echo "kvnetw8 --service (pid $PID) for $MINUTOS minutes, one run a minute, $LOTE queue rows every ~15 s" \
    "(cycling over $TOTAL_FILA employee and company rows, their records changed by every batch)"
printf '%-6s %-9s %10s %8s %11s %6s %8s\n' minute time "VmRSS kB" handles "queue rows" runs written

declare -a RSS FDS EXE
amostras=0 enfileiradas=0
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
    # Every slot of a minute is a planned batch, also when an earlier batch waited past it.
    if ((s >= 15 && s < 58 && feito15 != m)); then feito15=$m; insere_lote; continue; fi
    if ((s >= 30 && s < 58 && feito30 != m)); then feito30=$m; insere_lote; continue; fi
    if ((s >= 45 && s < 58 && feito45 != m)); then feito45=$m; insere_lote; continue; fi
    if ((s >= 50 && s < 58 && feito50 != m)); then
        feito50=$m
        rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$PID/status")
        fds=$(ls "/proc/$PID/fd" | wc -l)
        n=$(execucoes)
        RSS[amostras]=$rss FDS[amostras]=$fds EXE[amostras]=$n
        amostras=$((amostras + 1))
        printf '%-6s %-9s %10s %8s %11s %6s %8s\n' "$amostras" "$(date +%H:%M:%S)" "$rss" "$fds" \
            "$(fila || true)" "$n" "$(escritas 1 "$n")"
    fi
    sleep 1
done

falhou=0
n=$(execucoes)
ruins=$(grep -vc '^Atualização OK' "$TRABALHO/saida.txt" || true)
lidas=$(awk '{ for (i = 2; i <= NF; i++) if ($i == "Registros") s += $(i - 1) } END { print s + 0 }' "$TRABALHO/saida.txt")
# Re-reading the settings after a run opens the payroll data database too; a batch holding it
# then only delays that reading to the next change of the settings (reported, not a failure).
releituras=$(grep -c '^Falha ao ' "$TRABALHO/progresso.txt" || true)
echo "settings re-readings that found the database busy: $releituras"
echo "runs: $n, not \"Atualização OK\": $ruins; batches queued: $lotes of $planejados planned ($enfileiradas rows);" \
    "rows read by the runs: $lidas; rows written: $(escritas 1 "$n")"
if ((ruins > 0)); then
    grep -av '^Atualização OK' "$TRABALHO/saida.txt" | sort | uniq -c | head -5
    falhou=1
fi
((n >= MINUTOS - 2)) || { echo "too few runs: $n in $MINUTOS minutes"; falhou=1; }
((lotes >= 1 && perdidos == 0)) || { echo "batches missed: $perdidos of $planejados"; falhou=1; }
# Every queued row is read at least once (twice when its handling wrote): fewer reads than
# rows queued means rows were never handled.
((lidas >= enfileiradas)) || { echo "the runs read $lidas rows, fewer than the $enfileiradas queued"; falhou=1; }
# Every run after the first finds changed records in the queue.
sem_escrita=""
for ((i = 2; i <= n; i++)); do
    (($(escritas "$i" "$i") > 0)) || sem_escrita+=" $i"
done
[ -z "$sem_escrita" ] || { echo "runs that wrote nothing:$sem_escrita"; falhou=1; }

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
    # escritas_janela FIRST END: rows written by the runs that ended between the sample before
    # sample FIRST and sample END-1 (samples counted from 0).
    escritas_janela() {
        local de=1
        (($1 > 0)) && de=$((EXE[$1 - 1] + 1))
        escritas "$de" "${EXE[$2 - 1]}"
    }
    rss1=$(max RSS "$aquece" $((aquece + janela))) rss2=$(max RSS $((amostras - janela)) "$amostras")
    fd1=$(max FDS "$aquece" $((aquece + janela))) fd2=$(max FDS $((amostras - janela)) "$amostras")
    e1=$(escritas_janela "$aquece" $((aquece + janela))) e2=$(escritas_janela $((amostras - janela)) "$amostras")
    limite_rss=$((rss1 + rss1 * MARGEM_RSS_PCT / 100 + MARGEM_RSS_KB))
    echo "VmRSS: peak $rss1 kB in minutes $((aquece + 1))-$((aquece + janela)) ($e1 rows written)," \
        "$rss2 kB in the last $janela ($e2 rows written) (limit $limite_rss kB)"
    echo "handles: peak $fd1 in minutes $((aquece + 1))-$((aquece + janela)), $fd2 in the last $janela (limit $((fd1 + MARGEM_FD)))"
    ((rss2 <= limite_rss)) || { echo "memory grows"; falhou=1; }
    ((fd2 <= fd1 + MARGEM_FD)) || { echo "handles grow"; falhou=1; }
    ((e1 > 0 && e2 > 0)) || { echo "a window compared holds no portal writes"; falhou=1; }
fi
((falhou)) || echo "soak: $n runs all \"Atualização OK\", every batch queued and read, every run wrote; memory and handles flat"

# The process suspended across a scheduled minute (a machine put to sleep, a debugger): once
# resumed, the timetable must go on.
pausa=""
if [ "$PAUSA" = on ]; then
    while (($(date +%s) % 60 < 50)); do sleep 1; done
    antes=$(execucoes)
    parado=$(date +%s)
    kill -STOP "$PID"
    perdido=$(((parado / 60 + 1) * 60)) # the scheduled minute it sleeps through, whole
    while (($(date +%s) < perdido + 70)); do sleep 1; done
    kill -CONT "$PID"
    echo "SIGSTOP at $(date -d "@$parado" +%H:%M:%S), SIGCONT at $(date +%H:%M:%S): the run of $(date -d "@$perdido" +%H:%M) was missed"
    # The next two scheduled minutes after the one it woke in must each start a run.
    prazo=$((perdido + 3 * 60 + 40))
    while (($(date +%s) < prazo)) && (($(execucoes) < antes + 2)); do
        kill -0 "$PID" 2>/dev/null || break
        sleep 1
    done
    depois=$(($(execucoes) - antes))
    if ((depois >= 2)); then
        pausa="after SIGSTOP/SIGCONT: $depois runs in the next two scheduled minutes"
        echo "$pausa"
    else
        echo "after SIGSTOP/SIGCONT: $depois run(s) by $(date -d "@$prazo" +%H:%M:%S), three scheduled minutes later:" \
            "scheduled runs stopped"
        falhou=1
    fi
fi

# A lasting refusal and a second instance on the same folder.
ocupada=""
if [ "$OCUPADA" = on ]; then
    # Embedded databases: the portal and the payroll are changed between two runs.
    espera_quieto() { while (($(date +%s) % 60 < 30 || $(date +%s) % 60 > 45)); do sleep 1; done; }
    sql_quieto() { # sql_quieto DIALECT DATABASE: stdin, retried until no run holds the file
        local texto
        texto=$(cat)
        for _ in $(seq 30); do
            espera_quieto
            if isql-fb -q -b -sql_dialect "$1" "$2" <<<"$texto" >"$TRABALHO/sql.txt" 2>&1; then return 0; fi
            sleep 5
        done
        echo "FAILED: $(tail -n 3 "$TRABALHO/sql.txt" | tr -s '\n' ' ')" >&2
        return 1
    }
    EMP=$(echo "SELECT MIN(CODIG1) FROM SOAK_FILA WHERE CODGRU = '2';" |
        sql_quieto 1 "$P/VardelD.FDB" >/dev/null; awk 'NF==1 && $1 ~ /^[0-9]+$/ {print $1}' "$TRABALHO/sql.txt")
    sql_quieto 3 "$P/VardelN.FDB" <<SQL || falhou=1
ALTER TABLE KVTEMP ADD CONSTRAINT CK_SOAK_RECUSA CHECK (NOMINT IS NULL OR NOMINT <> 'RECUSADA PELO SOAK');
COMMIT;
SQL
    sql_quieto 1 "$P/VardelD.FDB" <<SQL || falhou=1
UPDATE KVTEMP SET NOMINT = 'RECUSADA PELO SOAK' WHERE CODEMP = '$EMP';
INSERT INTO KVWNET (CODGRU, SUBGRU, CODIG1) VALUES ('2', 'EMP', '$EMP');
COMMIT;
SQL
    # The second process starts between two runs: its start reads the payroll database.
    espera_quieto
    antes1=$(execucoes)
    "$AGENTE" --service /W --folder "$P" >"$TRABALHO/saida2.txt" 2>"$TRABALHO/progresso2.txt" &
    PID2=$!
    for _ in $(seq 120); do
        grep -q '^Próxima atualização' "$TRABALHO/progresso2.txt" && break
        sleep 0.5
    done
    inicio=$(date +%s)
    echo "company $EMP refused by the portal for good; second kvnetw8 --service (pid $PID2) on the same folder" \
        "for $MINUTOS_OCUPADA minutes"
    while (($(date +%s) < inicio + MINUTOS_OCUPADA * 60)); do
        kill -0 "$PID2" 2>/dev/null || { echo "FAILED: the second instance ended by itself" >&2; falhou=1; break; }
        sleep 1
    done
    kill -TERM "$PID2"
    rc2=0
    wait "$PID2" || rc2=$?
    PID2=""
    saida1=$(tail -n +$((antes1 + 1)) "$TRABALHO/saida.txt")
    saida2=$(cat "$TRABALHO/saida2.txt")
    todas=$(printf '%s\n%s\n' "$saida1" "$saida2" | grep -a . || true)
    recusadas=$(grep -ac '^Falha na última Atualização - .* recusados$' <<<"$todas" || true)
    naoiniciadas=$(grep -ac '^Atualização não iniciada: outra atualização em andamento nesta pasta$' <<<"$todas" || true)
    outras=$(grep -avc -e '^Falha na última Atualização - .* recusados$' \
        -e '^Atualização não iniciada: outra atualização em andamento nesta pasta$' <<<"$todas" || true)
    # Runs of the journal, oldest first: start and end in seconds of the day, id.
    sobrepostas=$(tr -d '\r' <"$P/KvNETw8-historico.log" | awk -F '\t' '
        function s(t) { split(substr(t, 12), h, ":"); return h[1] * 3600 + h[2] * 60 + h[3] }
        $3 == "INICIO" { ini[$2] = s($1); ordem[++n] = $2 }
        $3 == "FIM" { fim[$2] = s($1) }
        END { for (i = 2; i <= n; i++) if (ini[ordem[i]] < fim[ordem[i - 1]]) c++; print c + 0 }')
    ocupadas=$(grep -ac $'\tOCUPADA\t' "$P/KvNETw8-historico.log" || true)
    ocupada="lasting refusal with a second instance: $recusadas runs ended with the refusal, $naoiniciadas not started"
    ocupada+=" (journal: $ocupadas OCUPADA lines, $sobrepostas overlapping runs), $outras other outcome lines, second instance exit $rc2"
    echo "$ocupada"
    ((recusadas >= MINUTOS_OCUPADA - 1)) || { echo "FAILED: scheduled runs stopped under the refusal"; falhou=1; }
    ((naoiniciadas >= MINUTOS_OCUPADA - 1 && ocupadas >= naoiniciadas)) ||
        { echo "FAILED: the second instance's minutes were not reported as not started"; falhou=1; }
    ((sobrepostas == 0 && outras == 0 && rc2 == 0)) || falhou=1
fi

kill -TERM "$PID"
rc=0
wait "$PID" || rc=$?
PID=""
echo "exit on SIGTERM: $rc"
((rc == 0)) || falhou=1
if ((falhou)); then
    echo "FAILED" >&2
    exit 1
fi
echo "OK: $n runs all \"Atualização OK\"; every batch queued and read; memory and handles flat${pausa:+; $pausa}${ocupada:+; $ocupada}"
