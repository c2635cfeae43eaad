#!/usr/bin/env bash
# Private database servers for development and tests: a MariaDB server (with SSL certificates made
# here) and a Firebird 3 server, both on 127.0.0.1, without systemd, everything under <repo>/run/.
#
#   scripts/servers.sh start    start both (a running server is kept), wait until they answer,
#                               write run/servers.env
#   scripts/servers.sh stop     stop both
#   scripts/servers.sh status   exit 0 when both answer, 1 otherwise
#
# The default ports 3306 and 3050 are taken when they are free, otherwise the next free ones.
#
# A second pair of servers (the update fault harness kills and restarts its own) runs from another
# run directory: KORV_RUN_DIR (default <repo>/run) holds its data, pid files and servers.env, and
# KORV_MYSQL_PORT_BASE / KORV_FB_PORT_BASE (default 3306 / 3050) are where the search for free
# ports begins. With KORV_RUN_DIR set, a restarted server takes the port it had before when that
# is still free, so that the settings of an installation keep pointing at it.
# MariaDB: user root with an empty password; user korv_x509 (empty password) must present a client
# certificate. Firebird: SYSDBA with the password "plumbgate"; the server runs as user firebird and
# may create database files in run/fbdata (KORV_FB_DIR).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
run=${KORV_RUN_DIR:-$root/run}
my_base=${KORV_MYSQL_PORT_BASE:-3306}
fb_base=${KORV_FB_PORT_BASE:-3050}
my="$run/mariadb"
fb="$run/firebird"
ssl="$run/ssl"
fbdata="$run/fbdata"
envfile="$run/servers.env"
FB_PASSWORD=plumbgate
FB_LIB=/usr/lib/x86_64-linux-gnu/firebird/3.0

log() { echo "servers.sh: $*" >&2; }
die() {
  log "$*"
  exit 1
}

# True when something listens on 127.0.0.1:$1.
port_busy() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# The first free port from $1 on.
free_port() {
  local p=$1
  while port_busy "$p"; do p=$((p + 1)); done
  echo "$p"
}

# The port for a server whose last port is recorded in file $1, searching from $2: in a run
# directory of its own the recorded one while it is free.
server_port() {
  if [ -n "${KORV_RUN_DIR:-}" ] && [ -s "$1" ] && ! port_busy "$(cat "$1")"; then
    cat "$1"
  else
    free_port "$2"
  fi
}

# True when the pid in file $1 names a live process.
pid_alive() { [ -s "$1" ] && kill -0 "$(cat "$1")" 2>/dev/null; }

# Stops the process of a pid file: TERM, then up to $2 tenths of a second for it to end; with
# "kill" as $3 a process still running then is killed. The pid file is removed.
stop_pidfile() {
  local file=$1 tenths=$2 last=${3:-} pid
  if pid_alive "$file"; then
    pid=$(cat "$file")
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 "$tenths"); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if [ "$last" = kill ]; then kill -KILL "$pid" 2>/dev/null || true; fi
  fi
  rm -f "$file"
}

ensure_packages() {
  if ! command -v mariadbd >/dev/null && [ ! -x /usr/sbin/mariadbd ] || [ ! -x /usr/sbin/firebird ] ||
    ! command -v isql-fb >/dev/null || ! command -v openssl >/dev/null; then
    "$root/scripts/install-deps.sh"
  fi
  [ "$(id -u)" -eq 0 ] || die "must run as root (the Firebird server runs as user firebird)"
}

