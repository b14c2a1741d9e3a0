#!/usr/bin/env bash
# Secrets sweep: no password the tests or the demo use may turn up in their output, in a log or
# in a file left behind, in any letter case, except in the files that hold passwords by design.
# A hit is reported by file and line number, never with its text.
#
#   scripts/segredos-test.sh suite BUILD_DIR TEST_TMPDIR OUTPUT_FILE...
#       after the test suite: the passwords of the tests (and KV_TEST_SERVER_PASSWORD, the test
#       server's) in BUILD_DIR/Testing, in TEST_TMPDIR (the tests' temporary folder: with
#       KV_TEST_KEEP_FOLDERS=1 every test's folder, the agent's output there included), in
#       KV_TEST_SERVER_DIR and in the captured output files. The connection parameter files,
#       secrets files and script files the tests give the agent hold passwords by design and are
#       left out (the agent writes none of them; it only renames a script that has run).
#   scripts/segredos-test.sh demo AGENT
#       the demo's program folder (the run journal included) and two runs with the password
#       variables set to known values, a run whose secrets file is readable by others, runs of the
#       remote modes against a server that cannot be reached, and the output of --history
#   scripts/segredos-test.sh pasta PATH... <PASSWORDS
#       the passwords read from standard input, one a line, in every file under the paths;
#       KvNETw8-segredos.ini may hold them but must be mode 600
#
# Inside a database file Firebird compresses runs of three or more equal bytes, so a password
# with such a run could be there unseen: every password swept must have no character twice in
# a row (scripts/firebird-server.sh makes the test server's and the demo's that way).
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=firebird-server.sh
source "$RAIZ/scripts/firebird-server.sh"

# Passwords the tests give the agent or its connection files (tests/support/banco_teste.h,
# tests/db/*): each must stay inside the files and databases the tests make.
SENHAS_TESTES=(Segredo-Teste-913 Remota7 Local5821 senha-do-portal Senha-Trocada-713 Segredo123 nao-e-esta)

achados=0
# varre PATTERN_FILE PATH...: every regular file under the paths, binary ones too. With
# SEM_CONFIGURACAO=1 the connection parameter, secrets and script files are left out.
varre() {
    local padroes=$1 arquivo linhas modo nome
    shift
    while IFS= read -r -d '' arquivo; do
        grep -qaiF -f "$padroes" -- "$arquivo" 2>/dev/null || continue
        nome=$(basename "$arquivo")
        if [ "${SEM_CONFIGURACAO:-}" = 1 ]; then
            # The script file is the operator's: an ALTER USER in it holds its password, and the
            # agent only renames it (VardelN.OLD, owner-only) once it has run.
            case $nome in VardelD.INI | VardelP.INI | VardelN.INI | KvNETw8-segredos.ini | VardelN.SQL | VardelN.OLD) continue ;; esac
        fi
        if [ "$nome" = KvNETw8-segredos.ini ]; then
            modo=$(stat -c %a "$arquivo")
            if [ "$modo" != 600 ]; then
                echo "secret file with mode $modo (not 600): $arquivo"
                achados=$((achados + 1))
            fi
            continue
        fi
        linhas=$(grep -naiF -f "$padroes" -- "$arquivo" | cut -d: -f1 | head -5 | paste -sd, -)
        echo "password found in $arquivo, line(s) $linhas"
        achados=$((achados + 1))
    done < <(find "$@" -type f -print0 2>/dev/null)
}

# confere_padroes PATTERN_FILE: every password is there to be found.
confere_padroes() {
    local senha n=0
    while IFS= read -r senha; do
        n=$((n + 1))
        if [ -z "$senha" ] || printf '%s\n' "$senha" | grep -Eq '(.)\1'; then
            echo "FAILED: password $n of the sweep is empty or has a character twice in a row: a database could hide it" >&2
            return 1
        fi
    done <"$1"
}

padroes=$(mktemp)
LIMPA=("$padroes")
trap 'rm -rf "${LIMPA[@]}"' EXIT

suite() {
    local build=$1 tmp=$2
    shift 2
    printf '%s\n' "${SENHAS_TESTES[@]}" >"$padroes"
    if [ -n "${KV_TEST_SERVER_PASSWORD:-}" ]; then
        printf '%s\n' "$KV_TEST_SERVER_PASSWORD" >>"$padroes"
        [ -n "${KV_TEST_SERVER_NOCRYPT_PASSWORD:-}" ] &&
            printf '%s\n' "$KV_TEST_SERVER_NOCRYPT_PASSWORD" >>"$padroes"
    elif kv_em_ci; then
        echo "FAILED: no test server password to look for (KV_TEST_SERVER_PASSWORD): the remote path was not tested" >&2
        return 1
    else
        echo "warning: no test server: its password is not swept" >&2
    fi
    confere_padroes "$padroes"
    local onde=("$build/Testing" "$tmp" "$@")
    [ -n "${KV_TEST_SERVER_DIR:-}" ] && onde+=("$KV_TEST_SERVER_DIR")
    [ -n "${KV_TEST_SERVER_NOCRYPT_DIR:-}" ] && onde+=("$KV_TEST_SERVER_NOCRYPT_DIR")
    SEM_CONFIGURACAO=1 varre "$padroes" "${onde[@]}"
    if ((achados)); then
        echo "FAILED: $achados file(s) of the test run hold a password" >&2
        return 1
    fi
    echo "secrets sweep of the tests: no password in $(find "${onde[@]}" -type f 2>/dev/null | wc -l) files" \
        "(logs, output, the tests' folders: $(find "$tmp" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | wc -l))"
}

