#!/usr/bin/env bash
# Secrets sweep: no password the tests or the demo use may turn up in their output, in a log or
# in a file left behind, except in the files that hold passwords by design (KvNETw8-segredos.ini,
# which must then be owner-only). A hit is reported by file and line number, never with its text.
#
#   scripts/segredos-test.sh suite BUILD_DIR TEST_TMPDIR OUTPUT_FILE...
#       after the test suite: the passwords of the tests (and KV_TEST_SERVER_PASSWORD, the test
#       server's) in BUILD_DIR/Testing, in TEST_TMPDIR (the tests' temporary folder), in
#       KV_TEST_SERVER_DIR and in the captured output files
#   scripts/segredos-test.sh demo AGENT
#       the demo's program folder (the run journal included) and its runs with the password
#       variables set to known values, and the output of --history
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/.." && pwd)

# Passwords the tests give the agent or its connection files (tests/support/banco_teste.h,
# tests/db/*): each must stay inside the files and databases the tests make.
SENHAS_TESTES=(Segredo-Teste-913 Remota7 Local9999 senha-do-portal Senha-Errada-777 Segredo123 nao-e-esta)

achados=0
# varre PATTERN_FILE PATH...: every regular file under the paths, binary ones too.
varre() {
    local padroes=$1 arquivo linhas modo
    shift
    while IFS= read -r -d '' arquivo; do
        grep -qaF -f "$padroes" -- "$arquivo" 2>/dev/null || continue
        if [ "$(basename "$arquivo")" = KvNETw8-segredos.ini ]; then
            modo=$(stat -c %a "$arquivo")
            if [ "$modo" != 600 ]; then
                echo "secret file with mode $modo (not 600): $arquivo"
                achados=$((achados + 1))
            fi
            continue
        fi
        linhas=$(grep -naF -f "$padroes" -- "$arquivo" | cut -d: -f1 | head -5 | paste -sd, -)
        echo "password found in $arquivo, line(s) $linhas"
        achados=$((achados + 1))
    done < <(find "$@" -type f -print0 2>/dev/null)
}

padroes=$(mktemp)
LIMPA=("$padroes")
trap 'rm -rf "${LIMPA[@]}"' EXIT

suite() {
    local build=$1 tmp=$2
    shift 2
    printf '%s\n' "${SENHAS_TESTES[@]}" >"$padroes"
    [ -n "${KV_TEST_SERVER_PASSWORD:-}" ] && printf '%s\n' "$KV_TEST_SERVER_PASSWORD" >>"$padroes"
    local onde=("$build/Testing" "$tmp" "$@")
    [ -n "${KV_TEST_SERVER_DIR:-}" ] && onde+=("$KV_TEST_SERVER_DIR")
    varre "$padroes" "${onde[@]}"
    if ((achados)); then
        echo "FAILED: $achados file(s) of the test run hold a password" >&2
        return 1
    fi
    echo "secrets sweep of the tests: no password in $(find "${onde[@]}" -type f 2>/dev/null | wc -l) files (logs, output, files left behind)"
}

demo() {
    local agente pasta
    agente=$(realpath "$1")
    pasta=$(mktemp -d /tmp/kvsegredos.XXXXXX)
    LIMPA+=("$pasta")
    # Known values, made afresh: none of them may come back out.
    local s
    for s in KVNETW8_SENHA KVNETW8_SENHA_NET_LOCAL KVNETW8_SENHA_NET_REMOTA; do
        export "$s=Demo-$s-$(head -c 6 /dev/urandom | od -An -tx1 | tr -d ' \n')"
        printf '%s\n' "${!s}" >>"$padroes"
    done
    export KVNETW8_USUARIO=SYSDBA
    # The demo works in ./demo/programa with the sample files of ./schema and ./samples: here a
    # folder of its own, so that it never touches the demo folder of the working tree.
    ln -s "$RAIZ/schema" "$pasta/schema"
    ln -s "$RAIZ/samples" "$pasta/samples"
    (
        cd "$pasta"
        # shellcheck source=demo.sh
        source "$RAIZ/scripts/demo.sh"
        kv_prepara_ambiente
        kv_demo_execucoes "$agente"
    ) >"$pasta/saida.txt" 2>"$pasta/erros.txt" || {
        echo "FAILED: the demo runs failed" >&2
        tail -5 "$pasta/erros.txt" >&2
        return 1
    }
    grep -q 'Atualização OK' "$pasta/saida.txt" || {
        echo "FAILED: the demo runs did not end \"Atualização OK\"" >&2
        return 1
    }
    # A secrets file written by hand with a wide mode: the agent reports the mode once, and says
    # nothing of what the file holds.
    printf 'SenhaNetLocal=%s\r\n' "$KVNETW8_SENHA_NET_LOCAL" >"$pasta/demo/programa/KvNETw8-segredos.ini"
    chmod 644 "$pasta/demo/programa/KvNETw8-segredos.ini"
    local rc=0
    "$agente" --run '\W' --folder "$pasta/demo/programa" >"$pasta/saida3.txt" 2>"$pasta/erros3.txt" || rc=$?
    if ! grep -q 'KvNETw8-segredos.ini' "$pasta/erros3.txt"; then
        echo "FAILED: a secrets file readable by others was not reported (exit $rc)" >&2
        return 1
    fi
    chmod 600 "$pasta/demo/programa/KvNETw8-segredos.ini"
    # The run journal and --history: a run in remote mode whose portal server cannot be reached
    # (its password in use) leaves the reason in the journal, beside the demo's runs.
    KVNETW8_SERVIDOR_NET=127.0.0.1/1: "$agente" --run '\I' --folder "$pasta/demo/programa" \
        >"$pasta/saida4.txt" 2>"$pasta/erros4.txt" || true
    "$agente" --history 100 --folder "$pasta/demo/programa" >"$pasta/historico.txt" 2>&1
    if ! grep -q 'Banco indisponível.*VardelN' "$pasta/historico.txt"; then
        echo "FAILED: the journal does not hold the run whose portal could not be reached" >&2
        return 1
    fi
    varre "$padroes" "$pasta/saida.txt" "$pasta/erros.txt" "$pasta/saida3.txt" "$pasta/erros3.txt" \
        "$pasta/saida4.txt" "$pasta/erros4.txt" "$pasta/historico.txt" "$pasta/demo/programa"
    if ((achados)); then
        echo "FAILED: $achados file(s) of the demo hold a password" >&2
        return 1
    fi
    echo "secrets sweep of the demo: no password in its output nor in $(find "$pasta/demo/programa" -type f | wc -l) files of its program folder (the run journal of $(wc -l <"$pasta/historico.txt") runs and --history included); a secrets file readable by others is reported"
}

case ${1:-} in
    suite) shift; (($# >= 2)) || { echo "usage: $0 suite BUILD_DIR TEST_TMPDIR [OUTPUT_FILE...]" >&2; exit 3; }; suite "$@" ;;
    demo) shift; (($# == 1)) || { echo "usage: $0 demo AGENT" >&2; exit 3; }; demo "$@" ;;
    *) echo "usage: $0 suite BUILD_DIR TEST_TMPDIR [OUTPUT_FILE...] | demo AGENT" >&2; exit 3 ;;
esac
