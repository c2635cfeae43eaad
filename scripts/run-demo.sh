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
  echo "Database servers: see $root/run/servers.env (stop them with scripts/servers.sh stop)."
fi
exec "$build/demo/setup" "$@"
