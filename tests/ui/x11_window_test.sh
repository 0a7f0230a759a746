#!/usr/bin/env bash
# The window on a real X server (Xvfb), as a user starts it, with no window
# manager and under one that maximizes (openbox): it fills the screen, has
# the keyboard from the start and after a dialog, loads a file named on the
# command line, speaks the desktop's language in Qt's dialogs, keeps its
# dialogs inside a small scaled screen, and writes nothing under the home
# folder.
#   tests/ui/x11_window_test.sh DAPPLIX
set -euo pipefail
program=$1
for tool in Xvfb openbox xdotool xwininfo xprop; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed; scripts/install-deps test installs it"; exit 77; }
done
work=$(mktemp -d)
children=()
cleanup() {
  for child in "${children[@]}"; do kill "$child" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# A home of its own, to see that nothing is written into it.
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME LC_ALL LC_MESSAGES LANGUAGE
mkdir -m 700 "$HOME" "$XDG_RUNTIME_DIR"
export LANG=C.UTF-8 QT_QPA_PLATFORM=xcb

# The command line answers without a display.
(
  unset DISPLAY
  "$program" --help | grep -q '^Usage:' || fail "--help does not print the usage"
  [[ $("$program" --version) == "Dapplix "* ]] || fail "--version prints '$("$program" --version)'"
)
# A display of its own, on a number the server picks: start_server SIZE.
start_server() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp 3>"$work/display" 2>/dev/null &
  children+=($!)
  server_id=$!
  for _ in $(seq 50); do [[ -s $work/display ]] && break; sleep 0.1; done
  export DISPLAY=:$(<"$work/display")
}
stop_server() {
  kill "$server_id" "${manager_id:-}" 2>/dev/null || true
  manager_id=
  sleep 0.5
}
start_manager() {
  # Its log goes into a home of its own.
  mkdir -p "$work/manager-home"
  HOME=$work/manager-home openbox >/dev/null 2>&1 &
  manager_id=$!
  children+=("$manager_id")
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
}

# Starts the program with the arguments given; its window's id, once shown,
# is in $window.
start_window() {
  "$program" "$@" >>"$work/program.log" 2>&1 &
  program_id=$!
  children+=("$program_id")
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Orvanto - Dapplix$' | head -1) || true
  sleep 0.5
}
# The id of a shown window of this name, within a few seconds. The names
# are compared here: xdotool's own search misses names beyond ASCII.
shown_window() {
  for _ in $(seq 50); do
    for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
      [[ $(xdotool getwindowname "$id" 2>/dev/null) == "$1" ]] && { echo "$id"; return; }
    done
    sleep 0.1
  done
}
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
                           /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x "," y " " w "x" h }'
}
# Whether the program has ended within a few seconds.
ended() {
  for _ in $(seq 100); do
    kill -0 "$program_id" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}
# The keyboard, as a person uses it: Space on the focused LOAD opens the
# open dialog, Escape closes it, and the window has the keys again: Ctrl+Q.
check_keyboard() {
  [[ $(xdotool getwindowfocus) == "$window" ]] || fail "$1: the window does not have the keyboard"
  xdotool key space
  dialog=$(shown_window Open)
  [[ -n $dialog ]] || fail "$1: Space on LOAD opens no dialog"
  xdotool key Escape
  sleep 0.5
  [[ -z $(xdotool search --onlyvisible --name '^Open$' 2>/dev/null) ]] || fail "$1: Escape leaves the dialog open"
  xdotool key ctrl+q
  ended || fail "$1: Ctrl+Q does not close the window"
}

start_server 1024x700

# Qt takes its own options (which needs the display) and leaves the rest:
# what the window does not know is refused in one line.
for arguments in "--bogus" "-platform offscreen --bogus" "a.bmp b.bmp"; do
  status=0
  # shellcheck disable=SC2086
  "$program" $arguments >"$work/out" 2>"$work/err" || status=$?
  [[ $status == 2 && $(wc -l <"$work/err") == 1 && ! -s $work/out ]] ||
    fail "Dapplix $arguments: exit $status, '$(cat "$work/err")', not exit 2 and one line"
