#!/bin/bash
# The program when its window system goes away under it, and on X displays it cannot use as
# planned. Every case starts X servers of its own (Xvfb), since some kill theirs:
#
#   display_lost_test.sh EXECUTABLE CASE
#
# CASE:
#   server        the X server ends while the program runs
#   xkill         the server closes the program's connection (xkill -id of its window)
#   snap          the server ends during a key script's long hold: the snap due after that hold
#                 is still written, a whole PNG of the shown frame
#   windowclose   the window is destroyed from outside (xdotool windowclose) while the
#                 connection lives: the next operation that needs the window fails through the
#                 run time, the program takes its error route, and nothing is said to the server
#                 about the window any more (no Xlib error dump)
#   eightbit      an 8-bit screen, which SDL has no renderer for: one line naming that, status 2
#   stderrclosed  standard error closed at start (2>&-) and a report due after a few frames:
#                 the report reaches neither the X connection (which would stall the process on
#                 a reply that never comes) nor the trace
# server, xkill and snap: the process ends soon after the cut, with status 2, one line on
# standard error naming the display, and a trace whose last line is Runtime.End(2); nothing is
# torn down over the dead connection and nothing spins. server, xkill and windowclose are tried
# 10 times, snap 3 times. The time from each cut to the process's end is printed; a process
# still there 5 s after the cut fails the case as hanging.
# Exit: 0 passed, 1 failed, 77 skipped (a tool is missing; the reason is printed).
set -u

exe=${1:?usage: display_lost_test.sh EXECUTABLE CASE}
case_name=${2:?usage: display_lost_test.sh EXECUTABLE CASE}
program=$(basename "$exe")
caption="Orvane Demo"
runs=10
hang_ms=5000

for tool in Xvfb:xvfb xdotool:xdotool xkill:x11-apps identify:imagemagick; do
  if ! command -v "${tool%%:*}" >/dev/null 2>&1; then
    echo "SKIP: ${tool%%:*} is not installed (Debian package ${tool#*:})"
    exit 77
  fi
done
if [ ! -x "$exe" ]; then
  echo "FAIL: $exe is not an executable" >&2
  exit 1
fi

. "$(dirname "$0")/xvfb_server.sh"
work=$(mktemp -d)
program_pid=

finish() {
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
    kill -KILL "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
  fi
  xvfb_stop
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 143' TERM INT HUP

run_label=
fail() {
  echo "FAIL ($case_name${run_label:+, $run_label}): $*"
  if [ -s "$work/stderr" ]; then
    echo "--- the program's standard error:"
    cat "$work/stderr"
  fi
  if [ -s "$work/trace" ]; then
    echo "--- the trace's last lines:"
    tail -n 5 "$work/trace"
  fi
  exit 1
}

# Starts the program on $DISPLAY with a trace and the given extra environment.
start() {
  rm -f "$work/trace" "$work/stderr"
  env -u ORVANE_KEYS -u ORVANE_VIDEO -u ORVANE_FAILPOINTS ORVANE_TRACE="$work/trace" "$@" \
    "$exe" >/dev/null 2>"$work/stderr" &
  program_pid=$!
}

# Waits for the program's window to be shown, then gives it a moment in its main loop; sets
# $window.
wait_window() {
  window=
  for _ in $(seq 200); do
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended before showing its window"
    window=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -n1)
    if [ -n "$window" ]; then
      sleep 0.2
      return 0
    fi
    sleep 0.05
  done
  fail "no window named \"$caption\" shown within 10 s"
}

