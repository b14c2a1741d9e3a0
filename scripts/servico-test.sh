#!/usr/bin/env bash
# The service unit packaging/kvnetw8.service must be one that systemd accepts as it stands:
# `systemd-analyze verify` on it, in a scratch root that holds the agent at the unit's
# ExecStart path and the system's own units, and any complaint at all (a warning included)
# fails. A unit with a fault must be refused, so the check is known to be able to fail.
# Then its sandbox: `systemd-analyze security --offline` must rate its exposure at most
# LIMITE_EXPOSICAO (0-10, lower is tighter), and the same unit without its sandbox must not
# pass.
# Installs the systemd package when systemd-analyze is missing; it needs no running systemd.
#
#   scripts/servico-test.sh AGENT
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/.." && pwd)
AGENTE=$(realpath "${1:?usage: $0 AGENT}")
UNIDADE="$RAIZ/packaging/kvnetw8.service"
LIMITE_EXPOSICAO=2.5

if ! command -v systemd-analyze >/dev/null; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends systemd >/dev/null
fi

RAIZ_TESTE=$(mktemp -d /tmp/kvservico.XXXXXX)
trap 'rm -rf "$RAIZ_TESTE"' EXIT
# The system's units (targets the unit names and their dependencies).
mkdir -p "$RAIZ_TESTE/usr/lib/systemd" "$RAIZ_TESTE/etc/systemd/system"
cp -a /usr/lib/systemd/system "$RAIZ_TESTE/usr/lib/systemd/"
# The agent where ExecStart expects it.
execstart=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$UNIDADE")
install -D -m 0755 "$AGENTE" "$RAIZ_TESTE$execstart"

# verify UNIT_FILE: what systemd-analyze says of it (nothing when it is sound).
verifica() {
    local nome
    nome=$(basename "$1")
    cp "$1" "$RAIZ_TESTE/etc/systemd/system/$nome"
    systemd-analyze --root="$RAIZ_TESTE" verify "$RAIZ_TESTE/etc/systemd/system/$nome" 2>&1 || echo "(exit $?)"
    rm -f "$RAIZ_TESTE/etc/systemd/system/$nome"
}

saida=$(verifica "$UNIDADE")
if [ -n "$saida" ]; then
    echo "FAILED: systemd-analyze verify does not accept packaging/kvnetw8.service:" >&2
    echo "$saida" >&2
    exit 1
fi

# The control: the same unit with a misspelt key and with an ExecStart that is not there.
falhas=0
for defeito in 's/^KillSignal=/KilSignal=/' 's|^ExecStart=[^ ]*|ExecStart=/opt/kvnetw8/nao-existe|'; do
    sed "$defeito" "$UNIDADE" >"$RAIZ_TESTE/kvnetw8-defeito.service"
    [ -n "$(verifica "$RAIZ_TESTE/kvnetw8-defeito.service")" ] || {
        echo "FAILED: systemd-analyze verify accepted a unit with a fault ($defeito)" >&2
        falhas=$((falhas + 1))
    }
done
((falhas == 0)) || exit 1
echo "service unit: systemd-analyze verify accepts packaging/kvnetw8.service, and refuses it with a misspelt key or a missing program"

# exposicao UNIT_FILE: true when its exposure is at most LIMITE_EXPOSICAO; prints the rating.
exposicao() {
    local nome limite
    nome=$(basename "$1")
    limite=$(awk -v l="$LIMITE_EXPOSICAO" 'BEGIN { printf "%d", l * 10 }')
    cp "$1" "$RAIZ_TESTE/etc/systemd/system/$nome"
    local rc=0
    systemd-analyze security --offline=true --threshold="$limite" --root="$RAIZ_TESTE" \
        "$RAIZ_TESTE/etc/systemd/system/$nome" 2>&1 | grep -a 'Overall exposure' || true
    systemd-analyze security --offline=true --threshold="$limite" --root="$RAIZ_TESTE" \
        "$RAIZ_TESTE/etc/systemd/system/$nome" >/dev/null 2>&1 || rc=$?
    rm -f "$RAIZ_TESTE/etc/systemd/system/$nome"
    return $rc
}

if ! nota=$(exposicao "$UNIDADE"); then
    echo "FAILED: packaging/kvnetw8.service is rated above $LIMITE_EXPOSICAO by systemd-analyze security:" >&2
    echo "$nota" >&2
    exit 1
fi
# The control: without its sandbox the unit must not pass.
grep -Ev '^(Protect|Private|Restrict|SystemCall|Capability|UMask|LockPersonality|MemoryDeny|RemoveIPC)' \
    "$UNIDADE" >"$RAIZ_TESTE/kvnetw8-aberta.service"
if exposicao "$RAIZ_TESTE/kvnetw8-aberta.service" >/dev/null; then
    echo "FAILED: systemd-analyze security passed the unit without its sandbox" >&2
    exit 1
fi
echo "service unit: ${nota#*: } (at most $LIMITE_EXPOSICAO); without its sandbox it does not pass"
