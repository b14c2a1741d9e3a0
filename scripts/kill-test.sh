#!/usr/bin/env bash
# Crash safety: kills `kvnetw8 --run` with SIGKILL on a generated payroll, lets final runs
# finish, and compares the portal with the portal of uninterrupted runs on the same data.
# Nothing may be lost: identical rows, and an empty queue at the end of each round.
#
#   scripts/kill-test.sh [KILLS] [COMPANIES EMPLOYEES_PER_COMPANY QUEUE_ROWS]   (12 5 100 20000)
#
# Two rounds, each on both copies, each ended by comparing the two portals:
#   1. the month-end queue into an empty portal: 4 kills right after a group's portal commit,
#      4 while a run inserts a calculation's financial entries (KVMFIN), then KILLS kills at
#      random moments after the run's first portal write;
#   2. one record in ten changed (bench/muda.sql) and one employee in ten gone from the payroll,
#      their rows queued again: 4 kills each in an employee's removal, right after a run deleted
#      a calculation's entries (before or while it inserts them again) and right after a
#      group's portal commit.
# A targeted kill watches the statements the run sends to the portal (KVNETW8_RASTRO_SQL) and
# fires once a chosen one was sent; each kill prints the last statement the run sent. The run
# commits its writes in groups, the portal before the payroll (the queue deletes), and the trace
# shows "COMMIT" the moment the portal's commit of a group returned: a kill aimed there lands
# while the payroll commits the group's queue deletes, or just after.
#
# Only kills that land after the first portal write of their run count. A random kill that
# comes too late (the run ended first) is tried again, up to KILLS more times in all; a targeted
# kill whose statement never came is a failure. A targeted kill aims at most at as many matching
# statements as the uninterrupted runs of the round sent, less those the killed copy's runs of
# the round already sent, so that it never waits for more than are left; none left (a statement
# reworded, a data set too small) is a failure too. The test fails when fewer kills landed than
# asked, per round and per kind, and prints its own counts for the record.
#
# Not part of the test suite: it takes minutes. The databases keep forced writes on, as in
# production, so a killed process loses nothing that was committed.
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/.." && pwd)
MORTES=${1:-12} NC=${2:-5} NE=${3:-100} NQ=${4:-20000}
AGENTE=${KVNETW8:-$RAIZ/build/src/kvnetw8}
[[ $MORTES =~ ^[0-9]+$ ]] || { echo "$0: KILLS must be a number" >&2; exit 3; }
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

ESCRITA='^(INSERT|UPDATE|DELETE) '
EM_KVMFIN='^(DELETE FROM|INSERT INTO) KVMFIN'
POR_FUNCIONARIO="^DELETE FROM KV[A-Z0-9]+ WHERE CODEMP='[0-9]+' AND CODCAD='[0-9]+';\$"

