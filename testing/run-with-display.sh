#!/bin/bash
# Runs a command with an X display: the caller's, or a private Xvfb with
# Mesa's software GL (llvmpipe) that lives exactly as long as the command.
# SUITE_SCREEN=WxH always gives a private Xvfb with a screen of that size.
set -u
if [ -z "${SUITE_SCREEN:-}" ] && [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
command -v Xvfb >/dev/null || { echo "run-with-display: Xvfb is not installed" >&2; exit 1; }
tmp=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 "${SUITE_SCREEN:-1600x1200}x24" -nolisten tcp +extension GLX +render -noreset \
  3>"$tmp/display" 2>"$tmp/xvfb.log" &
xpid=$!
for _ in $(seq 200); do
  [ -s "$tmp/display" ] && break
  kill -0 "$xpid" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$tmp/display" ]; then
  echo "run-with-display: Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2
  kill "$xpid" 2>/dev/null; rm -rf "$tmp"; exit 1
fi
export DISPLAY=":$(head -n1 "$tmp/display")"
export LIBGL_ALWAYS_SOFTWARE=1
export GALLIUM_DRIVER=llvmpipe
"$@"
rc=$?
kill "$xpid" 2>/dev/null
wait "$xpid" 2>/dev/null
rm -rf "$tmp"
exit $rc
