#!/usr/bin/env bash
# Measures the package extraction side by side, in one run, on a package of a real package's
# shape (3,352 files of mixed sizes, a dozen of several MB, zlib level 9; made once by
# extractbench and kept in the work folder):
#   (a) inflate   every stream of setup.dat inflated into memory: zlib alone, the limit
#   (b) phase     the installation's file phase, status label and progress bar on a shown
#                 window (offscreen), install record included
#   (c) korvpack  `korvpack package extract`
# and the file phase once more on a package with one very large file, to show that memory does
# not grow with the size of a file. Prints throughput, ratios to (a), peak RSS and the paints of
# the display; each figure is the best by wall time of BENCH_ROUNDS rounds (default 3), the modes
# alternating, so that other load on the machine hits them alike. The goals are checked at the end.
#
#   scripts/bench-extract.sh [BUILD-DIR]     (default build/; BENCH_DIR: work folder)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${BENCH_DIR:-${TMPDIR:-/tmp}/korv-extractbench}
rounds=${BENCH_ROUNDS:-3}
bench=$build/tools/extractbench/extractbench
korvpack=$build/tools/korvpack/korvpack
for exe in "$bench" "$korvpack"; do
  [ -x "$exe" ] || { echo "missing $exe (cmake --build build --target extractbench korvpack)" >&2; exit 1; }
done
mkdir -p "$work"
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8

# The packages, made once.
for kind in pkg large; do
  if [ ! -f "$work/$kind/setup.inf" ]; then
    echo "making the $kind package in $work/$kind (takes a while, once) ..."
    "$bench" "make$([ $kind = large ] && echo -large)" "$work/$kind.new" >/dev/null
    rm -rf "${work:?}/$kind" && mv "$work/$kind.new" "$work/$kind"
  fi
done

# field LINE NAME: the value of NAME=VALUE in LINE.
field() { tr ' ' '\n' <<<"$1" | sed -n "s/^$2=//p"; }

# keep NAME LINE: keeps LINE as best[NAME] when its wall time is the lowest so far.
declare -A best best_s
keep() {
  local s; s=$(field "$2" seconds)
  if [ -z "${best_s[$1]:-}" ] || awk -v a="$s" -v b="${best_s[$1]}" 'BEGIN{exit !(a<b)}'; then
    best_s[$1]=$s; best[$1]=$2
  fi
}

# Every extraction goes into a fresh folder, removed only at the end: a file system makes new
# files more slowly where thousands were deleted a moment ago, which an installation never meets.
rm -rf "$work/out"
trap 'rm -rf "$work/out"' EXIT
cat "$work/pkg/setup.dat" "$work/large/setup.dat" >/dev/null  # into the page cache
for round in $(seq "$rounds"); do
  keep inflate "$("$bench" inflate "$work/pkg")"
  keep phase "$("$bench" phase "$work/pkg" "$work/out/phase$round" 2>>"$work/phase.log")"
  keep korvpack "$("$bench" run "$korvpack" package extract "$work/pkg" "$work/out/korvpack$round")"
  keep large "$("$bench" phase "$work/large" "$work/out/large$round" 2>>"$work/phase.log")"
  echo "round $round done" >&2
done

plain=$(field "${best[inflate]}" plain)
# listed DIR: the files of the package in DIR as korvpack lists them (number, stored length,
# plain length, name), without the heading.
listed() { "$korvpack" package list "$1" | tail -n +2; }
largest=$(listed "$work/large" | cut -f2 | sort -n | tail -1)
wall_inflate=$(field "${best[inflate]}" seconds)
cpu_inflate=$(field "${best[inflate]}" cpu)
echo
printf 'package: %s files, %.1f MB stored, %.1f MB plain; best of %s rounds; load average %s\n' \
  "$(listed "$work/pkg" | wc -l)" \
  "$(awk -v b="$(stat -c %s "$work/pkg/setup.dat")" 'BEGIN{print b/1e6}')" \
  "$(awk -v b="$plain" 'BEGIN{print b/1e6}')" "$rounds" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-9s %8s %8s %9s %6s %6s %9s %7s %8s\n' mode wall-s cpu-s "MB/s" ratio cpu-r \
  "peak RSS" paints paints/s
report() {
  local line=$1 s w rss paints
  s=$(field "$line" cpu); w=$(field "$line" seconds); rss=$(field "$line" rss_kb)
  paints=$(field "$line" paints)
  awk -v name="$2" -v s="$s" -v w="$w" -v p="$plain" -v b="$cpu_inflate" \
    -v bw="$wall_inflate" -v rss="$rss" -v n="${paints:--}" 'BEGIN{
      pps = (n == "-") ? "-" : sprintf("%.0f", n / w)
      printf "%-9s %8.3f %8.3f %9.1f %6.2f %6.2f %6.1f MB %7s %8s\n",
        name, w, s, p / 1e6 / w, bw / w, b / s, rss / 1024, n, pps }'
}
report "${best[inflate]}" inflate
report "${best[phase]}" phase
report "${best[korvpack]}" korvpack
echo "ratio: throughput against inflate by wall time (the file phase writes on a second thread"
echo "while it inflates); cpu-r: by processor time (user + system of all threads). Run it on an"
echo "idle machine: on a loaded one the wall time mostly measures waiting for a processor"
echo "file phase runs: $(field "${best[phase]}" code); RSS before the phase $(awk -v k="$(field "${best[phase]}" rss_before_kb)" 'BEGIN{printf "%.1f", k/1024}') MB"
printf 'large package (largest stream %s MB, %s MB plain): peak RSS %.1f MB\n' \
  "$(awk -v b="$largest" 'BEGIN{printf "%.1f", b/1e6}')" \
  "$(awk -v p="$(field "${best[large]}" plain)" 'BEGIN{printf "%.1f", p/1e6}')" \
  "$(awk -v k="$(field "${best[large]}" rss_kb)" 'BEGIN{print k/1024}')"

# The goals.
ratio=$(awk -v s="${best_s[phase]}" -v b="${best_s[inflate]}" 'BEGIN{print b/s}')  # wall
rss=$(field "${best[phase]}" rss_kb); rss_large=$(field "${best[large]}" rss_kb)
pps=$(awk -v n="$(field "${best[phase]}" paints)" -v s="$(field "${best[phase]}" seconds)" 'BEGIN{print n/s}')
failed=0
check() { if awk "BEGIN{exit !($2)}"; then echo "goal met:    $1"; else echo "goal missed: $1"; failed=1; fi; }
check "file phase at >= 0.9 x the inflate throughput ($(printf %.2f "$ratio"))" "$ratio >= 0.9"
check "peak RSS of the file phase < 64 MB" "$rss < 65536"
check "peak RSS with the large file < 64 MB and within 4 MB of the mixed package" \
  "$rss_large < 65536 && $rss_large - $rss < 4096"
check "at most a few dozen paints a second ($(printf %.0f "$pps"))" "$pps <= 60"
for kind in phase large; do
  [ "$(field "${best[$kind]}" ok)" = 1 ] || { echo "the file phase failed ($kind)"; failed=1; }
done
exit $failed