# ---------------------------------------------------------------------------------------------
# SSL certificates: a CA, a server certificate for 127.0.0.1 and a client certificate.
make_certs() {
  [ -s "$ssl/client-key.pem" ] && return 0
  mkdir -p "$ssl"
  local subj="/C=DE/O=Korvana Test"
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "$subj/CN=Korvana Test CA" \
    -keyout "$ssl/ca-key.pem" -out "$ssl/ca.pem" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' >"$ssl/server.ext"
  openssl req -newkey rsa:2048 -nodes -subj "$subj/CN=127.0.0.1" \
    -keyout "$ssl/server-key.pem" -out "$ssl/server.csr" 2>/dev/null
  openssl x509 -req -in "$ssl/server.csr" -CA "$ssl/ca.pem" -CAkey "$ssl/ca-key.pem" \
    -CAcreateserial -days 3650 -extfile "$ssl/server.ext" -out "$ssl/server-cert.pem" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "$subj/CN=korv_x509" \
    -keyout "$ssl/client-key.pem.tmp" -out "$ssl/client.csr" 2>/dev/null
  openssl x509 -req -in "$ssl/client.csr" -CA "$ssl/ca.pem" -CAkey "$ssl/ca-key.pem" \
    -CAcreateserial -days 3650 -out "$ssl/client-cert.pem" 2>/dev/null
  rm -f "$ssl"/*.csr "$ssl/server.ext"
  chmod 644 "$ssl"/*.pem
  mv "$ssl/client-key.pem.tmp" "$ssl/client-key.pem"
}

# ---------------------------------------------------------------------------------------------
# MariaDB
my_ping() { mariadb-admin --no-defaults --socket="$my/mysqld.sock" -uroot ping >/dev/null 2>&1; }

my_start() {
  if pid_alive "$my/mariadbd.pid" && my_ping; then
    return 0
  fi
  mkdir -p "$my"
  if [ ! -d "$my/data/mysql" ]; then
    rm -rf "$my/data"
    mariadb-install-db --no-defaults --user=root --datadir="$my/data" \
      --auth-root-authentication-method=normal --skip-test-db >"$my/install.log" 2>&1 ||
      die "mariadb-install-db failed, see $my/install.log"
  fi
  local port
  port=$(server_port "$my/port" "$my_base")
  echo "$port" >"$my/port"
  rm -f "$my/mariadbd.pid" "$my/mysqld.sock"
  (cd "$my" && exec setsid /usr/sbin/mariadbd --no-defaults --user=root --datadir="$my/data" \
    --socket="$my/mysqld.sock" --pid-file="$my/mariadbd.pid" --port="$port" \
    --bind-address=127.0.0.1 --log-error="$my/error.log" --character-set-server=utf8mb4 \
    --collation-server=utf8mb4_general_ci --max-allowed-packet=256M \
    --ssl-ca="$ssl/ca.pem" --ssl-cert="$ssl/server-cert.pem" --ssl-key="$ssl/server-key.pem" \
    </dev/null >/dev/null 2>&1 9>&-) &
  local i
  for i in $(seq 1 300); do
    my_ping && break
    sleep 0.1
  done
  my_ping || die "MariaDB did not answer, see $my/error.log"
  mariadb --no-defaults --socket="$my/mysqld.sock" -uroot <<'SQL'
CREATE USER IF NOT EXISTS 'korv_x509'@'%' IDENTIFIED BY '' REQUIRE X509;
CREATE USER IF NOT EXISTS 'korv_x509'@'localhost' IDENTIFIED BY '' REQUIRE X509;
GRANT ALL PRIVILEGES ON *.* TO 'korv_x509'@'%' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO 'korv_x509'@'localhost' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
}

my_stop() { stop_pidfile "$my/mariadbd.pid" 200; }

# ---------------------------------------------------------------------------------------------
# Firebird
fb_port() { cat "$fb/port" 2>/dev/null || echo 3050; }

fb_ping() {
  FIREBIRD="$fb" fbsvcmgr "127.0.0.1/$(fb_port):service_mgr" -user SYSDBA -password "$FB_PASSWORD" \
    -info_server_version >/dev/null 2>&1
}

fb_setup_root() {
  local port=$1
  mkdir -p "$fb/lock" "$fb/intl" "$fbdata"
  for f in firebird.msg plugins UDF lib; do
    ln -sfn "$FB_LIB/$f" "$fb/$f"
  done
  # The character sets must be a real copy: loaded through a symlink every non-UTF8 set fails.
  cp -f "$FB_LIB/intl/libfbintl.so" "$fb/intl/libfbintl.so"
  cp -f /etc/firebird/3.0/fbintl.conf "$fb/intl/fbintl.conf"
  cp -f /etc/firebird/3.0/plugins.conf "$fb/plugins.conf"
  : >"$fb/databases.conf"
  cat >"$fb/firebird.conf" <<EOF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
AuthServer = Srp
AuthClient = Srp, Srp256, Legacy_Auth
UserManager = Srp
WireCrypt = Enabled
SecurityDatabase = $fb/security3.fdb
DatabaseAccess = Full
ServerMode = Super
EOF
  if [ ! -s "$fb/security3.fdb" ]; then
    cp /var/lib/firebird/3.0/system/security3.fdb "$fb/security3.fdb"
    echo "create or alter user SYSDBA password '$FB_PASSWORD'; commit;" |
      FIREBIRD="$fb" FIREBIRD_LOCK="$fb/lock" isql-fb -q -user SYSDBA "$fb/security3.fdb" >/dev/null ||
      die "could not set the SYSDBA password"
  fi
  chown -R firebird:firebird "$fb" "$fbdata"
  chmod 0775 "$fbdata"
}

fb_start() {
  if pid_alive "$fb/firebird.pid" && fb_ping; then
    return 0
  fi
  if pid_alive "$fb/firebird.pid"; then
    kill -TERM "$(cat "$fb/firebird.pid")" 2>/dev/null || true
    sleep 1
  fi
  local port
  port=$(server_port "$fb/port" "$fb_base")
  mkdir -p "$fb"
  echo "$port" >"$fb/port.new"
  fb_setup_root "$port"
  mv "$fb/port.new" "$fb/port"
  chown firebird:firebird "$fb/port"
  FIREBIRD="$fb" FIREBIRD_LOCK="$fb/lock" setsid setpriv --reuid=firebird --regid=firebird \
    --init-groups /usr/sbin/firebird </dev/null >"$fb/server.log" 2>&1 9>&- &
  echo $! >"$fb/firebird.pid"
  local i
  for i in $(seq 1 300); do
    fb_ping && break
    sleep 0.1
  done
  fb_ping || die "Firebird did not answer, see $fb/server.log and $fb/firebird.log"
}

fb_stop() { stop_pidfile "$fb/firebird.pid" 100 kill; }

# ---------------------------------------------------------------------------------------------
write_env() {
  cat >"$envfile.tmp" <<EOF
# Written by scripts/servers.sh: the private test servers.
export KORV_MYSQL_HOST=127.0.0.1
export KORV_MYSQL_PORT=$(cat "$my/port")
export KORV_MYSQL_USER=root
export KORV_MYSQL_PASSWORD=
export KORV_MYSQL_SOCKET=$my/mysqld.sock
export KORV_MYSQL_X509_USER=korv_x509
export KORV_SSL_CA=$ssl/ca.pem
export KORV_SSL_CERT=$ssl/client-cert.pem
export KORV_SSL_KEY=$ssl/client-key.pem
export KORV_FB_HOST=127.0.0.1
export KORV_FB_PORT=$(fb_port)
export KORV_FB_USER=SYSDBA
export KORV_FB_PASSWORD=$FB_PASSWORD
export KORV_FB_DIR=$fbdata
EOF
  mv "$envfile.tmp" "$envfile"
}

cmd=${1:-}
mkdir -p "$run"
exec 9>"$run/servers.lock"
flock 9
case "$cmd" in
start)
  ensure_packages
  make_certs
  my_start
  fb_start
  write_env
  log "MariaDB on 127.0.0.1:$(cat "$my/port"), Firebird on 127.0.0.1:$(fb_port); settings in $envfile"
  ;;
stop)
  my_stop
  fb_stop
  ;;
status)
  if pid_alive "$my/mariadbd.pid" && my_ping && pid_alive "$fb/firebird.pid" && fb_ping; then
    echo "running"
  else
    echo "stopped"
    exit 1
  fi
  ;;
*)
  echo "usage: $0 start|stop|status" >&2
  exit 2
  ;;
esac
