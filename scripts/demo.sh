#!/usr/bin/env bash
# The demo: installs what is missing, builds the agent, makes the program folder demo/programa
# (afresh on every call) with sample payroll data, parameter and portal databases and a change
# queue from samples/demo, runs the export on it twice and prints what each run changed.
#
# The functions below are shared with bench/ (source this file: nothing runs then).
set -euo pipefail

KV_RAIZ=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# isql as the agent connects: embedded, user SYSDBA, stop at the first error.
kv_isql() {
    isql-fb -q -b -u SYSDBA "$@"
}

# kv_cria_banco FILE DIALECT SCHEMA [DATA...]: a new database from the schema, with the data
# scripts (UTF-8 text) loaded after it. Loaded with forced writes off, which spares one disk
# flush per statement; forced writes are back on when it returns, as the agent expects.
kv_cria_banco() {
    local arquivo=$1 dialeto=$2 schema=$3
    shift 3
    rm -f "$arquivo"
    echo "CREATE DATABASE '$arquivo' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1252;" |
        isql-fb -q -sql_dialect "$dialeto"
    gfix -write async -user SYSDBA "$arquivo"
    kv_isql -sql_dialect "$dialeto" -i "$schema" "$arquivo"
    local dados
    for dados in "$@"; do
        kv_isql -sql_dialect "$dialeto" -ch UTF8 -i "$dados" "$arquivo"
    done
    gfix -write sync -user SYSDBA "$arquivo"
}

# kv_escreve_crlf FILE LINE...: a Windows-style text file, as the agent's files are.
kv_escreve_crlf() {
    local arquivo=$1
    shift
    printf '%s\r\n' "$@" >"$arquivo"
}

# kv_pasta_programa DIR: the agent's files in a program folder whose databases are VardelD.FDB,
# VardelP.FDB and VardelN.FDB (portal, local mode \W) in that same folder.
kv_pasta_programa() {
    local pasta=$1
    kv_escreve_crlf "$pasta/KvNETw8.ini" \
        "IDEGRU=grupo.txt" \
        "ARQDLL=" \
        "ARQWOR=VardelN.FDB" \
        "SEG=SIM das 08:00 as 18:00 a cada 02:00 hrs" \
        "TER=SIM das 08:00 as 18:00 a cada 02:00 hrs" \
        "QUA=SIM das 08:00 as 18:00 a cada 02:00 hrs" \
        "QUI=SIM das 08:00 as 18:00 a cada 02:00 hrs" \
        "SEX=SIM das 08:00 as 18:00 a cada 02:00 hrs" \
        "SAB=NAO das 08:00 as 12:00 a cada 01:00 hrs" \
        "DOM=NAO das 08:00 as 12:00 a cada 01:00 hrs" \
        "MIN=00:05"
    kv_escreve_crlf "$pasta/grupo.txt" "ARQDAD=VardelD.FDB" "ARQPAR=VardelP.FDB"
    local ini dialeto
    for ini in VardelD:1 VardelP:3 VardelN:3; do
        dialeto=${ini#*:}
        # Embedded access takes no password: none is written.
        kv_escreve_crlf "$pasta/${ini%%:*}.INI" \
            "DriverName=Interbase" \
            "User_Name=SYSDBA" \
            "SQLDialect=$dialeto" \
            "ServerCharSet=WIN1252" \
            "RoleName=RoleName" \
            "WaitOnLocks=True" \
            "Interbase TransIsolation=ReadCommited"
    done
}

# kv_conta_tabelas FILE: "TABLE ROWS" for every table of the database.
kv_conta_tabelas() {
    kv_isql "$1" <<'SQL' | awk 'NF == 2 { print $1, $2 }'
SET HEADING OFF;
SET TERM ^;
EXECUTE BLOCK RETURNS (TABELA VARCHAR(31), LINHAS INTEGER) AS
BEGIN
  FOR SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS
      WHERE RDB$SYSTEM_FLAG = 0 AND RDB$VIEW_BLR IS NULL ORDER BY 1 INTO :TABELA DO
  BEGIN
    EXECUTE STATEMENT 'SELECT COUNT(*) FROM ' || TABELA INTO :LINHAS;
    SUSPEND;
  END
END^
SET TERM ;^
SQL
}

# kv_conta_fila FILE: "GROUP ROWS" of the change queue of a payroll data database.
kv_conta_fila() {
    kv_isql -sql_dialect 1 "$1" <<'SQL' | awk 'NF == 2 { print $1, $2 }'
SET HEADING OFF;
SELECT CODGRU, COUNT(*) FROM KVWNET GROUP BY CODGRU ORDER BY CODGRU;
SQL
}

# The export group a portal table belongs to, for the summary.
kv_grupo_tabela() {
    case $1 in
        KVX*) echo 0 ;;
        KVTFOL | KVTFER | KVTBCO | KVTAGE | KVTCAU | KVTCRG | KVTFRE | KVTSIN | KVTSIN2 | KVTVER | KVTESC) echo 1 ;;
        KVTEMP | KVTDEP | KVTSET | KVTSEC | KVTCCU | KVTTOM) echo 2 ;;
        KVC* | KVMBSS | KVMFIN | KVMPRV | KVMDIG | KVMMED | KVMINF) echo 5 ;;
        KVMGPS | KVMGPS2 | KVMSFP | KVMPIS) echo 7 ;;
        *) echo - ;;
    esac
}

