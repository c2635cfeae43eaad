#!/usr/bin/env bash
# Screenshots of the setup program under a private X server (Xvfb), for a look by eye: the
# licence page, the message dialog (licence refused), the help window, the install options page,
# the Abort question, the uninstall page, an uninstall run held by a file it cannot delete with
# its closing message, and the closing message of a complete run. Needs a build (scripts/build.sh); writes PNG files
# into build/screenshots/ (or the directory given as the first argument).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORV_BUILD_DIR:-$root/build}
out=${1:-$build/screenshots}
mkdir -p "$out"

for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -x "$build/app/setup" ] || { echo "screenshots: $build/app/setup is missing (scripts/build.sh)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
setup_pid=""
cleanup() {
  [ -n "$setup_pid" ] && kill "$setup_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it is ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
display=""
for _ in $(seq 100); do
  grep -q . "$work/display" 2>/dev/null && { display=":$(head -1 "$work/display")"; break; }
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$display" ] || { echo "screenshots: no X server could be started" >&2; exit 1; }
export DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config
export XDG_DATA_HOME=$work/data   # the Trash of the uninstall runs
mkdir -m 0700 "$XDG_RUNTIME_DIR"

window() {  # the id of the visible window with exactly this title, waiting up to 15 s
  local id=""
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -1) && [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "screenshots: no window \"$1\"" >&2
  return 1
}
shot() {  # window id, file name
  sleep 0.4
  import -window "$1" "$out/$2"
  echo "$out/$2"
}
finish() {  # waits up to 15 s for the program to end after its last answer, else stops it
  for _ in $(seq 150); do
    kill -0 "$setup_pid" 2>/dev/null || { wait "$setup_pid" || true; setup_pid=""; return; }
    sleep 0.1
  done
  echo "screenshots: the setup program did not end; stopped" >&2
  kill "$setup_pid" 2>/dev/null || true
  wait "$setup_pid" || true
  setup_pid=""
}
start() {  # program name, section of INSTALLART, folder (default: named as the program)
  local dir=$work/${3:-$1}
  mkdir -p "$dir"
  cp "$build/app/setup" "$dir/$1"
  cp "$build/app/korvsetup.chm" "$dir/"
  [ -f "$dir/setup.inf" ] || printf '[%s]\r\nINSTALLART=KORVANA\r\n' "$2" > "$dir/setup.inf"
  (cd "$dir" && exec "./$1") &
  setup_pid=$!
}
installation() {  # folder; the listed files follow (a name ending in / is a folder with content)
  local dir=$work/$1 n=0 name
  shift
  mkdir -p "$dir/Datenbank" "$dir/etc"
  echo db > "$dir/Datenbank/KORVANA.FDB"
  echo '[DB]' > "$dir/etc/settings.dat"
  {
    printf '[INSTALL]\r\n'
    for name in "$@" uninstall.exe; do   # the program itself is copied as uninstall.exe
      if [[ $name == */ ]]; then mkdir -p "$dir/$name" && echo x > "$dir/${name}inhalt.txt"
      elif [ "$name" != uninstall.exe ]; then echo x > "$dir/$name"; fi
      n=$((n + 1))
      printf 'FILE_%d=%s\r\n' "$n" "$dir/${name%/}"
    done
    printf 'FILECOUNT=%d\r\nINSTALLART=KORVANA\r\n' "$n"
  } > "$dir/setup.inf"
}

# The install job: licence page, the refusal, the Abort question, the help window.
start setup SYSTEM
wizard=$(window "Installtion Korvana 2.3.4")
shot "$wizard" licence-page.png
xdotool mousemove --window "$wizard" 485 380 click 1
dialog=$(window Systemmeldung)
shot "$dialog" message-dialog.png
import -window root "$out/licence-refused-screen.png"
xdotool windowfocus --sync "$dialog" key Return
sleep 0.3
xdotool mousemove --window "$wizard" 168 380 click 1
help=$(window Lizenzvereinbarung)
shot "$help" help-window.png
xdotool windowfocus --sync "$help" key Escape
sleep 0.3
xdotool mousemove --window "$wizard" 135 344 click 1   # tick the licence box
xdotool mousemove --window "$wizard" 485 380 click 1   # Next: no installation, so the options
sleep 0.3
shot "$wizard" install-options-page.png
xdotool mousemove --window "$wizard" 324 380 click 1
dialog=$(window Systemmeldung)
shot "$dialog" abort-question.png
xdotool windowfocus --sync "$dialog" key --delay 60 Tab Return
finish

# The uninstall job: its only page.
start uninstall.exe INSTALL
wizard=$(window "Deinstalltion Korvana 2.3.4")
shot "$wizard" uninstall-page.png
xdotool mousemove --window "$wizard" 324 380 click 1
dialog=$(window Systemmeldung)
xdotool windowfocus --sync "$dialog" key --delay 60 Tab Return
finish

# An uninstall run that meets a listed "file" it cannot delete (a folder with content): the
# page during the run under its message, then the closing message of an incomplete removal.
installation held korvana.exe VERSION.TXT plugins/ hilfe.txt
start uninstall.exe INSTALL held
wizard=$(window "Deinstalltion Korvana 2.3.4")
xdotool mousemove --window "$wizard" 485 380 click 1   # Deinstallieren
dialog=$(window Systemmeldung)
shot "$dialog" uninstall-file-not-deleted.png
import -window root "$out/uninstall-during-run-screen.png"
xdotool windowfocus --sync "$dialog" key Return         # Fortsezten
sleep 0.5
dialog=$(window Systemmeldung)
shot "$dialog" uninstall-incomplete.png
import -window root "$out/uninstall-incomplete-screen.png"
xdotool windowfocus --sync "$dialog" key Return
finish

# A complete uninstall run: the page after the run under its closing message.
installation clean korvana.exe VERSION.TXT
start uninstall.exe INSTALL clean
wizard=$(window "Deinstalltion Korvana 2.3.4")
xdotool mousemove --window "$wizard" 485 380 click 1
dialog=$(window Systemmeldung)
shot "$dialog" uninstall-done.png
import -window root "$out/uninstall-done-screen.png"
xdotool windowfocus --sync "$dialog" key Return
finish
