#!/usr/bin/env bash
# The README's test command: installs what the project needs, builds it, starts the private
# database servers and runs every test. Extra arguments go to ctest (for example -L unit).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORV_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

# The database servers, when the project has them, run for the tests and stop afterwards
# (servers that were already running before are left running).
if [ -x "$root/scripts/servers.sh" ]; then
  if ! "$root/scripts/servers.sh" status >/dev/null 2>&1; then
    trap '"$root/scripts/servers.sh" stop' EXIT
  fi
  "$root/scripts/servers.sh" start
  # shellcheck disable=SC1091
  source "$root/run/servers.env"
fi

cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
