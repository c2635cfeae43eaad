#!/usr/bin/env bash
# The README's run command: installs what the project needs, builds it and starts the setup
# next to the demo package (build/demo/setup.inf, setup.dat and the setup executable).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORV_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
if [ -x "$root/scripts/servers.sh" ]; then
  "$root/scripts/servers.sh" start
  # shellcheck disable=SC1091
  source "$root/run/servers.env"
  echo "Database servers: see $root/run/servers.env (stop them with scripts/servers.sh stop)."
  echo "On the install options page enter, for MariaDB: server 127.0.0.1, user root, no password;"
  echo "for Firebird: server 127.0.0.1, user SYSDBA, password plumbgate."
  if [ "$KORV_MYSQL_PORT" != 3306 ] || [ "$KORV_FB_PORT" != 3050 ]; then
    echo "Note: the servers listen on $KORV_MYSQL_PORT/$KORV_FB_PORT because the default ports were taken;"
    echo "the setup connects to the default ports 3306/3050 only."
  fi
fi
exec "$build/demo/setup" "$@"
