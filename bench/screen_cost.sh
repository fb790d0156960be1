#!/bin/bash
# bench/screen_cost.sh [BUILD_DIR [SECONDS [ROUNDS]]]: what showing orvane2 on a screen costs the
# machine. Under an X server of its own (Xvfb) at 1920 x 1080 and at 2560 x 1440, it runs
# orvane2 full screen with keys held, and takes the CPU time of the program and of the X server
# together (utime + stime from /proc/PID/stat) over SECONDS seconds (default 6) after a warm-up
# of about a second, and the flips a second (from the program's trace, ORVANE_TRACE, which every
# run writes alike). ROUNDS (default 3) repeats everything; the table gives each figure's median
# over the rounds.
#
# Cases (keys held through the whole run, from a key script, ORVANE_KEYS):
#   still     no key down: every frame is the same
#   still-x   the same with the X keyboard instead of a key script, as when somebody runs it: each
#             pass asks the X server for the keyboard's state
#   turn      Right: both ships turn, one frame of 40 a pass
#   zoom      O for 90 passes, then I for 90, over and over: the ships shrink and grow
#   backdrop  Up: the backdrop's value steps every pass, so every pixel changes every pass
# Ways of presenting, each the same program:
#   damage         orvane2 as built: only what changed is scaled and sent (the driver's own choice
#                  under Xvfb: straight into the window's pixels)
#   damage, GL     the same through SDL's OpenGL renderer and a streaming texture, uploading only
#                  what changed (SDL_RENDER_DRIVER=opengl)
#   whole          every frame scaled and sent whole, as before damage was tracked (the module
#                  built with ORVANE_PRESENT_WHOLE_FRAMES, BUILD_DIR/bench-whole-frames/)
#   peer: SDL GL   the peer: every frame uploaded whole into a streaming texture and drawn by SDL's
#                  OpenGL renderer, as an SDL program does (the whole-frame build, opengl)
# and the floor: orvane_frame_floor, a process that wakes 60 times a second and fills a 640 x 480
# frame, sending nothing (the X server beside it idle).
#
# Output: the table on standard output and as tab-separated values in
# BUILD_DIR/bench-results/screen_cost.tsv; every measurement in screen_cost-runs.tsv.
# Needs Xvfb (Debian package xvfb). Exit status 1 when a program does not start or ends early.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-6}
rounds=${3:-3}
build=$(cd "$build" && pwd)
ours=$build/bin/orvane2
whole=$build/bench-whole-frames/orvane2
floor=$build/bin/orvane_frame_floor
for program in "$ours" "$whole" "$floor"; do
  if [ ! -x "$program" ]; then
    echo "screen_cost: $program is missing: build with -DORVANE_BENCH=ON first" >&2
    exit 1
  fi
done
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "screen_cost: Xvfb is not installed (Debian package xvfb)" >&2
  exit 1
