#!/bin/sh
# Runs a program inside a headless Weston of its own (a private runtime folder and socket,
# the pixman renderer: no GPU needed) on Qt's Wayland platform, as on a Wayland desktop.
# Usage: run-in-weston.sh PROGRAM [ARGS...]
set -eu
runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
weston --backend=headless-backend.so --use-pixman --width=1600 --height=900 --socket=velmora-test \
    --idle-time=0 --no-config >"$runtime/weston.log" 2>&1 &
weston=$!
trap 'kill $weston 2>/dev/null; wait $weston 2>/dev/null; rm -rf "$runtime"' EXIT
trap 'exit 130' INT TERM HUP
for _ in $(seq 100); do
    [ -S "$runtime/velmora-test" ] && break
    kill -0 $weston 2>/dev/null || break
    sleep 0.1
done
if [ ! -S "$runtime/velmora-test" ]; then
    cat "$runtime/weston.log" >&2
    echo "weston did not start (package weston)" >&2
    exit 1
fi
export WAYLAND_DISPLAY=velmora-test QT_QPA_PLATFORM=wayland
status=0
"$@" || status=$?
[ $status -eq 0 ] || { echo "--- weston's log:" >&2; cat "$runtime/weston.log" >&2; }
exit $status
