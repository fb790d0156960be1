# What the tests of the program on an X server share (program_window_test.sh,
# wm_window_test.sh, platform_keys_window_test.sh, record_window_test.sh,
# wayland_window_test.sh): starting the program and helpers, finding windows, screenshots. Sourced,
# not run. The sourcing script sets exe (the program) and case_name, and calls desktop_setup
# first.

caption="Orvane Demo"
screen_w=1024
screen_h=600

# Skips (status 77) unless every named tool is installed; $1 names the Debian packages.
need() {
  local packages=$1
  shift
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed (Debian packages $packages)"
      exit 77
    fi
  done
}

# desktop_setup [without_display]: checks the tools, the display (unless the case runs without
# one) and the program; makes the work folder, which is removed at the end with every process
# the test started.
desktop_setup() {
  need "xdotool imagemagick x11-utils" xdotool import convert compare xwininfo
  if [ "${1:-}" != without_display ] && [ -z "${DISPLAY:-}" ]; then
    echo "FAIL: DISPLAY is not set: run this under xvfb_run.sh" >&2
    exit 1
  fi
  if [ ! -x "$exe" ]; then
    echo "FAIL: $exe is not an executable" >&2
    exit 1
  fi
  work=$(mktemp -d)
  output=${ORVANE_TEST_OUTPUT:-$PWD}
  program_pid=
  helper_pids=()
  keep=()
  trap desktop_finish EXIT
  trap 'exit 143' TERM INT HUP
}

desktop_finish() {
  xdotool keyup Escape Right Up Left alt Return F12 2>/dev/null
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
    kill -KILL "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
  fi
  for pid in "${helper_pids[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  [ ${#keep[@]} -gt 0 ] && mkdir -p "$output"
  for name in "${keep[@]}"; do
    if [ -f "$work/$name.png" ]; then
      cp "$work/$name.png" "$output/desktop-$(basename "$exe")-$case_name-$name.png" &&
        echo "kept: $output/desktop-$(basename "$exe")-$case_name-$name.png"
    fi
  done
  rm -rf "$work"
}

fail() {
  echo "FAIL ($case_name): $*"
  if [ -s "$work/stderr" ]; then
    echo "--- the program's standard error:"
    cat "$work/stderr"
  fi
  if [ -s "$work/wm.log" ]; then
    echo "--- the window manager's output:"
    tail -n 20 "$work/wm.log"
  fi
  exit 1
}

# Starts the program with the given extra environment; its own keyboard, not a key script.
start() {
  env -u ORVANE_KEYS -u ORVANE_VIDEO -u ORVANE_RECORD "$@" "$exe" >"$work/stdout" \
    2>"$work/stderr" &
  program_pid=$!
}

# Starts a helper in the background; it is ended with the test.
helper() {
  "$@" >>"$work/wm.log" 2>&1 &
  helper_pids+=($!)
}

# Retries a command for up to 5 s; its status.
eventually() {
  for _ in $(seq 50); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

# Waits for the program's window to be shown; sets $window.
wait_window() {
  window=
  for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended before showing its window"
    window=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -n1)
    [ -n "$window" ] && return 0
    sleep 0.1
  done
  fail "no window named \"$caption\" shown within 10 s"
}

# Sets X, Y (on the screen), WIDTH, HEIGHT of $window. (xdotool adds a window manager's frame
# offsets twice.)
geometry() {
  local info
  info=$(xwininfo -id "$window" 2>/dev/null)
  X=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  Y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info")
  HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
}

covers_screen() {
  geometry
  [ "$X $Y $WIDTH $HEIGHT" = "0 0 $screen_w $screen_h" ]
}

has_focus() {
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}

# Gives the focus to a window through the window manager (_NET_ACTIVE_WINDOW), as a click would.
# Asked again until it takes: a manager ignores the request for a window it does not manage yet,
# as a window just found by its name may be.
activate() {
  ask_focus() {
    timeout 5 xdotool windowactivate "$1" >/dev/null 2>&1
    sleep 0.1
    has_focus "$1"
  }
  eventually ask_focus "$1" || fail "cannot give the focus to window $1 ($2)"
}

shot() {
  import -window root "$work/$1.png" || fail "cannot take a screenshot"
}

# The box around every pixel that is not black, as WxH+X+Y.
drawn_box() {
  convert "$work/$1.png" -format '%@' info:
}

# Number of pixels that differ between two pictures in $work.
difference() {
  compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1
}

# The screen shows the display full screen: scaled to 800x600 between black bars, nothing else.
expect_letterboxed() {
  shot screen
  local box
  box=$(drawn_box screen)
  if [ "$box" != "800x600+112+0" ]; then
    keep=(screen)
    fail "the picture is drawn in $box, not in the display's 800x600+112+0 between black bars"
  fi
}

# end_with_signal SIGNAL (INT, TERM...): sends it to the program and waits up to 2 s for the
# program to end; sets status to its exit status.
end_with_signal() {
  kill -s "$1" "$program_pid"
  for _ in $(seq 20); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$program_pid" 2>/dev/null && fail "still running 2 s after SIG$1"
  wait "$program_pid"
  status=$?
  program_pid=
}

end_with_escape() {
  xdotool keydown Escape
  for _ in $(seq 50); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  xdotool keyup Escape
  kill -0 "$program_pid" 2>/dev/null && fail "still running 5 s after Escape"
  wait "$program_pid"
  local status=$?
  program_pid=
  [ "$status" -eq 0 ] || fail "ended with status $status after Escape"
  if xdotool search --name "^$caption\$" >/dev/null 2>&1; then
    fail "a window named \"$caption\" is left after the program ended"
  fi
}

# Holds Up for about a second: the backdrop's raw value climbs to about 60, a clear blue, so that
# the whole display can be told from black bars.
lighten_backdrop() {
  xdotool keydown Up
  sleep 1
  xdotool keyup Up
  sleep 0.3
}
