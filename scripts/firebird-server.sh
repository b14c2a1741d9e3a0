# Sourced by scripts/test.sh: a throw-away Firebird server on 127.0.0.1 for the database tests.
#
# kv_server_start runs a private server instance as the firebird user, with its own configuration
# folder and its own security database in a fresh folder under /tmp, and exports:
#   KV_TEST_SERVER           "127.0.0.1/PORT", the host/port part of "127.0.0.1/PORT:/path/x.fdb"
#   KV_TEST_SERVER_PASSWORD  the SYSDBA password, generated for this server only (never printed)
#   KV_TEST_SERVER_DIR       a folder the server can read and write: put the database files there
# The machine's own security database is never touched, and a server the machine already runs
# (on 3050 or elsewhere) is left alone: ours takes the first free port from 3050 on (from
# KV_TEST_SERVER_FIRST_PORT on, when set: a test that stops and restarts its server keeps
# clear of the ports other test runs take meanwhile).
# When no server can be started it prints a warning with the reason and leaves KV_TEST_SERVER
# empty, so the tests that need a server skip; in continuous integration (CI set, and not to
# "false" or "0") it prints the reason as an error and returns 1 instead: there the remote path,
# the product's default mode, must be tested. If the three variables are already set by the
# caller (a server with given credentials), that server is used and nothing is started.
# kv_server_stop stops our server by its pid, waits for it and removes its folder.
# kv_server_nocrypt_start starts a second private server the same way, whose firebird.conf says
# "WireCrypt = Disabled" (a server that cannot encrypt the wire), and exports
# KV_TEST_SERVER_NOCRYPT, KV_TEST_SERVER_NOCRYPT_PASSWORD and KV_TEST_SERVER_NOCRYPT_DIR for it;
# kv_server_stop stops it too. It fails, warns, errs or uses the given server as kv_server_start
# does.
# The functions may be called any number of times; kv_server_stop always returns 0.
#
# Also: kv_em_ci (true in continuous integration), kv_senha_gerada (a fresh password without
# a character twice in a row: inside a database file Firebird compresses runs of three or more
# equal bytes, and such a password could no longer be found there by a sweep) and
# kv_testes_pulados OUTPUT (a summary line for the tests that ctest reports as skipped).

_KV_FB_SERVER_BIN=/usr/sbin/firebird
_KV_FB_HOME_PREFIX=/tmp/kv-fbserver.

kv_em_ci() {
  case ${CI:-} in '' | 0 | false | FALSE | False) return 1 ;; esac
  return 0
}

kv_senha_gerada() {
  local s=""
  while [ "${#s}" -lt 24 ]; do
    s+=$(head -c 256 /dev/urandom | LC_ALL=C tr -dc 'A-Za-z0-9')
    s=$(printf '%s' "$s" | LC_ALL=C tr -s 'A-Za-z0-9')
  done
  printf '%s' "${s:0:24}"
}

# kv_testes_pulados OUTPUT: when ctest's OUTPUT lists skipped tests, one line on stderr that
# counts them (and says why, when no test server could be started).
kv_testes_pulados() {
  local n
  n=$(grep -c '(Skipped)$' "$1" 2>/dev/null || true)
  [ "${n:-0}" -gt 0 ] || return 0
  if [ -z "${KV_TEST_SERVER:-}" ]; then
    echo "warning: $n test(s) SKIPPED: no Firebird test server (${_KV_FB_WHY:-unknown reason}); the remote path was not tested" >&2
  else
    echo "warning: $n test(s) SKIPPED" >&2
  fi
}

