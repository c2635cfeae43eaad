#!/usr/bin/env bash
# Measures how long the setup program takes until its first window is mapped, against the
# smallest Qt Widgets program with a window, on a private X server (Xvfb) of this machine.
# The setup starts as a user would start it: next to a package, with an empty registry, so that
# the wizard opens with the licence page. Each program runs BENCH_ROUNDS times (default 11),
# alternating, after one warm-up run each; the medians are compared (goal: at most 2 times).
#
#   scripts/bench-start.sh [BUILD-DIR]     (default build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${BENCH_ROUNDS:-11}
probe=$build/tools/startbench/startprobe
minimal=$build/tools/startbench/minwindow
for exe in "$probe" "$minimal" "$build/app/setup"; do
  [ -x "$exe" ] || { echo "missing $exe (cmake --build build --target setup startprobe minwindow)" >&2; exit 1; }
done

work=$(mktemp -d)
xpid=
cleanup() {
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The setup beside a package (index only; the start does not read setup.dat) and its help file.
mkdir -p "$work/setup" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
cp "$build/app/setup" "$build/app/korvsetup.chm" "$work/setup/"
printf '[SYSTEM]\r\nINSTALLART=KORVANA\r\nFILECOUNT=1\r\n\r\n[FILENAME]\r\n1=korvana.exe\r\n\r\n[DATA]\r\n1=8\r\n' \
  >"$work/setup/setup.inf"
printf 'x\234\003\000\000\000\000\001' >"$work/setup/setup.dat"

# A private X server on a display of its own choice.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xpid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" LC_ALL=C.UTF-8
unset QT_QPA_PLATFORM
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.05; done

measure() {  # measure DIR PROGRAM: milliseconds until its window is mapped (three tries)
  local ms
  for _ in 1 2 3; do
    ms=$( (cd "$1" && "$probe" "$2") | sed -n 's/^mapped_ms=//p') && [ -n "$ms" ] && break
  done
  [ -n "$ms" ] || { echo "no window of $2 appeared" >&2; return 1; }
  echo "$ms"
}
median() { sort -n | awk '{v[NR]=$1} END{print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

measure "$work/setup" ./setup >/dev/null
measure "$work" "$minimal" >/dev/null
setup_ms=() minimal_ms=()
for _ in $(seq "$rounds"); do
  setup_ms+=("$(measure "$work/setup" ./setup)")
  minimal_ms+=("$(measure "$work" "$minimal")")
done
s=$(printf '%s\n' "${setup_ms[@]}" | median)
m=$(printf '%s\n' "${minimal_ms[@]}" | median)
ratio=$(awk -v s="$s" -v m="$m" 'BEGIN{printf "%.2f", s/m}')
echo "first window mapped, median of $rounds runs:"
echo "  minimal Qt Widgets window: $m ms   (${minimal_ms[*]})"
echo "  setup (licence page):      $s ms   (${setup_ms[*]})"
echo "  ratio setup / minimal:     $ratio"
if awk -v r="$ratio" 'BEGIN{exit !(r <= 2)}'; then
  echo "goal met:    first window within 2 times the minimal window"
else
  echo "goal missed: first window within 2 times the minimal window"
  exit 1
fi