# Runs COMMAND, which cuts the program off (true: nothing to cut, the program ends by itself),
# then waits for the program to end; sets $status, and $ms, the time from the cut to the end.
#   cut_and_wait WHAT COMMAND [ARG...]
cut_and_wait() {
  local t1 t2
  cut=$1
  shift
  t1=$(date +%s%N)
  "$@" >/dev/null || fail "cannot cut the program off: $*"
  while kill -0 "$program_pid" 2>/dev/null; do
    t2=$(date +%s%N)
    if [ $(((t2 - t1) / 1000000)) -ge "$hang_ms" ]; then
      fail "still running $hang_ms ms after $cut ($(ps -o stat=,pcpu= -p "$program_pid" |
        awk '{print "state " $1 ", " $2 " % of a core"}'))"
    fi
    sleep 0.01
  done
  t2=$(date +%s%N)
  wait "$program_pid"
  status=$?
  program_pid=
  ms=$(((t2 - t1) / 1000000))
}

last_trace_line() {
  tail -n 1 "$work/trace" 2>/dev/null
}

no_xlib_dump() {
  if grep -q "X Error of failed request" "$work/stderr"; then
    fail "Xlib's error dump on standard error"
  fi
}

# The display is gone: status 2, one line naming it, the trace ended.
check_display_gone() {
  local display=$1
  [ "$status" -eq 2 ] || fail "ended with status $status, not 2"
  no_xlib_dump
  # The keyboard's own connection may be the first to find the server gone, and says so.
  [ "$(wc -l <"$work/stderr")" -eq 1 ] && grep -qE \
    "^$program: the X display \"$display\" is gone( \(the keyboard's connection broke\))?\$" \
    "$work/stderr" || fail "standard error is not the one line naming the display $display"
  [ "$(last_trace_line)" = "Runtime.End(2)" ] || fail "the trace does not end with Runtime.End(2)"
}

# A whole PNG of width x height that is not one flat colour (the shown frame has a ship and text).
check_snap() {
  local file=$1 expected=$2 info
  [ -f "$file" ] || fail "the snap $(basename "$file") was not written"
  [ "$(tail -c 12 "$file" | od -An -tx1 | tr -d ' \n')" = 0000000049454e44ae426082 ] ||
    fail "the snap $(basename "$file") does not end with PNG's IEND chunk: cut short"
  info=$(identify -format '%wx%h %k' "$file" 2>&1) ||
    fail "the snap $(basename "$file") cannot be read: $info"
  [ "${info% *}" = "$expected" ] || fail "the snap is ${info% *}, not $expected"
  [ "${info#* }" -gt 1 ] || fail "the snap is one flat colour: not the shown frame"
}

max_ms=
note_time() {
  echo "${run_label:-the run}: ended $ms ms after $cut"
  [ "$ms" -gt "${max_ms:-0}" ] && max_ms=$ms
}

