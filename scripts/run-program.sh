#!/usr/bin/env bash
# Starts the program, or says plainly why it cannot be shown.
set -euo pipefail
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "xo-net is a desktop program and needs a display, but none is set (DISPLAY and" >&2
    echo "WAYLAND_DISPLAY are empty). Run 'make run' in a graphical session." >&2
    exit 1
fi
exec "$1"
