#!/bin/bash
# bench/screen_cost.sh [BUILD_DIR [SECONDS [ROUNDS]]]: what showing orvane2 on a screen costs the
# machine, beside a floor measured at the same time.
#
# Under an X server of its own (Xvfb) at 1920 x 1080 and at 2560 x 1440, it runs orvane2 full
# screen with keys held and takes, over SECONDS seconds (default 6) after a warm-up of a second
# and a half, the CPU time of the program and of the X server together (see cpu_time), and the
# CPU time of the floor over the same seconds: orvane_frame_floor, a process that wakes 60 times
# a second and fills a 640 x 480 frame, sending nothing, which runs beside every measurement. The
# flips a second come from a second, shorter run of the same program and case with its trace
# (ORVANE_TRACE): the trace writes a line for every operation, which would add to the CPU time.
# ROUNDS (default 3) repeats everything; the table gives each figure's median over the rounds,
# and the lowest and highest total, which show how much the machine's load moved them.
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
#                  what changed (SDL_RENDER_DRIVER=opengl; Mesa's llvmpipe under Xvfb)
#   whole          every frame scaled and sent whole, as before damage was tracked (the module
#                  built with ORVANE_PRESENT_WHOLE_FRAMES, BUILD_DIR/bench-whole-frames/)
#   peer: SDL GL   the peer: every frame uploaded whole into a streaming texture and drawn by SDL's
#                  OpenGL renderer, as an SDL program does (the whole-frame build, opengl)
#
# Output: the table and the goals on standard output, the table as tab-separated values in
# BUILD_DIR/bench-results/screen_cost.tsv, every measurement in screen_cost-runs.tsv (and on
# standard error as it is made). Needs Xvfb (Debian package xvfb). Exit status 1 when a program
# does not start or ends early.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-6}
rounds=${3:-3}
rate_seconds=2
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
# In memory where it can be: the rate runs write their trace all the time.
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
xvfb_pid=
floor_pid=
program_pid=
stop() {
  for pid in $program_pid $floor_pid $xvfb_pid; do
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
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

# The CPU time of a process so far, in nanoseconds: the run time the kernel keeps for each of its
# threads (/proc/PID/task/TID/schedstat), which /proc/PID/stat reports as utime + stime in 10 ms
# ticks; summed over the threads, and with the threads' ids, so that a thread that ends between
# two readings shows. Without per-thread figures (a kernel without schedstat) it is utime +
# stime.
cpu_time() {
  local pid=$1
  if [ -r "/proc/$pid/schedstat" ]; then
    awk '{ ns += $1 } END { printf "%.0f", ns }' /proc/"$pid"/task/*/schedstat
    echo " $(ls "/proc/$pid/task" | tr '\n' ,)"
  else
    sed 's/^.*) //' "/proc/$pid/stat" |
      awk -v hz="$(getconf CLK_TCK)" '{ printf "%.0f stat\n", ($12 + $13) * 1e9 / hz }'
  fi
}

# Nanoseconds between two readings of cpu_time; says so when the threads changed in between.
cpu_spent() {
  local before=($1) after=($2)
  if [ "${before[1]}" != "${after[1]}" ]; then
    echo "screen_cost: the threads of a process changed while it was measured" >&2
  fi
  echo $((after[0] - before[0]))
}

flips() {
  if [ -f "$work/trace" ]; then grep -c '\.Flip(' "$work/trace"; else echo 0; fi
}

# start_program CASE PROGRAM TRACE [VAR=VALUE...]: starts orvane2 for the case, with its trace
# written to TRACE when that is not empty; sets program_pid.
start_program() {
  local case_name=$1 program=$2 trace=$3
  shift 3
  local unset=() set=(ORVANE_VIDEO=sdl)
  if [ "$case_name" = still-x ]; then
    unset+=(-u ORVANE_KEYS)
  else
    set+=(ORVANE_KEYS="$work/$case_name.keys")
  fi
  if [ -n "$trace" ]; then
    set+=(ORVANE_TRACE="$trace")
  else
    unset+=(-u ORVANE_TRACE)
  fi
  env "${unset[@]}" "${set[@]}" "$@" "$program" 2>"$work/stderr" &
  program_pid=$!
}

stop_program() {
  kill -KILL "$program_pid"
  wait "$program_pid" 2>/dev/null
  program_pid=
}

still_running() {
  if ! kill -0 "$program_pid" 2>/dev/null; then
    echo "screen_cost: $1: the program ended:" >&2
    cat "$work/stderr" >&2
    exit 1
  fi
}

# measure RESOLUTION CASE WAY PROGRAM [VAR=VALUE...]: the flips a second from a traced run, then
# the CPU time of an untraced one beside the floor's; appends a line to the runs file.
measure() {
  local resolution=$1 case_name=$2 way=$3 program=$4
  shift 4
  local what="$resolution $case_name $way"
  rm -f "$work/trace"
  start_program "$case_name" "$program" "$work/trace" "$@"
  for _ in $(seq 100); do
    [ "$(flips)" -ge 60 ] && break
    sleep 0.1
  done
  still_running "$what"
  local t1 f1 t2 f2
  t1=$(date +%s%N) f1=$(flips)
  sleep "$rate_seconds"
  t2=$(date +%s%N) f2=$(flips)
  stop_program
  local rate
  rate=$(awk -v f=$((f2 - f1)) -v t=$((t2 - t1)) 'BEGIN { printf "%.1f", f / t * 1e9 }')

  start_program "$case_name" "$program" "" "$@"
  sleep 1.5
  still_running "$what"
  local p1 x1 l1 p2 x2 l2
  t1=$(date +%s%N) p1=$(cpu_time "$program_pid") x1=$(cpu_time "$xvfb_pid")
  l1=$(cpu_time "$floor_pid")
  sleep "$seconds"
  t2=$(date +%s%N) p2=$(cpu_time "$program_pid") x2=$(cpu_time "$xvfb_pid")
  l2=$(cpu_time "$floor_pid")
  still_running "$what"
  stop_program
  # Percent of one core: CPU time / wall time * 100.
  awk -v r="$resolution" -v c="$case_name" -v w="$way" -v t=$((t2 - t1)) \
    -v p="$(cpu_spent "$p1" "$p2")" -v x="$(cpu_spent "$x1" "$x2")" \
    -v l="$(cpu_spent "$l1" "$l2")" -v f="$rate" -v round="$round" 'BEGIN {
      printf "%s\t%s\t%s\t%.3f\t%.3f\t%.3f\t%s\t%d\n", r, c, w, p / t * 100, x / t * 100,
        l / t * 100, f, round
    }' | tee -a "$runs" >&2
}

printf 'resolution\tcase\tway\tprogram_pct\txserver_pct\tfloor_pct\tflips_per_s\tround\n' >"$runs"
for round in $(seq "$rounds"); do
  for resolution in 1920x1080 2560x1440; do
    start_xvfb "$resolution"
    "$floor" &
    floor_pid=$!
    for case_name in still still-x turn zoom backdrop; do
      measure "$resolution" "$case_name" "damage" "$ours" SDL_RENDER_DRIVER=
      measure "$resolution" "$case_name" "damage, GL" "$ours" SDL_RENDER_DRIVER=opengl
      measure "$resolution" "$case_name" "whole" "$whole" SDL_RENDER_DRIVER=
      measure "$resolution" "$case_name" "peer: SDL GL" "$whole" SDL_RENDER_DRIVER=opengl
    done
    kill "$floor_pid"
    wait "$floor_pid" 2>/dev/null
    floor_pid=
    stop_xvfb
  done
  echo "round $round of $rounds done" >&2
done

# The medians over the rounds. Over floor is the median of each run's total less the floor's
# CPU time over the same seconds; the floor row is the median of the floor over all runs.
awk -F'\t' '
  function sorted(list, a,   n, i, j, t) {
    n = split(list, a, " ")
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; --j) {
      t = a[j]; a[j] = a[j - 1]; a[j - 1] = t
    }
    return n
  }
  function median(list,   a, n) {
    n = sorted(list, a)
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  function low(list,   a) { sorted(list, a); return a[1] }
  function high(list,   a) { return a[sorted(list, a)] }
  NR > 1 {
    key = $1 "\t" $2 "\t" $3
    if (!(key in p)) order[++n] = key
    p[key] = p[key] " " $4; x[key] = x[key] " " $5; t[key] = t[key] " " ($4 + $5)
    over[key] = over[key] " " ($4 + $5 - $6); f[key] = f[key] " " $7
    floors[$1] = floors[$1] " " $6
  }
  END {
    printf "resolution\tcase\tway\tprogram %%\tX server %%\ttotal %%\tlowest-highest\t"
    printf "over floor\tflips/s\tus/frame\n"
    for (i = 1; i <= n; ++i) {
      key = order[i]; split(key, k, "\t")
      if (!(k[1] in shown)) {
        shown[k[1]] = 1
        printf "%s\tfloor\tfloor\t%.2f\t0.00\t%.2f\t%.2f-%.2f\t+0.00\t60.0\t%.0f\n", k[1],
          median(floors[k[1]]), median(floors[k[1]]), low(floors[k[1]]), high(floors[k[1]]),
          median(floors[k[1]]) / 100 / 60 * 1e6
      }
      total = median(t[key]); fm = median(f[key])
      printf "%s\t%.2f\t%.2f\t%.2f\t%.2f-%.2f\t%+.2f\t%.1f\t%.0f\n", key, median(p[key]),
        median(x[key]), total, low(t[key]), high(t[key]), median(over[key]), fm,
        (fm > 0 ? total / 100 / fm * 1e6 : 0)
    }
  }' "$runs" >"$table"
column -t -s "$(printf '\t')" "$table"

# The goals, at 1920 x 1080: a still picture at most 1 point of a core above the floor, turning
# at most 3, every pixel changing no worse than sending every frame whole, and the flips of the
# damage way as many as the whole way's.
echo
awk -F'\t' '
  NR > 1 && $1 == "1920x1080" {
    over[$2 "/" $3] = $8; total[$2 "/" $3] = $6; rate[$2 "/" $3] = $9
  }
  function goal(what, figure, limit) {
    printf "goal: %s: %+.2f, at most %+.2f: %s\n", what, figure, limit,
      (figure <= limit ? "met" : "MISSED")
  }
  END {
    goal("still, damage, over the floor", over["still/damage"], 1)
    goal("turn, damage, over the floor", over["turn/damage"], 3)
    goal("backdrop, damage less whole", total["backdrop/damage"] - total["backdrop/whole"], 0)
    for (c in rate) if (c ~ /\/damage$/) {
      split(c, name, "/")
      printf "flips a second, %s: damage %.1f, whole %.1f\n", name[1], rate[c],
        rate[name[1] "/whole"]
    }
  }' "$table"
# The backdrop comparison round by round: the two ran one after the other, in the same load.
awk -F'\t' '
  NR > 1 && $1 == "1920x1080" && $2 == "backdrop" && $3 == "damage" { d[$8] = $4 + $5 }
  NR > 1 && $1 == "1920x1080" && $2 == "backdrop" && $3 == "whole" { w[$8] = $4 + $5 }
  END {
    printf "backdrop at 1920x1080, damage less whole, round by round:"
    for (r = 1; r in d; ++r) printf " %+.2f", d[r] - w[r]
    printf "\n"
  }' "$runs"
