#!/usr/bin/env bash
# The window as a screen reader reads it: its accessibility tree through
# AT-SPI, on a real X server (Xvfb) and a session bus of its own, with a
# picture loaded and an effect run (tests/ui/screen_reader_tree.py).
#   tests/ui/screen_reader_test.sh DAPPLIX
set -euo pipefail
program=$1
script=$(dirname "$0")/screen_reader_tree.py
# The system's Python, which has the desktop's AT-SPI bindings.
python=/usr/bin/python3
for tool in Xvfb dbus-run-session /usr/libexec/at-spi-bus-launcher "$python"; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed; scripts/install-deps test installs it"; exit 77; }
done
"$python" -c 'import pyatspi' 2>/dev/null ||
  { echo "skipped: pyatspi is not installed; scripts/install-deps test installs python3-pyatspi"; exit 77; }
work=$(mktemp -d)
server_id=
cleanup() {
  [[ -n $server_id ]] && kill "$server_id" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A home of its own, as the desktop's services write into it.
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME LC_ALL LC_MESSAGES LANGUAGE
unset DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON
mkdir -m 700 "$HOME" "$XDG_RUNTIME_DIR"
export LANG=ru_RU.UTF-8 QT_QPA_PLATFORM=xcb

dbus-run-session -- true 2>/dev/null || { echo "skipped: a session bus cannot start"; exit 77; }

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
server_id=$!
for _ in $(seq 50); do [[ -s $work/display ]] && break; sleep 0.1; done
display=:$(<"$work/display")

# The buses are found through the session bus, so the bus and the services
# it starts have no display to outlive. Their own warnings (the bus may not
# raise its file limit) are not the test's.
dbus-run-session -- env DISPLAY="$display" "$python" "$script" "$program" "$work" \
  2> >(grep -v '^dbus-daemon\[' >&2)
