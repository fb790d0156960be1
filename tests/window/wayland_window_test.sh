#!/bin/bash
# The program natively on Wayland with no graphics processor: weston with its X11 backend and
# pixman (software) renderer, in a window on the X server xvfb_run.sh started:
#
#   xvfb_run.sh wayland_window_test.sh EXECUTABLE
#
# The program starts with SDL_VIDEODRIVER=wayland, WAYLAND_DISPLAY set and DISPLAY unset, so
# nothing of X11 is within its reach. It must flip (the trace shows Flip lines), read the keys
# that weston sends to its window (Up held through weston lightens the backdrop), cover weston's
# output with the display between black bars, and end on SIGTERM.
# Exit: 0 passed, 1 failed, 77 skipped (weston or a tool is missing; the reason is printed).
# Screenshots of a failed case are kept in ORVANE_TEST_OUTPUT.
set -u

exe=${1:?usage: wayland_window_test.sh EXECUTABLE}
case_name=native
source "$(dirname "$0")/desktop_lib.sh"
need weston weston
desktop_setup

# weston wants a private runtime folder for its socket.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
socket=orvane-test
helper weston --backend=x11-backend.so --use-pixman --socket="$socket" --width="$screen_w" \
  --height="$screen_h" --idle-time=0
for _ in $(seq 100); do
  [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
  sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || fail "weston did not open its socket within 10 s"
# Its shell's panel comes up after the socket.
sleep 1

start -u DISPLAY SDL_VIDEODRIVER=wayland WAYLAND_DISPLAY="$socket" ORVANE_TRACE="$work/trace"
flips() { grep -c '\.Flip(' "$work/trace" 2>/dev/null; }
flipping() {
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
  [ "$(flips)" -ge 30 ]
}
eventually flipping || fail "$(flips) flips traced in 5 s"

# The keyboard is weston's: the X server's keys reach weston's window, weston sends them on.
lighten_backdrop
shot screen
# weston draws its pointer at the top left corner; the rest is the program's alone.
box=$(convert "$work/screen.png" -crop "$((screen_w - 100))x$screen_h+100+0" +repage \
  -format '%@' info:)
if [ "$box" != "800x600+12+0" ]; then
  keep=(screen)
  fail "the picture right of x=100 is drawn in $box, not in the display's 800x600+12+0"
fi

end_with_signal TERM
[ "$status" -eq 143 ] || fail "ended with status $status after SIGTERM, not by the signal"
echo "PASS ($case_name): $(flips) flips"