case "$case_name" in
  server | snap)
    [ "$case_name" = snap ] && runs=3
    printf 'hold 100000\nsnap end.png\n' >"$work/keys"
    for run in $(seq "$runs"); do
      run_label="run $run"
      rm -f "$work/end.png"
      xvfb_start 1024x600x24 || exit 1
      display=$DISPLAY
      if [ "$case_name" = snap ]; then start ORVANE_KEYS="$work/keys"; else start; fi
      wait_window
      cut_and_wait "the X server was killed" kill "$xvfb_pid"
      xvfb_stop
      check_display_gone "$display"
      [ "$case_name" = snap ] && check_snap "$work/end.png" 640x480
      note_time
    done
    ;;

  xkill)
    xvfb_start 1024x600x24 || exit 1
    for run in $(seq "$runs"); do
      run_label="run $run"
      start
      wait_window
      cut_and_wait "xkill -id" xkill -id "$window"
      check_display_gone "$DISPLAY"
      note_time
    done
    ;;

  windowclose)
    xvfb_start 1024x600x24 || exit 1
    lost='the window was destroyed from outside'
    for run in $(seq "$runs"); do
      run_label="run $run"
      start
      wait_window
      cut_and_wait "xdotool windowclose" xdotool windowclose "$window"
      [ "$status" -eq 2 ] || fail "ended with status $status, not 2"
      no_xlib_dump
      [ "$(wc -l <"$work/stderr")" -eq 1 ] && grep -q \
        "^$program: run-time error -2147467259: sdl video: cannot .*: $lost\$" "$work/stderr" ||
        fail "standard error is not one line reporting that $lost"
      # The operation that met the lost window fails through the run time's error door, and the
      # error route (ExitProgram) runs: the display's restore fails too and is what is reported.
      met=$(grep -n -m1 -E "^(Runtime\.DoEvents|DirectDrawSurface7#1\.Flip)\(.*\) -> fail -2147467259 \"sdl video: .*: $lost\"\$" \
        "$work/trace" | cut -d: -f1)
      [ -n "$met" ] || fail "neither DoEvents nor Flip failed with \"$lost\" in the trace"
      tail -n +"$met" "$work/trace" |
        grep -q "^DirectDraw7\.RestoreDisplayMode() -> fail -2147467259 \"sdl video: .*: $lost\"\$" ||
        fail "the error route did not try to restore the display after that"
      [ "$(tail -n 2 "$work/trace" | head -n 1)" = "Runtime.Report(-2147467259, \"sdl video: cannot restore the mode: $lost\")" ] ||
        fail "the trace does not end with the report of the failed restore"
      [ "$(last_trace_line)" = "Runtime.End(2)" ] || fail "the trace does not end with Runtime.End(2)"
      note_time
    done
    xdotool getmouselocation >/dev/null 2>&1 || fail "the X server did not live on"
    ;;

  eightbit)
    # SDL finds no renderer for an 8-bit visual: the platform cannot start, and says so.
    xvfb_start 640x480x8 || exit 1
    start
    cut_and_wait "its start" true
    [ "$status" -eq 2 ] || fail "ended with status $status, not 2"
    [ "$(wc -l <"$work/stderr")" -eq 1 ] &&
      grep -q "^$program: sdl video: cannot create a renderer: ." "$work/stderr" ||
      fail "standard error is not one line saying that no renderer can be made"
    [ "$(last_trace_line)" = "Runtime.End(2)" ] || fail "the trace does not end with Runtime.End(2)"
    echo "said: $(cat "$work/stderr")"
    ;;

  stderrclosed)
    # A flip fails in the main loop, and restoring the display fails inside the error route: no
    # handler is left, and the run time reports it on standard error, which is closed. The run is
    # scripted (a long hold), so that no message box waits for a click.
    xvfb_start 1024x600x24 || exit 1
    printf 'hold 100000\n' >"$work/keys"
    failpoints='DirectDrawSurface7.Flip@3;DirectDraw7.RestoreDisplayMode@1+'
    for trace in none file; do
      # Without a trace the X connection is the first file the process opens; with one, the
      # trace file is.
      run_label="trace: $trace"
      rm -f "$work/trace"
      traced=(-u ORVANE_TRACE)
      [ "$trace" = file ] && traced=(ORVANE_TRACE="$work/trace")
      env -u ORVANE_VIDEO "${traced[@]}" ORVANE_KEYS="$work/keys" ORVANE_FAILPOINTS="$failpoints" \
        "$exe" >/dev/null 2>&- &
      program_pid=$!
      cut_and_wait "its start" true
      [ "$status" -eq 2 ] || fail "ended with status $status, not 2"
      if [ "$trace" = file ]; then
        grep -q '^Runtime\.Report(-2147467259, "injected failure")$' "$work/trace" ||
          fail "the trace has no Runtime.Report"
        [ "$(last_trace_line)" = "Runtime.End(2)" ] ||
          fail "the trace does not end with Runtime.End(2)"
        if grep -q "run-time error" "$work/trace"; then
          fail "the report meant for standard error was written into the trace"
        fi
      fi
      note_time
    done
    ;;

  *)
    echo "unknown case \"$case_name\": server xkill snap windowclose eightbit stderrclosed" >&2
    exit 1
    ;;
esac
[ -n "$max_ms" ] && echo "longest: $max_ms ms from the cut to the end"
echo "PASS ($case_name)"