rodada=0 execucao=0 mortos=0 falhou=0
RASTROS=() # the traces of the killed copy's runs in this round
declare -A PEDIDAS ACERTOS ONDE
TIPOS=()
# mata KIND [PATTERN MAX]: one run of the killed copy. With a PATTERN it is killed as soon as it
# has sent N portal statements matching that extended regular expression (N random, 1 to MAX);
# without, at a random moment 0 to 1 s after its first portal write (the agent commits in
# groups and drains the queue several times faster than when it committed every statement: a
# longer wait would empty the queue before the kills asked have landed). Returns 1 when the kill did
# not land after the run's first portal write.
mata() {
    local tipo=$1 padrao=${2:-} antes rastro pid sub ultima n rc visto
    n=$((RANDOM % ${3:-1} + 1))
    antes=$(kv_fila "$TRABALHO/mortes")
    execucao=$((execucao + 1))
    rastro="$TRABALHO/rastro-$execucao.sql"
    # Made owner-only: the agent refuses a trace file others may read.
    (umask 077 && : >"$rastro")
    RASTROS+=("$rastro")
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
    # tail follows the trace as the run writes it (looking every 10 ms, as it cannot always be
    # told of writes) and ends with the run; awk (perl for a targeted kill) fires the moment
    # the Nth matching statement arrives, and says so.
    if [ -z "$padrao" ]; then
        visto=$(tail -s 0.01 -n +1 -f --pid="$pid" "$rastro" 2>/dev/null |
            awk -v p="$ESCRITA" '$0 ~ p { print "visto"; exit }' || true)
        if [ -n "$visto" ]; then
            sleep "$(awk -v s=$RANDOM 'BEGIN{srand(s); printf "%.2f", rand()}')"
            kill -KILL "$pid" 2>/dev/null || true
        fi
    else
        # perl sends the signal itself, without starting a process for it: the kill lands
        # within a fraction of a millisecond of the statement's line (aimed at a group's portal
        # commit, often before the payroll's commit is through).
        visto=$(tail -s 0.01 -n +1 -f --pid="$pid" "$rastro" 2>/dev/null |
            perl -ne 'BEGIN { ($p, $n, $alvo) = splice @ARGV, 0, 3 }
                if (/$p/ && ++$c >= $n) { kill "KILL", $alvo; print "visto\n"; exit }' \
                "$padrao" "$n" "$pid" || true)
    fi
    wait "$sub"
    rc=$(cat "$TRABALHO/rc")
    rm -f "$TRABALHO/pid" "$TRABALHO/rc"
    if [ "$rc" = 137 ] && [ -n "$visto" ] && grep -aEq "$ESCRITA" "$rastro"; then
        mortos=$((mortos + 1))
        ACERTOS[$rodada,$tipo]=$((${ACERTOS[$rodada,$tipo]:-0} + 1))
        ultima=$(grep -av '^COMMIT;$' "$rastro" | tail -n 1)
        if [ "$(tail -n 1 "$rastro")" = "COMMIT;" ]; then
            # No portal statement after the group's portal commit: the kill came while the
            # payroll committed the group's queue deletes, or before the next statement.
            onde=commit
            ultima="COMMIT, before the next portal statement (after $ultima)"
        elif [[ $ultima =~ $EM_KVMFIN ]]; then
            onde=kvmfin
        elif [[ $ultima =~ $POR_FUNCIONARIO ]]; then
            onde=funcionario
        else
            onde=outro
        fi
        ONDE[$rodada,$onde]=$((${ONDE[$rodada,$onde]:-0} + 1))
        echo "  kill $mortos ($tipo): queue rows $antes -> $(kv_fila "$TRABALHO/mortes"); cut off at: $(printf '%s' "$ultima" | cut -c1-90)"
        return 0
    fi
    if [ -z "$visto" ]; then
        echo "  run $execucao ($tipo) ended before the kill, exit $rc${padrao:+: no statement matching $padrao number $n}; queue rows $antes -> $(kv_fila "$TRABALHO/mortes")"
    else
        echo "  run $execucao ($tipo) ended as the kill came, exit $rc; queue rows $antes -> $(kv_fila "$TRABALHO/mortes")"
    fi
    return 1
}
# aleatorias COUNT: COUNT random kills that land, with up to COUNT runs more for those that do
# not.
aleatorias() {
    local acertos=0 tentativas=0
    while ((acertos < $1 && tentativas < 2 * $1)); do
        tentativas=$((tentativas + 1))
        if mata random; then acertos=$((acertos + 1)); fi
    done
    PEDIDAS[$rodada,random]=$1
    TIPOS+=(random)
    echo "  random kills: $acertos landed in $tentativas runs"
}
# conta PATTERN FILE...: statements matching PATTERN in the traces.
conta() {
    local padrao=$1
    shift
    (($#)) || { echo 0; return; }
    cat -- "$@" | grep -acE -- "$padrao" || true
}
# mirada KIND COUNT PATTERN MAX: COUNT targeted kills; each must land.
mirada() {
    local k restam
    for ((k = 1; k <= $2; k++)); do
        restam=$(($(conta "$3" "$TRABALHO/rastro-referencia-$rodada.sql") - $(conta "$3" "${RASTROS[@]}")))
        if ((restam < 1)); then
            echo "  no kill ($1): the uninterrupted runs of round $rodada sent no more statements matching $3"
            continue
        fi
        mata "$1" "$3" $((restam < $4 ? restam : $4)) || true
    done
    PEDIDAS[$rodada,$1]=$2
    TIPOS+=("$1")
}

# confere ROUND: both portals, table by table, row by row; the killed copy's kills, counted.
confere() {
    local tipo pedidas acertos linhas resumo="" diferentes=0
    despeja "$TRABALHO/referencia" >"$TRABALHO/referencia-$1.txt"
    despeja "$TRABALHO/mortes" >"$TRABALHO/mortes-$1.txt"
    linhas=$(wc -l <"$TRABALHO/referencia-$1.txt")
    if ! diff -q "$TRABALHO/referencia-$1.txt" "$TRABALHO/mortes-$1.txt" >/dev/null; then
        diff "$TRABALHO/referencia-$1.txt" "$TRABALHO/mortes-$1.txt" | head -20
        diferentes=$(diff "$TRABALHO/referencia-$1.txt" "$TRABALHO/mortes-$1.txt" | grep -c '^[<>]' || true)
        MANTER=1
        falhou=1
    fi
    local total_pedidas=0 total_acertos=0
    for tipo in "${TIPOS[@]}"; do
        pedidas=${PEDIDAS[$1,$tipo]:-0} acertos=${ACERTOS[$1,$tipo]:-0}
        [ "$pedidas" = 0 ] && continue
        resumo+="${resumo:+, }$tipo $acertos of $pedidas"
        total_pedidas=$((total_pedidas + pedidas)) total_acertos=$((total_acertos + acertos))
        ((acertos >= pedidas)) || falhou=1
    done
    echo "round $1: kills landed $total_acertos of $total_pedidas ($resumo);" \
        "cut off between a group's portal commit and the next portal statement ${ONDE[$1,commit]:-0}, in a KVMFIN rewrite ${ONDE[$1,kvmfin]:-0}, in a delete by company and registration ${ONDE[$1,funcionario]:-0}, elsewhere ${ONDE[$1,outro]:-0};" \
        "portal $linhas lines, $diferentes different; queue rows left $(kv_fila "$TRABALHO/mortes")"
    RESUMO+=("| $1 | $total_pedidas | $total_acertos | ${ONDE[$1,commit]:-0} | ${ONDE[$1,kvmfin]:-0} | ${ONDE[$1,funcionario]:-0} | ${ONDE[$1,outro]:-0} | $linhas | $diferentes | $(kv_fila "$TRABALHO/mortes") |")
    ((diferentes == 0)) || {
        echo "FAILED: the portal differs after round $1; the databases and the statements are in $TRABALHO" >&2
        exit 1
    }
    TIPOS=() RASTROS=()
}
RESUMO=()

copia referencia
copia mortes
rodada=1
termina "$TRABALHO/referencia" "$TRABALHO/rastro-referencia-1.sql"

echo "round 1: queue rows $(kv_fila "$TRABALHO/mortes"), empty portal"
# First, while the runs still have many group commits ahead of them.
mirada "group commits" 4 '^COMMIT;$' 5
mirada "KVMFIN inserts" 4 '^INSERT INTO KVMFIN' 300
# Last: a run killed at random still drains a good part of the queue, and many of them (a
# large KILLS) would leave the aimed kills nothing to aim at.
aleatorias "$MORTES"
termina "$TRABALHO/mortes" "$TRABALHO/rastro-final-1.sql"
confere 1

# Round 2: changes, and employees whose registration ends in 7 gone from the payroll.
for copia in referencia mortes; do
    {
        cat "$RAIZ/bench/muda.sql"
        echo "DELETE FROM KVCCAD WHERE MOD(CAST(CODCAD AS INTEGER), 10) = 7;"
        echo "INSERT INTO KVWNET SELECT * FROM BENCH_FILA WHERE CODGRU = '5' AND MOD(CAST(CODIG2 AS INTEGER), 10) = 7;"
        echo "COMMIT;"
    } | isql-fb -q -sql_dialect 1 -ch UTF8 "$TRABALHO/$copia/VardelD.FDB"
done
rodada=2
termina "$TRABALHO/referencia" "$TRABALHO/rastro-referencia-2.sql"
echo "round 2: queue rows $(kv_fila "$TRABALHO/mortes"), records changed and employees removed"
# An employee's removal starts with this delete, then 22 more tables.
mirada "employee removals" 4 "^DELETE FROM KVCCAD WHERE CODEMP='[0-9]+' AND CODCAD='[0-9]+';" 6
mirada "KVMFIN deletes" 4 '^DELETE FROM KVMFIN' 10
mirada "group commits" 4 '^COMMIT;$' 2
termina "$TRABALHO/mortes" "$TRABALHO/rastro-final-2.sql"
confere 2

echo "| round | kills asked | landed | between a group's portal commit and the next portal statement | cut off in a KVMFIN rewrite | in a delete by company and registration | elsewhere | portal lines compared | different | queue left |"
printf '%s\n' "${RESUMO[@]}"
if ((falhou)); then
    echo "FAILED: fewer kills landed than asked" >&2
    exit 1
fi
echo "OK: $mortos runs killed after their first portal write, as many as asked; portal identical to uninterrupted runs after each round, queue empty"
