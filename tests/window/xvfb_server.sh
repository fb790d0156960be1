# shellcheck shell=bash
# An X server of the test's own (Xvfb), for the scripts that source this file.
#
#   xvfb_start SCREEN  starts Xvfb with one screen of SCREEN (WIDTHxHEIGHTxDEPTH, black root
#                      window), waits until it takes connections, then sets DISPLAY and xvfb_pid.
#                      Returns 1, having printed why and the server's log, when it does not start
#                      within 10 s.
#   xvfb_stop          stops the server started last, if it still runs.
#
# -displayfd: Xvfb picks a free display number and writes it, then a newline, once it takes
# connections. -noreset: the server does not restart between one client and the next.

xvfb_pid=

xvfb_start() {
  local screen=$1 folder
  folder=$(mktemp -d)
  # Made here, not by the server's start in the background, so that the first look finds it.
  : >"$folder/display"
  Xvfb -displayfd 3 -screen 0 "$screen" -br -nolisten tcp -noreset 3>"$folder/display" \
    2>"$folder/log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ "$(wc -l <"$folder/display")" -ge 1 ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ "$(wc -l <"$folder/display")" -lt 1 ]; then
    echo "FAIL: Xvfb ($screen) did not start within 10 s:"
    cat "$folder/log"
    rm -rf "$folder"
    xvfb_stop
    return 1
  fi
  DISPLAY=":$(head -n1 "$folder/display")"
  export DISPLAY
  rm -rf "$folder"
}

xvfb_stop() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
  fi
}
