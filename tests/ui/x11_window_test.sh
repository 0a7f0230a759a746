#!/usr/bin/env bash
# The window on a real X server (Xvfb), as a user starts it: with no window
# manager it takes the whole screen itself; under a window manager that
# maximizes (openbox) it is maximized by it.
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

# A display of its own, on a number the server picks.
Xvfb -displayfd 3 -screen 0 1024x700x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
children+=($!)
for _ in $(seq 50); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=:$(<"$work/display")
export QT_QPA_PLATFORM=xcb

# Starts the program; its window's id, once shown, is in $window.
start_window() {
  "$program" >>"$work/program.log" 2>&1 &
  program_id=$!
  children+=("$program_id")
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Orvanto - Dapplix$' | head -1) || true
}
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
                           /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x "," y " " w "x" h }'
}

start_window
if [[ -z $window ]]; then
  fail "no window without a window manager"
else
  [[ $(geometry "$window") == "0,0 1024x700" ]] ||
    fail "without a window manager the window is $(geometry "$window"), not the screen's 0,0 1024x700"
fi
kill "$program_id"

openbox >/dev/null 2>&1 &
children+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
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
fi

if ((failures > 0)); then
  cat "$work/program.log" >&2
  exit 1
fi
echo "the window fills the screen with and without a window manager"
