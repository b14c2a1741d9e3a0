# Sourced by scripts/kill-test.sh and scripts/server-stop-test.sh: a generated payroll in program
# folders of their own, the queue left in each, runs until it is empty, and a portal dump that
# two folders can be compared by.

# kv_gera_dados ROOT BASE COMPANIES EMPLOYEES_PER_COMPANY QUEUE_ROWS: bench/gera.sh's payroll in
# the program folder BASE, forced writes on (as in production), the whole queue in KVWNET.
kv_gera_dados() {
    local raiz=$1 base=$2 banco
    bash "$raiz/bench/gera.sh" "$base" "$3" "$4" "$5" >/dev/null
    for banco in VardelD VardelP VardelN; do gfix -write sync -user SYSDBA "$base/$banco.FDB"; done
    echo "INSERT INTO KVWNET SELECT * FROM BENCH_FILA; COMMIT;" |
        isql-fb -q -sql_dialect 1 "$base/VardelD.FDB"
}

# kv_copia BASE FOLDER: a copy of the program folder BASE whose group file names its own
# databases.
kv_copia() {
    cp -r "$1" "$2"
    sed -i "s#$1#$2#g" "$2"/*.ini "$2"/*.txt 2>/dev/null || true
}

# kv_fila FOLDER: the folder's queue rows; empty while a run holds the file.
kv_fila() {
    echo "SELECT COUNT(*) FROM KVWNET;" | isql-fb -q "$1/VardelD.FDB" 2>/dev/null |
        awk 'NF==1 && $1 ~ /^[0-9]+$/ {print $1}'
}

# kv_termina AGENT FOLDER [TRACE]: `--run` until the folder's queue is empty (a row whose
# handling wrote stays for one more run); fails after 6 runs. TRACE receives the portal
# statements.
kv_termina() {
    local i
    for i in 1 2 3 4 5 6; do
        KVNETW8_RASTRO_SQL=${3:-} "$1" --run /W --folder "$2" >/dev/null 2>&1 || true
        [ "$(kv_fila "$2")" = 0 ] && return 0
    done
    echo "queue of $2 not empty after 6 runs: $(kv_fila "$2") rows" >&2
    return 1
}

# kv_despeja CONNECT: every portal table of the database the CONNECT statement names, rows
# sorted, one line per row. The statement goes on isql's input, never on its command line.
kv_despeja() {
    local tabelas t
    tabelas=$(printf '%s\nSELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG=0 ORDER BY 1;\n' "$1" |
        isql-fb -q | awk 'NF==1 && $1 ~ /^KV/')
    [ -n "$tabelas" ] || return 1
    for t in $tabelas; do
        echo "== $t"
        printf '%s\nSET LIST ON; SELECT * FROM %s;\n' "$1" "$t" | isql-fb -q |
            awk 'BEGIN{RS=""; FS="\n"} {gsub(/[ ]+/," "); n=split($0,a,"\n"); s=""; for(i=1;i<=n;i++) s=s a[i] "|"; print s}' | sort
    done
}