demo() {
    local agente pasta
    agente=$(realpath "$1")
    pasta=$(mktemp -d /tmp/kvsegredos.XXXXXX)
    LIMPA+=("$pasta")
    # Known values, made afresh: none of them may come back out.
    local s
    for s in KVNETW8_SENHA KVNETW8_SENHA_NET_LOCAL KVNETW8_SENHA_NET_REMOTA; do
        export "$s=$(kv_senha_gerada)"
        printf '%s\n' "${!s}" >>"$padroes"
    done
    confere_padroes "$padroes"
    export KVNETW8_USUARIO=SYSDBA
    # The demo works in ./demo/programa with the sample files of ./schema and ./samples: here a
    # folder of its own, so that it never touches the demo folder of the working tree. It runs
    # as a process of its own, so that its first failing command ends it (a subshell tested
    # with || would go on past failures).
    ln -s "$RAIZ/schema" "$pasta/schema"
    ln -s "$RAIZ/samples" "$pasta/samples"
    if ! bash -c 'set -euo pipefail; cd "$1"; source "$2/scripts/demo.sh"; kv_prepara_ambiente; kv_demo_execucoes "$3"' \
        demo "$pasta" "$RAIZ" "$agente" >"$pasta/saida.txt" 2>"$pasta/erros.txt"; then
        echo "FAILED: the demo runs failed" >&2
        tail -5 "$pasta/erros.txt" >&2
        return 1
    fi
    grep -q 'Atualização OK' "$pasta/saida.txt" || {
        echo "FAILED: the demo runs did not end \"Atualização OK\"" >&2
        return 1
    }
    local programa=$pasta/demo/programa
    # A secrets file written by hand with a wide mode: the agent reports the mode once, and says
    # nothing of what the file holds.
    printf 'SenhaNetLocal=%s\r\n' "$KVNETW8_SENHA_NET_LOCAL" >"$programa/KvNETw8-segredos.ini"
    chmod 644 "$programa/KvNETw8-segredos.ini"
    local rc=0
    "$agente" --run '\W' --folder "$programa" >"$pasta/saida3.txt" 2>"$pasta/erros3.txt" || rc=$?
    if ! grep -q 'KvNETw8-segredos.ini' "$pasta/erros3.txt"; then
        echo "FAILED: a secrets file readable by others was not reported (exit $rc)" >&2
        return 1
    fi
    chmod 600 "$programa/KvNETw8-segredos.ini"

    # The remote modes, the product's default among them, with the remote password, against a
    # server on this machine that does not answer: each run fails and says why.
    local porta modo
    for porta in $(seq 3199 -1 3150); do _kv_fb_port_in_use "$porta" || break; done
    export KVNETW8_SERVIDOR_NET="127.0.0.1/$porta:/dados/web/"
    for modo in '\I' ''; do
        rc=0
        "$agente" --run ${modo:+"$modo"} --folder "$programa" >>"$pasta/saida-remota.txt" 2>>"$pasta/erros-remota.txt" || rc=$?
        if [ "$rc" != 1 ] || ! grep -q '^Não foi possível abrir o banco (VardelN)' "$pasta/erros-remota.txt"; then
            echo "FAILED: a run in mode '${modo:-(none)}' against a server that does not answer did not fail with its reason (exit $rc)" >&2
            return 1
        fi
    done
    unset KVNETW8_SERVIDOR_NET

    # The run journal and --history hold those runs and their reasons.
    "$agente" --history 100 --folder "$programa" >"$pasta/saida-historico.txt" 2>&1
    if ! grep -q 'Banco indisponível.*VardelN' "$pasta/saida-historico.txt"; then
        echo "FAILED: the journal does not hold the run whose portal could not be reached" >&2
        return 1
    fi

    varre "$padroes" "$pasta"/saida*.txt "$pasta"/erros*.txt "$programa"
    if ((achados)); then
        echo "FAILED: $achados file(s) of the demo hold a password" >&2
        return 1
    fi
    echo "secrets sweep of the demo: no password in its output nor in $(find "$programa" -type f | wc -l) files of its program folder" \
        "(the run journal of $(wc -l <"$pasta/saida-historico.txt") runs and --history included) after local and remote runs;" \
        "a secrets file readable by others is reported"
}

pasta() {
    cat >"$padroes"
    confere_padroes "$padroes"
    varre "$padroes" "$@"
    if ((achados)); then
        echo "FAILED: $achados file(s) hold a password" >&2
        return 1
    fi
    echo "secrets sweep: no password in $(find "$@" -type f 2>/dev/null | wc -l) files"
}

case ${1:-} in
    suite) shift; (($# >= 2)) || { echo "usage: $0 suite BUILD_DIR TEST_TMPDIR [OUTPUT_FILE...]" >&2; exit 3; }; suite "$@" ;;
    demo) shift; (($# == 1)) || { echo "usage: $0 demo AGENT" >&2; exit 3; }; demo "$@" ;;
    pasta) shift; (($# >= 1)) || { echo "usage: $0 pasta PATH... <PASSWORDS" >&2; exit 3; }; pasta "$@" ;;
    *) echo "usage: $0 suite BUILD_DIR TEST_TMPDIR [OUTPUT_FILE...] | demo AGENT | pasta PATH... <PASSWORDS" >&2; exit 3 ;;
esac
