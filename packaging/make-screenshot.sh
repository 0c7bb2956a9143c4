#!/bin/sh
# Captures the program's window at its start-up size: the AppStream metainfo's screenshot,
# which the README shows too.
# Usage: packaging/make-screenshot.sh [program]   (default: build/dev/bin/tarion2)
# Needs xvfb-run, xdotool and ImageMagick; writes packaging/screenshot.png.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$here/../build/dev/bin/tarion2}

if [ -z "${TARION2_SCREENSHOT_DISPLAY:-}" ]; then
    exec env TARION2_SCREENSHOT_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$program"
fi

"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
for _ in $(seq 60); do
    window=$(xdotool search --onlyvisible --name '^tarion2$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.5
done
[ -n "$window" ] || { echo "make-screenshot: no tarion2 window appeared" >&2; exit 1; }
# The window shows before the page has drawn: capture until the picture is more than a blank.
for _ in $(seq 30); do
    sleep 1
    import -window "$window" "$here/screenshot.png"
    [ "$(identify -format %k "$here/screenshot.png")" -gt 16 ] && exit 0
done
echo "make-screenshot: the page did not draw within 30 s" >&2
exit 1
