#!/bin/bash
# The program under a real window manager, as a person uses it. Run under xvfb_run.sh (a 1024x600
# screen):
#
#   xvfb_run.sh wm_window_test.sh EXECUTABLE OTHER_WINDOW WM CASE
#
# OTHER_WINDOW is the test's own other application (other_window.cpp). WM: i3 (with a config of
# the test's own, a bar at the top, so that it asks nothing at its first start), openbox, xfwm4,
# icewm (a task bar at the bottom) or mutter.
# CASE:
#   fullscreen  the window covers the screen, over the manager's bars, and still does after
#               another window took the focus and gave it back, after the manager's own
#               full-screen toggle, and after a switch to another workspace and back; the
#               display is drawn in the screen's 800x600+112+0 between black bars
#   windowed    with ORVANE_WINDOWED=1 a window in the manager's frame (title "Orvane Demo"),
#               that moves when its title bar is dragged, shows the display at 1:1 wherever it
#               is, and stays when the manager asks it to close
# Exit: 0 passed, 1 failed, 77 skipped (the window manager or a tool is missing; the reason is
# printed). Screenshots of a failed case are kept in ORVANE_TEST_OUTPUT.
set -u

exe=${1:?usage: wm_window_test.sh EXECUTABLE OTHER_WINDOW WM CASE}
other_window=${2:?usage: wm_window_test.sh EXECUTABLE OTHER_WINDOW WM CASE}
wm=${3:?usage: wm_window_test.sh EXECUTABLE OTHER_WINDOW WM CASE}
case_name=$wm.${4:?usage: wm_window_test.sh EXECUTABLE OTHER_WINDOW WM CASE}
source "$(dirname "$0")/desktop_lib.sh"

case "$wm" in
  i3) need i3-wm i3 i3-msg i3bar ;;
  openbox | icewm | mutter) need "$wm" "$wm" ;;
  xfwm4) need "xfwm4 dbus-daemon" xfwm4 dbus-run-session ;;
  *)
    echo "unknown window manager \"$wm\": i3 openbox xfwm4 icewm mutter" >&2
    exit 1
    ;;
esac
need "wmctrl x11-utils" wmctrl xprop
desktop_setup

# Starts the window manager and waits until it has said who it is (EWMH).
start_wm() {
  case "$wm" in
    i3)
      printf '%s\n' '# i3 config file (v4)' 'font pango:monospace 8' \
        'bar {' '  position top' '}' >"$work/i3.conf"
      helper i3 -c "$work/i3.conf"
      ;;
    openbox) helper openbox --sm-disable ;;
    # xfwm4 reads its settings through a D-Bus session of its own.
    xfwm4) helper dbus-run-session xfwm4 --compositor=off --sm-client-disable ;;
    icewm) helper icewm ;;
    mutter) helper mutter --x11 --replace ;;
  esac
  manager_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  for _ in $(seq 100); do
    manager_up && break
    sleep 0.1
  done
  manager_up || fail "$wm did not start within 10 s"
  # A bar or panel comes up after the manager itself.
  sleep 1
}

# The program's window covers the screen within 5 s; $1 says after what.
still_covers() {
  eventually covers_screen ||
    fail "after $1 the window is ${WIDTH}x$HEIGHT+$X+$Y, not the whole ${screen_w}x$screen_h screen"
}

# The manager's own toggle, as its key binding or a pager asks for it.
toggle_full_screen_off() {
  if [ "$wm" = i3 ]; then
    i3-msg -q fullscreen disable >/dev/null || fail "i3-msg fullscreen disable failed"
  else
    wmctrl -i -r "$window" -b remove,fullscreen || fail "wmctrl cannot change the window's state"
  fi
}

# To another workspace and back; false where the manager has only one.
switch_workspace() {
  if [ "$wm" = i3 ]; then
    i3-msg -q workspace 2 >/dev/null && sleep 0.5 && i3-msg -q workspace 1 >/dev/null
    return 0
  fi
  [ "$(wmctrl -d 2>/dev/null | wc -l)" -ge 2 ] || return 1
  wmctrl -s 1 && sleep 0.5 && wmctrl -s 0
}