fi
results=$build/bench-results
mkdir -p "$results"
runs=$results/screen_cost-runs.tsv
table=$results/screen_cost.tsv
work=$(mktemp -d)
xvfb_pid=
program_pid=
stop() {
  [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 143' TERM INT HUP

# The key scripts of the cases.
printf 'hold 2147483647\n' >"$work/still.keys"
printf 'hold 2147483647 RIGHT\n' >"$work/turn.keys"
for _ in $(seq 1000); do printf 'hold 90 O\nhold 90 I\n'; done >"$work/zoom.keys"
printf 'hold 2147483647 UP\n' >"$work/backdrop.keys"

start_xvfb() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "$1x24" -br -nolisten tcp -noreset 3>"$work/display" \
    2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  if [ ! -s "$work/display" ]; then
    echo "screen_cost: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$(head -n1 "$work/display")"
}

stop_xvfb() {
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
}

# utime + stime of a process, in clock ticks.
ticks() {
  sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

flips() {
  if [ -f "$work/trace" ]; then grep -c '\.Flip(' "$work/trace"; else echo 0; fi
}

# measure RESOLUTION CASE WAY PROGRAM [VAR=VALUE...]: runs PROGRAM for the case, appends a line
# to the runs file.
measure() {
  local resolution=$1 case_name=$2 way=$3 program=$4
  shift 4
  rm -f "$work/trace"
  if [ "$case_name" = floor ]; then
    "$program" &
  elif [ "$case_name" = still-x ]; then
    env -u ORVANE_KEYS ORVANE_VIDEO=sdl ORVANE_TRACE="$work/trace" "$@" "$program" \
      2>"$work/stderr" &
  else
    env ORVANE_VIDEO=sdl ORVANE_KEYS="$work/$case_name.keys" ORVANE_TRACE="$work/trace" "$@" \
      "$program" 2>"$work/stderr" &
  fi
  program_pid=$!
  # Warm-up: the window is up and about a second of passes has gone by.
  sleep 0.5
  for _ in $(seq 100); do
    [ "$case_name" = floor ] || [ "$(flips)" -ge 60 ] && break
    sleep 0.1
  done
  sleep 0.5
  if ! kill -0 "$program_pid" 2>/dev/null; then
    echo "screen_cost: $resolution $case_name $way: the program ended:" >&2
    cat "$work/stderr" >&2
    exit 1
  fi
  local t1 p1 x1 f1 t2 p2 x2 f2
  t1=$(date +%s%N) p1=$(ticks "$program_pid") x1=$(ticks "$xvfb_pid") f1=$(flips)
  sleep "$seconds"
  t2=$(date +%s%N) p2=$(ticks "$program_pid") x2=$(ticks "$xvfb_pid") f2=$(flips)
  kill -KILL "$program_pid"
  wait "$program_pid" 2>/dev/null
  program_pid=
  local hz
  hz=$(getconf CLK_TCK)
  # Percent of one core: ticks / hz / seconds * 100.
  awk -v r="$resolution" -v c="$case_name" -v w="$way" -v t=$(((t2 - t1) / 1000)) \
    -v p=$((p2 - p1)) -v x=$((x2 - x1)) -v f=$((f2 - f1)) -v hz="$hz" 'BEGIN {
      s = t / 1e6
      printf "%s\t%s\t%s\t%.2f\t%.2f\t%.1f\n", r, c, w, p / hz / s * 100, x / hz / s * 100,
        (c == "floor" ? 60 : f / s)
    }' | tee -a "$runs" >&2
}

printf 'resolution\tcase\tway\tprogram_pct\txserver_pct\tflips_per_s\n' >"$runs"
for round in $(seq "$rounds"); do
  for resolution in 1920x1080 2560x1440; do
    start_xvfb "$resolution"
    measure "$resolution" floor floor "$floor"
    for case_name in still still-x turn zoom backdrop; do
      measure "$resolution" "$case_name" "damage" "$ours" SDL_RENDER_DRIVER=
      measure "$resolution" "$case_name" "damage, GL" "$ours" SDL_RENDER_DRIVER=opengl
      measure "$resolution" "$case_name" "whole" "$whole" SDL_RENDER_DRIVER=
      measure "$resolution" "$case_name" "peer: SDL GL" "$whole" SDL_RENDER_DRIVER=opengl
    done
    stop_xvfb
  done
  echo "round $round of $rounds done" >&2
done

# The medians over the rounds, each beside the floor of its resolution.
awk -F'\t' '
  function median(list,   n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; --j) {
      t = a[j]; a[j] = a[j - 1]; a[j - 1] = t
    }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  NR > 1 {
    key = $1 "\t" $2 "\t" $3
    if (!(key in p)) order[++n] = key
    p[key] = p[key] " " $4; x[key] = x[key] " " $5; f[key] = f[key] " " $6
    if ($2 == "floor") floorkey[$1] = key
  }
  END {
    printf "resolution\tcase\tway\tprogram %%\tX server %%\ttotal %%\tover floor\tflips/s\tus/frame\n"
    for (i = 1; i <= n; ++i) {
      key = order[i]; split(key, k, "\t")
      pm = median(p[key]); xm = median(x[key]); fm = median(f[key]); total = pm + xm
      fk = floorkey[k[1]]; fl = median(p[fk]) + median(x[fk])
      printf "%s\t%.2f\t%.2f\t%.2f\t%+.2f\t%.1f\t%.0f\n", key, pm, xm, total, total - fl, fm,
        (fm > 0 ? total / 100 / fm * 1e6 : 0)
    }
  }' "$runs" >"$table"
column -t -s "$(printf '\t')" "$table"

# The goals, at 1920 x 1080: a still picture at most 1 point of a core above the floor, turning
# at most 3, every pixel changing no worse than sending every frame whole.
echo
awk -F'\t' '
  NR > 1 && $1 == "1920x1080" { total[$2 "/" $3] = $6 }
  END {
    floor = total["floor/floor"]
    printf "goal: still, damage, at most floor + 1: %.2f (floor %.2f): %s\n", total["still/damage"],
      floor, (total["still/damage"] <= floor + 1 ? "met" : "MISSED")
    printf "goal: turn, damage, at most floor + 3: %.2f: %s\n", total["turn/damage"],
      (total["turn/damage"] <= floor + 3 ? "met" : "MISSED")
    printf "goal: backdrop, damage, no worse than whole: %.2f against %.2f: %s\n",
      total["backdrop/damage"], total["backdrop/whole"],
      (total["backdrop/damage"] <= total["backdrop/whole"] ? "met" : "missed by " \
        sprintf("%.2f", total["backdrop/damage"] - total["backdrop/whole"]) " points")
  }' "$table"
