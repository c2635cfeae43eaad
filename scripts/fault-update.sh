#!/usr/bin/env bash
# The update fault benchmark (not run in CI): injects at least 100 faults into updates of a
# populated installation, alternating between the MariaDB and the Firebird server, over every
# kind of fault and every step of the update run, each at a random position in its step, and
# prints the figures. Needs root (the harness's own servers, tmpfs).
#
#   scripts/fault-update.sh [faults]      (default 100; half on each server)
#
# The disk runs full on a real small tmpfs where this machine lets us mount one, otherwise
# through the preloaded library of the tests (a container that refuses mount); the script says
# which. KORV_FAULT_SEED repeats a sequence. Exit code 0 when no row was lost, no program files
# were left mixed and no run claimed a success it did not have.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORV_BUILD_DIR:-$root/build}
faults=${1:-100}
per_server=$(((faults + 1) / 2))

cmake --build "$build" -j2 --target update_UpdateFaults_dbtest update_fault_driver korv_fulldisk >/dev/null

probe=$(mktemp -d)
if mount -t tmpfs -o size=1m tmpfs "$probe" 2>/dev/null; then
  umount "$probe"
  disk=tmpfs
  echo "disk full: a real tmpfs of the right size below the installation"
else
  disk=preload
  echo "disk full: the preloaded library (this machine refuses mount -t tmpfs)"
fi
rmdir "$probe"

report=$(mktemp)
trap 'rm -f "$report"' EXIT
seed=${KORV_FAULT_SEED:-$RANDOM$RANDOM}
echo "seed $seed, $per_server faults per server"
# One harness process per server, at the same time: each stops and kills only its own server.
export KORV_RUN_DIR="$build/fault-run" KORV_MYSQL_PORT_BASE=13306 KORV_FB_PORT_BASE=13050
"$root/scripts/servers.sh" start
trap 'rm -f "$report"; "$root/scripts/servers.sh" stop' EXIT
status=0
pids=()
for server in mysql firebird; do
  KORV_FAULT_RUNS=$per_server KORV_FAULT_REPORT=$report KORV_FAULT_SEED=$seed \
    KORV_FAULT_DISK=$disk KORV_FAULT_KEEP_SERVERS=1 \
    KORV_SOURCE_DIR="$root" KORV_BINARY_DIR="$build" QT_QPA_PLATFORM=offscreen \
    "$build/tests/update/update_UpdateFaults_dbtest" --gtest_filter="*$server" >"$report.$server.log" 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || status=$?; done
echo
echo "per fault and step (server, fault, step: runs, injected, lost rows):"
awk -F'\t' '{ k=$1" / "$2" / "$3; n[k]++; if ($4=="injected=1") i[k]++; split($6,l,"="); lost[k]+=l[2] }
  END { for (k in n) printf "  %-50s %3d runs %3d injected %d rows lost\n", k, n[k], i[k], lost[k] }' "$report" | sort
echo
awk -F'\t' '
  { runs++; if ($4=="injected=1") injected++; split($5,r,"="); rows+=r[2]; split($6,l,"="); lost+=l[2];
    split($7,m,"="); mixed+=m[2]; split($8,f,"="); falses+=f[2];
    if ($9=="updated") updated++; else if ($9=="hung") hung++; else refused++;
    if ($10 ~ /export/) inexport++; if ($10 ~ /backup/) inbackup++ }
  END {
    printf "faults run:            %d\n", runs
    printf "faults injected:       %d\n", injected
    printf "rows checked:          %d\n", rows
    printf "rows lost:             %d\n", lost
    printf "mixtures:              %d\n", mixed
    printf "false success:         %d\n", falses
    printf "hung runs:             %d\n", hung
    printf "updated in the end:    %d\n", updated
    printf "failed or refused:     %d (data kept in the named export: %d, files in the named backup: %d)\n", refused, inexport, inbackup
  }' "$report"
if [ "$status" -ne 0 ]; then
  echo "the harness reported failures (status $status); its output:"
  grep -aE "Failure|first row lost|^(mysql|firebird).*(lost=[1-9]|mixture=1|false_success=1)" \
    "$report".*.log | head -40 || true
  echo "full logs: $report.mysql.log $report.firebird.log"
  trap '"$root/scripts/servers.sh" stop' EXIT
fi
exit "$status"
