#!/bin/bash
# Recording a live run (ORVANE_RECORD) on a real X server and playing it back headless (run under
# xvfb_run.sh):
#
#   xvfb_run.sh record_window_test.sh EXECUTABLE CASE
#
# Keys are held with xdotool while the program runs full screen with ORVANE_RECORD and
# ORVANE_TRACE. The recording is then played with ORVANE_KEYS on the headless driver, traced too.
# CASE:
#   escape  the run ends with Escape: the playback makes the same blits and fills (the trace's
#           Blt and BltColorFill lines) and ends with status 0 as well
#   signal  the run ends on SIGTERM: the recording is still a whole key script, of as many polls
#           as the run made; played with an Escape added, its blits and fills begin with the
#           run's
# Exit: 0 passed, 1 failed, 77 skipped (a tool is missing; the reason is printed).
set -u

exe=${1:?usage: record_window_test.sh EXECUTABLE CASE}
case_name=${2:?usage: record_window_test.sh EXECUTABLE CASE}
source "$(dirname "$0")/desktop_lib.sh"
desktop_setup

drawing() { grep -E '\.(Blt|BltColorFill)\(' "$1"; }

start ORVANE_RECORD="$work/record.keys" ORVANE_TRACE="$work/live.trace"
wait_window
# Each held across several frames (a tap shorter than a frame may not be seen), one pair at once.
for keys in Right Up o "Left Down" i; do
  # shellcheck disable=SC2086  # a pair is two words for xdotool
  xdotool keydown $keys
  sleep 0.4
  # shellcheck disable=SC2086
  xdotool keyup $keys
  sleep 0.2
done
# Keys are written in scan-code order: LEFT (203) before DOWN (208).
for name in RIGHT UP O "LEFT DOWN" I; do
  grep -q "^hold [0-9]* $name\$" "$work/record.keys" ||
    fail "no run of $name alone in the recording so far: $(tr '\n' ';' <"$work/record.keys")"
done

case "$case_name" in
  escape)
    end_with_escape
    env -u DISPLAY -u ORVANE_RECORD ORVANE_VIDEO=headless ORVANE_KEYS="$work/record.keys" \
      ORVANE_TRACE="$work/replay.trace" timeout 60 "$exe" 2>"$work/replay.stderr"
    status=$?
    [ "$status" -eq 0 ] || fail "the playback ended with status $status: $(cat "$work/replay.stderr")"
    drawing "$work/live.trace" >"$work/live.compare"
    drawing "$work/replay.trace" >"$work/replay.compare"
    ;;

  signal)
    end_with_signal TERM
    [ "$status" -eq 143 ] || fail "ended with status $status after SIGTERM, not by the signal"
    polls=$(grep -c 'GetDeviceStateKeyboard()' "$work/live.trace")
    recorded=$(awk '$1 == "hold" { n += $2 } END { print n + 0 }' "$work/record.keys")
    [ "$recorded" = "$polls" ] || fail "the recording holds $recorded polls, the run made $polls"
    echo "hold 1 ESC" >>"$work/record.keys"
    env -u DISPLAY -u ORVANE_RECORD ORVANE_VIDEO=headless ORVANE_KEYS="$work/record.keys" \
      ORVANE_TRACE="$work/replay.trace" timeout 60 "$exe" 2>"$work/replay.stderr"
    status=$?
    [ "$status" -eq 0 ] || fail "the playback ended with status $status: $(cat "$work/replay.stderr")"
    drawing "$work/live.trace" >"$work/live.compare"
    drawing "$work/replay.trace" | head -n "$(wc -l <"$work/live.compare")" >"$work/replay.compare"
    ;;

  *)
    echo "unknown case \"$case_name\": escape signal" >&2
    exit 1
    ;;
esac

[ -s "$work/live.compare" ] || fail "the run traced no blits"
if ! cmp -s "$work/live.compare" "$work/replay.compare"; then
  mkdir -p "$output"
  cp "$work/live.compare" "$output/record-$case_name-live.txt"
  cp "$work/replay.compare" "$output/record-$case_name-replay.txt"
  cp "$work/record.keys" "$output/record-$case_name.keys"
  echo "kept: $output/record-$case_name-{live,replay}.txt and record-$case_name.keys"
  fail "the playback draws otherwise: $(diff "$work/live.compare" "$work/replay.compare" | head -n 4)"
fi
echo "PASS ($case_name): $(wc -l <"$work/live.compare") blits and fills alike"
