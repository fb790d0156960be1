#!/bin/bash
# bench/screen_cost.sh [BUILD_DIR [SECONDS [ROUNDS]]]: what showing orvane2 on a screen costs the
# machine, beside a floor measured at the same time. ORVANE_BEFORE=PATH (optional) names an orvane2
# built from an earlier revision, measured as one more way, "before".
#
# At 1920 x 1080 and at 2560 x 1440, each under an X server of its own (Xvfb), it runs orvane2
# full screen with keys held and takes, over SECONDS seconds (default 6) after a warm-up of a
# second and a half, the CPU time of the program and of its X server together (see cpu_time), and
# the CPU time of the floor over the same seconds: orvane_frame_floor, a process that wakes 60
# times a second and fills a 640 x 480 frame, sending nothing, which runs beside every
# measurement. The flips a second come from a second, shorter run of the same program and case
# with its trace (ORVANE_TRACE): the trace writes a line for every operation, which would add to
# the CPU time. ROUNDS (default 3) repeats everything; the table gives each figure's median over
# the rounds, and the lowest and highest total, which show how much the machine's load moved
# them.
#
# The ways that send from the processor (damage, whole, before) run at the same time, each on
# its own X server, so that the goals compare figures taken in the same load: on a shared machine
# the load moves a figure from one run to the next by more than the differences sought. The
# OpenGL ways take much of a core each (llvmpipe) and run one at a time.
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
#   whole          every frame scaled and sent whole, as before damage was tracked, by today's
#                  scaler (the module built with ORVANE_PRESENT_WHOLE_FRAMES,
#                  BUILD_DIR/bench-whole-frames/): exactly the damage way less finding the damage
#   before         ORVANE_BEFORE's program as it is, when given (for example the revision before
#                  damage was tracked: every frame whole, by the scaler of that time)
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
before=${ORVANE_BEFORE:-}
for program in "$ours" "$whole" "$floor"; do
  if [ ! -x "$program" ]; then
    echo "screen_cost: $program is missing: build with -DORVANE_BENCH=ON first" >&2
    exit 1
  fi
done
if [ -n "$before" ] && { [ ! -f "$before" ] || [ ! -x "$before" ]; }; then
  echo "screen_cost: ORVANE_BEFORE=$before is not a program that can be run" >&2
  exit 1