# kv_prepara_ambiente: embedded Firebird keeps its lock files in /tmp/firebird; a user who may
# not write there gets a lock folder of their own.
kv_prepara_ambiente() {
    if [ -z "${FIREBIRD_LOCK:-}" ] && [ -e /tmp/firebird ] && [ ! -w /tmp/firebird ]; then
        export FIREBIRD_LOCK="${XDG_RUNTIME_DIR:-/tmp}/kvnetw8-firebird-$(id -u)"
        mkdir -p "$FIREBIRD_LOCK"
    fi
}

kv_demo() {
    cd "$KV_RAIZ"
    echo "== Installing what is missing"
    bash scripts/install-deps.sh
    echo "== Building the agent"
    # The same settings as scripts/test.sh, so the two commands share one build folder.
    local build=${BUILD_DIR:-build}
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKV_WERROR=ON -DKV_TESTS=ON >/dev/null
    cmake --build "$build" -j"$(nproc)" --target kvnetw8
    kv_prepara_ambiente
    kv_demo_execucoes "$build/src/kvnetw8"
}

# kv_demo_execucoes AGENT: the program folder, the two runs and the summary.
kv_demo_execucoes() {
    local agente=$1

    local pasta=demo/programa
    echo "== Making the program folder $pasta"
    rm -rf "$pasta"
    mkdir -p "$pasta"
    kv_pasta_programa "$pasta"
    local p
    p=$(cd "$pasta" && pwd)
    kv_cria_banco "$p/VardelD.FDB" 1 schema/vardeld.sql samples/demo/referencia.sql \
        samples/demo/empresas.sql samples/demo/fila.sql
    kv_cria_banco "$p/VardelP.FDB" 3 schema/vardelp.sql samples/demo/vardelp.sql
    kv_cria_banco "$p/VardelN.FDB" 3 schema/vardeln.sql samples/demo/vardeln.sql

    declare -A portal fila
    local t n
    while read -r t n; do portal[$t,0]=$n; done < <(kv_conta_tabelas "$p/VardelN.FDB")
    while read -r t n; do fila[$t,0]=$n; done < <(kv_conta_fila "$p/VardelD.FDB")

    local execucao status rc inicio fim
    for execucao in 1 2; do
        echo "== Run $execucao: $agente --run '\\W' --folder $pasta"
        inicio=$EPOCHREALTIME
        rc=0
        status=$("$agente" --run '\W' --folder "$pasta" 2>"$pasta/execucao-$execucao.log") || rc=$?
        fim=$EPOCHREALTIME
        printf '   %s   (exit %d, %s s; progress in %s)\n' "$status" "$rc" \
            "$(awk -v a="$inicio" -v b="$fim" 'BEGIN { printf "%.1f", b - a }')" \
            "$pasta/execucao-$execucao.log"
        if [ "$rc" -ne 0 ]; then
            echo "   The run did not end well; the end of its progress:" >&2
            tail -n 15 "$pasta/execucao-$execucao.log" >&2
            exit "$rc"
        fi
        while read -r t n; do portal[$t,$execucao]=$n; done < <(kv_conta_tabelas "$p/VardelN.FDB")
        while read -r t n; do fila[$t,$execucao]=$n; done < <(kv_conta_fila "$p/VardelD.FDB")
    done

    echo
    echo "Portal rows per table, by export group (tables the runs touched)"
    printf '  %-5s %-28s %8s %12s %12s\n' group table before "after run 1" "after run 2"
    local antes d1 d2 g listas=0 l0=0 l1=0 l2=0
    while read -r g t; do
        antes=${portal[$t,0]:-0} d1=${portal[$t,1]:-0} d2=${portal[$t,2]:-0}
        [ "$antes$d1$d2" = 000 ] && continue
        if [ "$g" = 0 ]; then
            # The code lists are many small tables: one line for all of them.
            listas=$((listas + 1)) l0=$((l0 + antes)) l1=$((l1 + d1)) l2=$((l2 + d2))
            continue
        fi
        if [ "$listas" -gt 0 ]; then
            printf '  %-5s %-28s %8s %12s %12s\n' 0 "KVX* ($listas code lists)" "$l0" "$l1" "$l2"
            listas=0
        fi
        [ "$g" = - ] && { g=""; t="$t (schema version)"; }
        printf '  %-5s %-28s %8s %12s %12s\n' "$g" "$t" "$antes" "$d1" "$d2"
    done < <(kv_conta_tabelas "$p/VardelN.FDB" | while read -r t _; do
        echo "$(kv_grupo_tabela "$t") $t"
    done | awk '{ print ($1 == "-" ? 9 : $1), $0 }' | LC_ALL=C sort -k1,1n -k3,3 | cut -d' ' -f2-)

    echo
    echo "Change queue rows per group"
    printf '  %-34s %8s %12s %12s\n' group before "after run 1" "after run 2"
    local nome
    for g in 0 1 2 5 7; do
        case $g in
            0) nome="code lists" ;;
            1) nome="payroll reference tables" ;;
            2) nome="companies, organisation chart" ;;
            5) nome="employees" ;;
            7) nome="company movements" ;;
        esac
        printf '  %-34s %8s %12s %12s\n' "$g  $nome" "${fila[$g,0]:-0}" "${fila[$g,1]:-0}" \
            "${fila[$g,2]:-0}"
    done

    echo
    echo "Rows still queued after run 2"
    kv_isql -sql_dialect 1 "$p/VardelD.FDB" <<'SQL' | awk 'NF > 0 { printf "  %s\n", $0 }'
SET HEADING OFF;
SELECT CODGRU, SUBGRU, CODIG1, CODIG2, CODIG3, CODIG4, CODIG5, CODIG6 FROM KVWNET
ORDER BY CODGRU, SUBGRU, CODIG1, CODIG2, CODIG3, CODIG4, CODIG5;
SQL
    cat <<'TEXTO'
  A row whose handling wrote to the portal stays for one more run, which finds the portal in
  step and drops it. What is left waits for the payroll: results of a payroll meant for the
  portal (the advance 02, the provisions 90 of company 0002) are published once the payroll
  suite closes its May header (KVMMST.FEXIND 'F').

To look at the portal:   isql-fb -u SYSDBA demo/programa/VardelN.FDB
To open the window:      build/src/kvnetw8 /W --folder demo/programa   (xvfb-run -a ... without a display)
TEXTO
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
    kv_demo "$@"
fi