case "${4}" in
  fullscreen)
    start_wm
    start
    wait_window
    still_covers "start-up"
    lighten_backdrop

    helper "$other_window" other
    other=
    for _ in $(seq 50); do
      # Not only visible ones: i3 keeps a new window hidden behind a full-screen one.
      other=$(xdotool search --name '^other$' 2>/dev/null | head -n1)
      [ -n "$other" ] && break
      sleep 0.1
    done
    [ -n "$other" ] || fail "the other window did not appear"
    activate "$other" "the other window"
    activate "$window" "the program's window"
    still_covers "another window took the focus and gave it back"

    toggle_full_screen_off
    still_covers "the window manager's own full-screen toggle"

    if switch_workspace; then
      activate "$window" "the program's window"
      still_covers "a switch to another workspace and back"
    else
      echo "note: $wm has one workspace: no switch tried"
    fi

    # Over every bar and panel: the display between black bars, nothing else.
    sleep 0.5
    expect_letterboxed
    end_with_escape
    ;;

  windowed)
    start_wm
    start ORVANE_WINDOWED=1
    wait_window
    lighten_backdrop
    geometry
    [ "$WIDTH $HEIGHT" = "640 480" ] || fail "the window is ${WIDTH}x$HEIGHT, not 640x480"
    # left, right, top, bottom
    read -r _ _ top _ < <(xprop -id "$window" _NET_FRAME_EXTENTS | tr -dc '0-9 ,\n' | tr ',' ' ')
    [ "${top:-0}" -gt 0 ] || fail "the window has no frame: $(xprop -id "$window" _NET_FRAME_EXTENTS)"

    sleep 0.3
    shot before
    convert "$work/before.png" -crop "640x480+$X+$Y" +repage "$work/window-before.png"

    # A person drags the title bar.
    from_x=$X
    from_y=$Y
    grab_x=$((X + WIDTH / 2))
    grab_y=$((Y - top / 2))
    title=$(convert "$work/before.png" -format "%[pixel:p{$grab_x,$grab_y}]" info:)
    case "$title" in
      "srgb(0,0,0)" | black) fail "the title bar is black: the window does not show on a dark desktop" ;;
    esac
    xdotool mousemove "$grab_x" "$grab_y" mousedown 1 sleep 0.2 \
      mousemove "$((grab_x + 60))" "$((grab_y - 20))" sleep 0.2 \
      mousemove "$((grab_x + 120))" "$((grab_y - 40))" sleep 0.2 mouseup 1
    moved() {
      geometry
      [ "$X $Y" = "$((from_x + 120)) $((from_y - 40))" ]
    }
    eventually moved || fail "dragged by (120, -40) from ($from_x, $from_y), the window is at ($X, $Y)"
    xdotool mousemove 0 0

    # The whole window is the display, and it shows the same picture at its new place.
    sleep 0.5
    shot after
    convert "$work/after.png" -crop "640x480+$X+$Y" +repage "$work/window-after.png"
    # Framed in black, so that the box is measured against black, not the backdrop.
    box=$(convert "$work/window-after.png" -bordercolor black -border 1 -format '%@' info:)
    if [ "$box" != "640x480+1+1" ]; then
      keep=(after window-after)
      fail "inside the window the picture is drawn in $box, not in the whole 640x480"
    fi
    changed=$(difference window-before window-after)
    if [ "$changed" != 0 ]; then
      keep=(window-before window-after)
      fail "the window shows another picture ($changed pixels differ) after it moved"
    fi

    # Closing it does nothing: the program ends by its own keys.
    wmctrl -i -c "$window" || fail "wmctrl cannot ask the window to close"
    sleep 1
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended when the window was asked to close"
    xdotool search --onlyvisible --name "^$caption\$" >/dev/null ||
      fail "the window is gone after the manager asked it to close"
    end_with_escape
    ;;

  *)
    echo "unknown case \"$4\": fullscreen windowed" >&2
    exit 1
    ;;
esac
echo "PASS ($case_name)"
