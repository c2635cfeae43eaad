#!/usr/bin/env bash
# Measures the data migration of an update against the servers' own tools, side by side on the
# same data: a database of ROWS rows in TABLES product tables (default 1,000,000 in 20) is made on
# each private test server; our export + schema step + import (tools/migbench) is timed, then
#   MariaDB:  mariadb-dump into a file + restore through the mariadb client into a new schema
#   Firebird: gbak -b + gbak -c over TCP into a new database file
# and the ratio ours / theirs is printed with the goals (MariaDB <= 1.5, Firebird <= 1.0).
# Not a test: it takes minutes. Needs a build (build/tools/migbench/migbench) and the servers
# (scripts/servers.sh start; run/servers.env is read).
#
#   scripts/bench-migration.sh [ROWS [TABLES]]    BENCH_SERVERS="mysql firebird" to choose
# migbench also prints the processor time of each phase: its own (..._CPU) and the server's
# (..._SERVER_CPU, from the server process named in the pid file beside servers.env).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rows=${1:-1000000}
tables=${2:-20}
servers=${BENCH_SERVERS:-mysql firebird}
env_file=${KORV_SERVERS_ENV:-$root/run/servers.env}
[ -f "$env_file" ] || env_file=/work/main/run/servers.env
# shellcheck disable=SC1090
source "$env_file"
bench=${KORV_BUILD_DIR:-$root/build}/tools/migbench/migbench
[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
seconds() { echo "$2 - $1" | bc -l; }
value() { sed -n "s/^$1=//p" "$2" | tail -1; }

for server in $servers; do
  echo "== $server: $rows rows in $tables tables"
  out=$work/$server.out
  # The server's process, so that migbench can tell its processor time apart from ours.
  run_dir=$(dirname "$env_file")
  if [ "$server" = mysql ]; then pid_file=$run_dir/mariadb/mariadbd.pid; else pid_file=$run_dir/firebird/firebird.pid; fi
  KORV_BENCH_SERVER_PID=$(cat "$pid_file" 2>/dev/null || true) \
    "$bench" "$server" "$rows" "$tables" "$work/$server-install" | tee "$out"
  db=$(value DATABASE "$out")
  ours=$(value OURS "$out")
  if [ "$server" = mysql ]; then
    my=(mariadb -h "$KORV_MYSQL_HOST" -P "$KORV_MYSQL_PORT" -u "$KORV_MYSQL_USER")
    [ -n "$KORV_MYSQL_PASSWORD" ] && my+=(-p"$KORV_MYSQL_PASSWORD")
    dump=(mariadb-dump -h "$KORV_MYSQL_HOST" -P "$KORV_MYSQL_PORT" -u "$KORV_MYSQL_USER")
    [ -n "$KORV_MYSQL_PASSWORD" ] && dump+=(-p"$KORV_MYSQL_PASSWORD")
    "${my[@]}" -e "CREATE DATABASE \`${db}_r\` CHARACTER SET utf8mb4"
    start=$(now)
    "${dump[@]}" --single-transaction "$db" > "$work/dump.sql"
    "${my[@]}" "${db}_r" < "$work/dump.sql"
    end=$(now)
    theirs=$(seconds "$start" "$end")
    goal=1.5
    "${my[@]}" -e "DROP DATABASE \`$db\`; DROP DATABASE \`${db}_r\`"
  else
    fb="$KORV_FB_HOST/$KORV_FB_PORT"
    start=$(now)
    gbak -b -user "$KORV_FB_USER" -password "$KORV_FB_PASSWORD" "$fb:$db" "$work/fb.fbk"
    gbak -c -user "$KORV_FB_USER" -password "$KORV_FB_PASSWORD" "$work/fb.fbk" "$fb:${db%.fdb}_r.fdb"
    end=$(now)
    theirs=$(seconds "$start" "$end")
    goal=1.0
    for f in "$db" "${db%.fdb}_r.fdb"; do
      echo "drop database;" | isql-fb -q -user "$KORV_FB_USER" -password "$KORV_FB_PASSWORD" "$fb:$f" 2>/dev/null || true
    done
    # Files the schema step moved aside.
    for f in "$db".*; do
      [ -e "$f" ] && { echo "drop database;" | isql-fb -q -user "$KORV_FB_USER" -password "$KORV_FB_PASSWORD" "$fb:$f" 2>/dev/null || rm -f "$f"; }
    done
  fi
  ratio=$(echo "$ours / $theirs" | bc -l)
  printf '%s: ours %.1f s (export %s, schema %s, import %s), theirs %.1f s, ratio %.2f (goal <= %s), peak RSS %s kB, %s rows/s, load %s\n' \
    "$server" "$ours" "$(value EXPORT "$out")" "$(value SCHEMA "$out")" "$(value IMPORT "$out")" \
    "$theirs" "$ratio" "$goal" "$(value PEAK_RSS_KB "$out")" \
    "$(echo "$rows / $ours" | bc)" "$(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$work/summary"
done
echo "== summary"
cat "$work/summary"