done

start_window
if [[ -z $window ]]; then
  fail "no window without a window manager"
else
  [[ $(geometry "$window") == "0,0 1024x700" ]] ||
    fail "without a window manager the window is $(geometry "$window"), not the screen's 0,0 1024x700"
  check_keyboard "without a window manager"
fi
kill "$program_id" 2>/dev/null || true

# A file named on the command line loads as LOAD loads it: a good one shows
# no box, a bad one LOAD's message in the box.
printf 'BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x04\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xff\0' >"$work/red.bmp"
start_window "$work/red.bmp"
[[ -n $window ]] || fail "no window with a file to load"
sleep 1
[[ -z $(xdotool search --onlyvisible --name '^Dapplix$' 2>/dev/null) ]] || fail "loading a good file shows a box"
kill "$program_id" 2>/dev/null || true
start_window "$work/missing.png"
[[ -n $(shown_window Dapplix) ]] || fail "loading a file LOAD cannot load shows no box"
kill "$program_id" 2>/dev/null || true

# Qt's dialogs speak the desktop's language; the window's captions do not
# change. Qt reads the language from LANG itself: no system locale need be
# generated for it.
for row in "ru_RU.UTF-8 Открыть" "en_US.UTF-8 Open"; do
  LANG=${row%% *} start_window
  xdotool key ctrl+o
  [[ -n $(shown_window "${row#* }") ]] || fail "under LANG=${row%% *} the open dialog is not named ${row#* }" \
    "(Qt's translations come with qt6-translations-l10n)"
  kill "$program_id" 2>/dev/null || true
done

start_manager
start_window
if [[ -z $window ]]; then
  fail "no window under openbox"
else
  for _ in $(seq 50); do
    xprop -id "$window" _NET_WM_STATE | grep -q MAXIMIZED_HORZ && break
    sleep 0.1
  done
  state=$(xprop -id "$window" _NET_WM_STATE)
  [[ $state == *_NET_WM_STATE_MAXIMIZED_VERT* && $state == *_NET_WM_STATE_MAXIMIZED_HORZ* ]] ||
    fail "under openbox the window is not maximized: $state"
  [[ $(geometry "$window") == *" 1024x"* ]] || fail "under openbox the window is $(geometry "$window")"
  check_keyboard "under openbox"
fi
kill "$program_id" 2>/dev/null || true
stop_server

# At twice the scale a 1280 x 800 screen is 640 x 400 to Qt: the open dialog
# still lies inside it, with and without a window manager.
for manager in none openbox; do
  start_server 1280x800
  [[ $manager == openbox ]] && start_manager
  QT_SCALE_FACTOR=2 start_window
  xdotool key ctrl+o
  dialog=$(shown_window Open)
  if [[ -z $dialog ]]; then
    fail "scaled, $manager: no open dialog"
  else
    # The dialog is fitted again once the window manager's frame is known,
    # which on a busy machine may come a moment after it shows.
    for _ in $(seq 50); do
      read -r x y width height < <(geometry "$dialog" | tr ',x' '  ')
      ((x >= 0 && y >= 0 && x + width <= 1280 && y + height <= 800)) && break
      sleep 0.1
    done
    ((x >= 0 && y >= 0 && x + width <= 1280 && y + height <= 800)) ||
      fail "scaled, $manager: the open dialog at $(geometry "$dialog") reaches past the 1280x800 screen"
  fi
  kill "$program_id" 2>/dev/null || true
  stop_server
done

leftovers=$(find "$HOME" -mindepth 1)
[[ -z $leftovers ]] || fail "written under the home folder: $leftovers"

if ((failures > 0)); then
  cat "$work/program.log" >&2
  exit 1
fi
echo "the window fills the screen, has the keyboard, loads its file, speaks the desktop's language and fits its dialogs, with and without a window manager"