fi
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
xvfb_pids=()
displays=()
program_pids=()
floor_pid=
stop() {
  for pid in "${program_pids[@]}" $floor_pid "${xvfb_pids[@]}"; do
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

. "$root/tests/window/xvfb_server.sh"

# start_xvfb SLOT RESOLUTION: an X server for the program in SLOT; sets xvfb_pids[SLOT] and
# displays[SLOT].
start_xvfb() {
  xvfb_start "$2x24" || exit 1
  xvfb_pids[$1]=$xvfb_pid
  displays[$1]=$DISPLAY
  xvfb_pid=  # stopped with the others by stop_xvfbs
}

stop_xvfbs() {
  for pid in "${xvfb_pids[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  xvfb_pids=()
  displays=()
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

# The flips the program in SLOT has traced so far.
flips() {
  if [ -f "$work/trace.$1" ]; then grep -c '\.Flip(' "$work/trace.$1"; else echo 0; fi
}

# The ways: a name, the program and the renderer SDL is asked for (none: the driver's choice).
way_names=("damage" "whole")
way_programs=("$ours" "$whole")
way_renderers=("" "")
if [ -n "$before" ]; then
  way_names+=("before")
  way_programs+=("$before")
  way_renderers+=("")
fi
light=($(seq 0 $((${#way_names[@]} - 1))))
way_names+=("damage, GL" "peer: SDL GL")
way_programs+=("$ours" "$whole")
way_renderers+=(opengl opengl)
heavy="$((${#way_names[@]} - 2)) $((${#way_names[@]} - 1))"

# start_program SLOT WAY CASE TRACE: starts the way's program for the case on SLOT's X server,
# with its trace written to TRACE when that is not empty; sets program_pids[SLOT].
start_program() {
  local slot=$1 way=$2 case_name=$3 trace=$4
  local unset=() set=(ORVANE_VIDEO=sdl DISPLAY="${displays[slot]}")
  set+=(SDL_RENDER_DRIVER="${way_renderers[way]}")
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
  env "${unset[@]}" "${set[@]}" "${way_programs[way]}" 2>"$work/stderr.$slot" &
  program_pids[slot]=$!
}

stop_programs() {
  for pid in "${program_pids[@]}"; do
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
  done
  program_pids=()
}

still_running() {
  local slot
  for slot in "${!program_pids[@]}"; do
    if ! kill -0 "${program_pids[slot]}" 2>/dev/null; then
      echo "screen_cost: $1 ${way_names[${group[slot]}]}: the program ended:" >&2
      cat "$work/stderr.$slot" >&2
      exit 1
    fi
  done
}

# measure RESOLUTION CASE WAY...: runs the ways at the same time, each on an X server of its own,
# so that their figures are taken in the same load: the flips a second from traced runs, then
# the CPU time of untraced ones beside the floor's; appends a line a way to the runs file. The
# ways take the X servers in a different order each round.
measure() {
  local resolution=$1 case_name=$2
  shift 2
  group=("$@")
  local what="$resolution $case_name" slot
  for slot in "${!group[@]}"; do
    rm -f "$work/trace.$slot"
    start_program "$slot" "${group[slot]}" "$case_name" "$work/trace.$slot"
  done
  for _ in $(seq 100); do
    local ready=1
    for slot in "${!group[@]}"; do [ "$(flips "$slot")" -ge 60 ] || ready=0; done
    [ "$ready" = 1 ] && break
    sleep 0.1
  done
  still_running "$what"
  local t1 t2 f1=() f2=() rates=()
  t1=$(date +%s%N)
  for slot in "${!group[@]}"; do f1[slot]=$(flips "$slot"); done
  sleep "$rate_seconds"
  t2=$(date +%s%N)
  for slot in "${!group[@]}"; do f2[slot]=$(flips "$slot"); done
  stop_programs
  for slot in "${!group[@]}"; do
    rates[slot]=$(awk -v f=$((f2[slot] - f1[slot])) -v t=$((t2 - t1)) \
      'BEGIN { printf "%.1f", f / t * 1e9 }')
  done

  for slot in "${!group[@]}"; do start_program "$slot" "${group[slot]}" "$case_name" ""; done
  sleep 1.5
  still_running "$what"
  local p1=() x1=() l1 p2=() x2=() l2
  t1=$(date +%s%N)
  for slot in "${!group[@]}"; do
    p1[slot]=$(cpu_time "${program_pids[slot]}") x1[slot]=$(cpu_time "${xvfb_pids[slot]}")
  done
  l1=$(cpu_time "$floor_pid")
  sleep "$seconds"
  t2=$(date +%s%N)
  for slot in "${!group[@]}"; do
    p2[slot]=$(cpu_time "${program_pids[slot]}") x2[slot]=$(cpu_time "${xvfb_pids[slot]}")
  done
  l2=$(cpu_time "$floor_pid")
  still_running "$what"
  stop_programs
  # Percent of one core: CPU time / wall time * 100.
  for slot in "${!group[@]}"; do
    awk -v r="$resolution" -v c="$case_name" -v w="${way_names[${group[slot]}]}" \
      -v t=$((t2 - t1)) -v p="$(cpu_spent "${p1[slot]}" "${p2[slot]}")" \
      -v x="$(cpu_spent "${x1[slot]}" "${x2[slot]}")" -v l="$(cpu_spent "$l1" "$l2")" \
      -v f="${rates[slot]}" -v round="$round" 'BEGIN {
        printf "%s\t%s\t%s\t%.3f\t%.3f\t%.3f\t%s\t%d\n", r, c, w, p / t * 100, x / t * 100,
          l / t * 100, f, round
      }' | tee -a "$runs" >&2
  done
}

printf 'resolution\tcase\tway\tprogram_pct\txserver_pct\tfloor_pct\tflips_per_s\tround\n' >"$runs"
for round in $(seq "$rounds"); do
  for resolution in 1920x1080 2560x1440; do
    for slot in "${light[@]}"; do start_xvfb "$slot" "$resolution"; done
    "$floor" &
    floor_pid=$!
    # The light ways, turned by one X server a round.
    ordered=()
    for ((i = 0; i < ${#light[@]}; ++i)); do ordered+=("${light[(i + round) % ${#light[@]}]}"); done
    for case_name in still still-x turn zoom backdrop; do
      # The light ways together; the OpenGL ways, which take much of a core each on llvmpipe,
      # one at a time.
      measure "$resolution" "$case_name" "${ordered[@]}"
      for way in $heavy; do measure "$resolution" "$case_name" "$way"; done
    done
    kill "$floor_pid"
    wait "$floor_pid" 2>/dev/null
    floor_pid=
    stop_xvfbs
  done
  echo "round $round of $rounds done" >&2
done

# Sorting and the median of a list of figures parted by spaces, for the awk programs below.
awk_median='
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
'

# The medians over the rounds. Over floor is the median of each run's total less the floor's
# CPU time over the same seconds; the floor row is the median of the floor over all runs.
awk -F'\t' "$awk_median"'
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
# at most 3, every pixel changing no worse than the present before damage was tracked (the before
# way when given, else the whole way), and the flips of the damage way as many as the whole way's.
# Every pixel changing is judged by the median of the round-by-round differences, each between two
# runs made at the same time.
echo
awk -F'\t' -v before="$before" "$awk_median"'
  function goal(what, figure, limit) {
    printf "goal: %s: %+.2f, at most %+.2f: %s\n", what, figure, limit,
      (figure <= limit ? "met" : "MISSED")
  }
  # The runs file: each backdrop run at 1920 x 1080 by way and round.
  FILENAME == ARGV[1] && FNR > 1 && $1 == "1920x1080" && $2 == "backdrop" {
    run[$3, $8] = $4 + $5; rounds = $8 > rounds ? $8 : rounds
  }
  # The table: the medians.
  FILENAME == ARGV[2] && FNR > 1 && $1 == "1920x1080" {
    over[$2 "/" $3] = $8; rate[$2 "/" $3] = $9
  }
  function differences(way,   r, list) {
    printf "backdrop at 1920x1080, damage less %s, round by round:", way
    for (r = 1; r <= rounds; ++r) if ((way, r) in run) {
      printf " %+.2f", run["damage", r] - run[way, r]
      list = list " " (run["damage", r] - run[way, r])
    }
    printf "\n"
    return median(list)
  }
  END {
    goal("still, damage, over the floor", over["still/damage"], 1)
    goal("turn, damage, over the floor", over["turn/damage"], 3)
    strict = differences("whole")
    if (before != "") {
      printf "backdrop, damage less whole (the cost of finding the damage): median %+.2f\n", strict
      goal("backdrop, damage less before, median", differences("before"), 0)
    } else {
      goal("backdrop, damage less whole, median", strict, 0)
    }
    split("still still-x turn zoom backdrop", cases, " ")
    for (i = 1; i in cases; ++i) {
      printf "flips a second, %s: damage %.1f, whole %.1f\n", cases[i], rate[cases[i] "/damage"],
        rate[cases[i] "/whole"]
    }
  }' "$runs" "$table"
