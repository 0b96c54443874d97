#!/bin/sh
# Runs a program on a virtual X display of the given size whose windows twm frames with a title
# bar and borders, as a desktop's window manager does; twm reads our settings, never a user's.
#   tests/with_window_manager.sh 640x480 program [arguments...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${QUORSTEL_WM_DISPLAY:-}" ]; then
    size=$1
    shift
    QUORSTEL_WM_DISPLAY=$size exec xvfb-run -a -s "-screen 0 ${size}x24" "$here/with_window_manager.sh" "$@"
fi

# twm can give up at once on a display that has only just come up: start it again, a few times.
wm=
trap 'kill "$wm" 2>/dev/null || :' EXIT
starts=0
tries=0
# twm is ready once it has made its own windows on the root, before it frames any of ours.
until xwininfo -root -children 2>/dev/null | grep -q '^ *[1-9][0-9]* child'; do
    if [ -z "$wm" ] || ! kill -0 "$wm" 2>/dev/null; then
        starts=$((starts + 1))
        if [ "$starts" -gt 5 ]; then
            echo "twm did not start on $DISPLAY" >&2
            exit 1
        fi
        LC_ALL=C twm -f "$here/data/screens/twmrc" >/dev/null 2>&1 &
        wm=$!
    fi
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
        echo "twm did not start on $DISPLAY" >&2
        exit 1
    fi
    sleep 0.1
done
QT_QPA_PLATFORM=xcb "$@"