# True while the process exists and is not a zombie (our server is a child of this shell, so a
# stopped server stays visible to kill -0 until it is reaped).
_kv_fb_alive() {
  local st
  st=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  st=${st##*) }
  [ "${st%% *}" != Z ]
}

_kv_fb_port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Ends one server this script started and removes its folder. The pid is trusted only when the
# process runs with that folder's configuration, so a reused pid is never touched.
_kv_fb_end() {
  local home=$1 pid=${2:-} env i
  env=""
  if [ -n "$pid" ]; then
    env=$(tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" || true)
  fi
  if [ -n "$pid" ] && _kv_fb_alive "$pid" && [[ $'\n'$env$'\n' == *$'\n'"FIREBIRD=$home/conf"$'\n'* ]]; then
    kill -TERM "$pid" 2>/dev/null || true
    for i in $(seq 100); do
      _kv_fb_alive "$pid" || break
      sleep 0.1
    done
    if _kv_fb_alive "$pid"; then
      kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
  fi
  if [ -n "$home" ] && [ -d "$home" ]; then
    rm -rf -- "$home" || true
  fi
}

# The last lines of a setup log, for a warning; the password is masked in case a message quotes it.
_kv_fb_log_tail() {
  local text
  text=$(tail -n 3 "$1" 2>/dev/null | tr -s '\n' ' ' || true)
  [ -n "${2:-}" ] && text=${text//"$2"/***}
  printf '%s' "$text"
}

# Folders left by a test run that was killed before its exit trap ran: the shell named in the
# folder's name (kv-fbserver.<pid>.XXXXXX) is gone.
_kv_fb_sweep() {
  local home owner
  for home in "$_KV_FB_HOME_PREFIX"*.*; do
    [ -d "$home" ] || continue
    owner=${home#"$_KV_FB_HOME_PREFIX"}
    owner=${owner%%.*}
    case $owner in '' | *[!0-9]*) continue ;; esac
    if [ "$owner" = "$$" ] || kill -0 "$owner" 2>/dev/null; then
      continue
    fi
    _kv_fb_end "$home" "$(cat "$home/pid" 2>/dev/null || true)"
  done
}

# Starts the server; on failure sets _KV_FB_WHY and returns 1. Runs with errexit off (it is
# called as a condition), so every step checks its own result.
_kv_fb_try_start() {
  local root home pw port pid i tries=0 primeira=${KV_TEST_SERVER_FIRST_PORT:-3050}
  _KV_FB_WHY=""
  if [ "$(id -u)" != 0 ]; then
    _KV_FB_WHY="it needs root"
    return 1
  fi
  if [ ! -x "$_KV_FB_SERVER_BIN" ] || ! command -v isql-fb >/dev/null || ! command -v setpriv >/dev/null ||
    ! id firebird >/dev/null 2>&1; then
    _KV_FB_WHY="the Firebird server package is not installed"
    return 1
  fi
  root=""
  for i in /usr/lib/*/firebird/3.0 /usr/lib/firebird/3.0; do
    if [ -f "$i/plugins.conf" ] && [ -f "$i/firebird.msg" ] && [ -f "$i/intl/libfbintl.so" ]; then
      root=$i
      break
    fi
  done
  if [ -z "$root" ]; then
    _KV_FB_WHY="the Firebird 3.0 library folder was not found"
    return 1
  fi
  install -d -o firebird -g firebird -m 0770 /run/firebird3.0 /tmp/firebird || {
    _KV_FB_WHY="cannot prepare /run/firebird3.0 and /tmp/firebird"
    return 1
  }

  _kv_fb_sweep
  for _ in 1 2 3; do # another run may take the port we picked: try the next one
    port=""
    for i in $(seq "$primeira" "$((primeira + 49))"); do
      [ "$i" -lt "$((primeira + tries))" ] && continue
      if ! _kv_fb_port_in_use "$i"; then
        port=$i
        break
      fi
    done
    if [ -z "$port" ]; then
      _KV_FB_WHY="no free port between $primeira and $((primeira + 49))"
      return 1
    fi
    tries=$((port - primeira + 1))

    home=$(mktemp -d "${_KV_FB_HOME_PREFIX}$$.XXXXXX") || {
      _KV_FB_WHY="cannot create a folder in /tmp"
      return 1
    }
    _KV_FB_HOME=$home
    # A lock folder of its own: a test that freezes this server (SIGSTOP) must not hold up the
    # embedded databases of every other test, which share /tmp/firebird. Nothing opens the
    # server's files embedded while it runs.
    mkdir -p "$home/conf" "$home/db" "$home/lock"
    # The server reads its configuration, messages and character sets from $FIREBIRD; plugins and
    # everything else come from the installed paths.
    cat >"$home/conf/firebird.conf" <<EOF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $home/security3.fdb
UdfAccess = None
${_KV_FB_EXTRA_CONF:-}
EOF
    cat >"$home/conf/databases.conf" <<EOF
security.db = $home/security3.fdb
{
	RemoteAccess = false
}
EOF
    # The character sets module must be a real file there: through a symbolic link the server
    # loads it but reports every character set of it (WIN1252 too) as not installed.
    mkdir -p "$home/conf/intl"
    if ! cp "$root/intl/libfbintl.so" "$home/conf/intl/" ||
      ! ln -s "$root/plugins.conf" "$home/conf/plugins.conf" ||
      ! ln -s "$root/firebird.msg" "$home/conf/firebird.msg"; then
      _KV_FB_WHY="cannot prepare its configuration folder"
      return 1
    fi

    # A fresh security database holding only SYSDBA with a generated password, made while no
    # server uses it. The statements go through a pipe from builtins: the password never appears
    # in a command line or a file.
    pw=$(kv_senha_gerada)
    if ! printf "CREATE DATABASE '%s' USER 'SYSDBA';\nCREATE OR ALTER USER SYSDBA PASSWORD '%s' USING PLUGIN Srp;\nCOMMIT;\n" \
      "$home/security3.fdb" "$pw" | FIREBIRD="$home/conf" isql-fb -q -bail >"$home/setup.log" 2>&1; then
      _KV_FB_WHY="cannot create its security database: $(_kv_fb_log_tail "$home/setup.log" "$pw")"
      return 1
    fi
    chown -R firebird:firebird "$home"
    chmod 0770 "$home"
    chmod 2770 "$home/db" # files created here by root stay reachable by the server's group

    (cd / && FIREBIRD="$home/conf" FIREBIRD_LOCK="$home/lock" exec setpriv --reuid=firebird --regid=firebird --init-groups -- \
      "$_KV_FB_SERVER_BIN") </dev/null >"$home/server.log" 2>&1 &
    pid=$!
    echo "$pid" >"$home/pid"

    for i in $(seq 100); do
      _kv_fb_alive "$pid" || break
      _kv_fb_port_in_use "$port" && break
      sleep 0.1
    done
    # The port may answer for another process that took it meanwhile: only a database created
    # with our password proves the server is ours (and that it has the tests' character set).
    if ! _kv_fb_alive "$pid"; then
      _KV_FB_WHY="the server stopped at once (its log is in /var/log/firebird)"
    elif printf "CREATE DATABASE '127.0.0.1/%s:%s' USER 'SYSDBA' PASSWORD '%s' DEFAULT CHARACTER SET WIN1252;\nCREATE TABLE T (A VARCHAR(1));\nDROP DATABASE;\n" \
      "$port" "$home/db/probe.fdb" "$pw" | isql-fb -q -bail >>"$home/setup.log" 2>&1; then
      export KV_TEST_SERVER="127.0.0.1/$port"
      export KV_TEST_SERVER_PASSWORD="$pw"
      export KV_TEST_SERVER_DIR="$home/db"
      _KV_FB_PID=$pid
      return 0
    else
      _KV_FB_WHY="the server on port $port refused a test database: $(_kv_fb_log_tail "$home/setup.log" "$pw")"
    fi
    _kv_fb_end "$home" "$pid"
    _KV_FB_HOME=""
  done
  return 1
}

kv_server_start() {
  if [ -n "${_KV_FB_PID:-}" ] && [ -n "${KV_TEST_SERVER:-}" ] && _kv_fb_alive "$_KV_FB_PID"; then
    return 0
  fi
  if [ -z "${_KV_FB_PID:-}" ] && [ -n "${KV_TEST_SERVER:-}" ] && [ -n "${KV_TEST_SERVER_PASSWORD:-}" ] &&
    [ -n "${KV_TEST_SERVER_DIR:-}" ]; then
    echo "Firebird test server: using the given server $KV_TEST_SERVER"
    return 0
  fi
  kv_server_stop
  if _kv_fb_try_start; then
    echo "Firebird test server on $KV_TEST_SERVER (pid $_KV_FB_PID)"
  else
    if [ -n "${_KV_FB_HOME:-}" ]; then
      _kv_fb_end "$_KV_FB_HOME" "$(cat "$_KV_FB_HOME/pid" 2>/dev/null || true)"
    fi
    _KV_FB_HOME=""
    export KV_TEST_SERVER="" KV_TEST_SERVER_PASSWORD="" KV_TEST_SERVER_DIR=""
    if kv_em_ci; then
      echo "error: no Firebird test server: ${_KV_FB_WHY:-unknown reason}; in CI the tests of the remote path must run" >&2
      return 1
    fi
    echo "warning: no Firebird test server: ${_KV_FB_WHY:-unknown reason}; the tests that need one will skip" >&2
  fi
  return 0
}

kv_server_nocrypt_start() {
  if [ -n "${_KV_FB_NC_PID:-}" ] && [ -n "${KV_TEST_SERVER_NOCRYPT:-}" ] && _kv_fb_alive "$_KV_FB_NC_PID"; then
    return 0
  fi
  if [ -z "${_KV_FB_NC_PID:-}" ] && [ -n "${KV_TEST_SERVER_NOCRYPT:-}" ] &&
    [ -n "${KV_TEST_SERVER_NOCRYPT_PASSWORD:-}" ] && [ -n "${KV_TEST_SERVER_NOCRYPT_DIR:-}" ]; then
    echo "Firebird test server without wire encryption: using the given server $KV_TEST_SERVER_NOCRYPT"
    return 0
  fi
  # _kv_fb_try_start works on the variables of the first server: they are kept aside meanwhile.
  local home=${_KV_FB_HOME:-} pid=${_KV_FB_PID:-} srv=${KV_TEST_SERVER:-} pw=${KV_TEST_SERVER_PASSWORD:-}
  local dir=${KV_TEST_SERVER_DIR:-} ok=0
  _KV_FB_HOME="" _KV_FB_PID=""
  if _KV_FB_EXTRA_CONF="WireCrypt = Disabled" _kv_fb_try_start; then
    ok=1
    export KV_TEST_SERVER_NOCRYPT=$KV_TEST_SERVER KV_TEST_SERVER_NOCRYPT_PASSWORD=$KV_TEST_SERVER_PASSWORD
    export KV_TEST_SERVER_NOCRYPT_DIR=$KV_TEST_SERVER_DIR
    _KV_FB_NC_HOME=$_KV_FB_HOME _KV_FB_NC_PID=$_KV_FB_PID
    echo "Firebird test server without wire encryption on $KV_TEST_SERVER_NOCRYPT (pid $_KV_FB_NC_PID)"
  elif [ -n "${_KV_FB_HOME:-}" ]; then
    _kv_fb_end "$_KV_FB_HOME" "$(cat "$_KV_FB_HOME/pid" 2>/dev/null || true)"
  fi
  _KV_FB_HOME=$home _KV_FB_PID=$pid
  export KV_TEST_SERVER=$srv KV_TEST_SERVER_PASSWORD=$pw KV_TEST_SERVER_DIR=$dir
  ((ok)) && return 0
  export KV_TEST_SERVER_NOCRYPT="" KV_TEST_SERVER_NOCRYPT_PASSWORD="" KV_TEST_SERVER_NOCRYPT_DIR=""
  if kv_em_ci; then
    echo "error: no Firebird test server without wire encryption: ${_KV_FB_WHY:-unknown reason}" >&2
    return 1
  fi
  # Those tests skip only when there is no server at all.
  if [ -n "${KV_TEST_SERVER:-}" ]; then
    echo "warning: no Firebird test server without wire encryption: ${_KV_FB_WHY:-unknown reason}; the tests of the wire's encryption will fail" >&2
  fi
  return 0
}

kv_server_stop() {
  if [ -n "${_KV_FB_NC_HOME:-}" ]; then
    _kv_fb_end "$_KV_FB_NC_HOME" "${_KV_FB_NC_PID:-}"
    export KV_TEST_SERVER_NOCRYPT="" KV_TEST_SERVER_NOCRYPT_PASSWORD="" KV_TEST_SERVER_NOCRYPT_DIR=""
  fi
  _KV_FB_NC_HOME=""
  _KV_FB_NC_PID=""
  if [ -n "${_KV_FB_HOME:-}" ]; then
    _kv_fb_end "$_KV_FB_HOME" "${_KV_FB_PID:-}"
    export KV_TEST_SERVER="" KV_TEST_SERVER_PASSWORD="" KV_TEST_SERVER_DIR=""
  fi
  _KV_FB_HOME=""
  _KV_FB_PID=""
  return 0
}
