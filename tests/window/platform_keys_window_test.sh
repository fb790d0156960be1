#!/bin/bash
# The platform's own keys on a real X server (run under xvfb_run.sh: a 1024x600 screen, no window
# manager), pressed the way a person taps them:
#
#   xvfb_run.sh platform_keys_window_test.sh EXECUTABLE CASE
#
# CASE:
#   altenter  Alt+Enter turns the full screen into a 640x480 window, and again back
#   snap      F12 writes what the display shows, 640x480, as orvane-YYYYMMDD-HHMMSS.png in the
#             pictures folder: XDG_PICTURES_DIR, else ~/Pictures, else the current folder; and
#             says where on standard error. With ORVANE_SCALE=integer the screen shows the
#             display at 1:1, so the picture is exactly the screen's 640x480+192+60.
# Both end with Escape, status 0.
# Exit: 0 passed, 1 failed, 77 skipped (a tool is missing; the reason is printed). Pictures of a
# failed comparison are kept in ORVANE_TEST_OUTPUT.
set -u

exe=${1:?usage: platform_keys_window_test.sh EXECUTABLE CASE}
case_name=${2:?usage: platform_keys_window_test.sh EXECUTABLE CASE}
source "$(dirname "$0")/desktop_lib.sh"
desktop_setup

# The window's key events go where the focus is; with no window manager nobody gives it.
focus_window() {
  xdotool windowfocus --sync "$window" >/dev/null 2>&1
  eventually has_focus "$window" || fail "cannot give the focus to the program's window"
}

case "$case_name" in
  altenter)
    start
    wait_window
    eventually covers_screen || fail "the window does not cover the screen at first"
    focus_window
    xdotool key alt+Return
    is_window() {
      geometry
      [ "$WIDTH $HEIGHT" = "640 480" ]
    }
    eventually is_window || fail "after Alt+Enter the window is ${WIDTH}x$HEIGHT, not 640x480"
    focus_window
    xdotool key alt+Return
    eventually covers_screen ||
      fail "after Alt+Enter again the window is ${WIDTH}x$HEIGHT+$X+$Y, not the whole screen"
    end_with_escape
    ;;

  snap)
    mkdir -p "$work/pictures" "$work/home/Pictures" "$work/bare-home" "$work/current"
    # name | environment | where the picture must land
    cases=(
      "XDG_PICTURES_DIR|XDG_PICTURES_DIR=$work/pictures HOME=$work/home|$work/pictures"
      "~/Pictures|-u XDG_PICTURES_DIR HOME=$work/home|$work/home/Pictures"
      "current folder|-u XDG_PICTURES_DIR HOME=$work/bare-home|$work/current"
    )
    for entry in "${cases[@]}"; do
      IFS='|' read -r name environment folder <<<"$entry"
      cd "$work/current" || fail "cannot enter $work/current"
      # shellcheck disable=SC2086  # the environment is words for env
      start $environment ORVANE_SCALE=integer
      cd - >/dev/null || exit 1
      wait_window
      lighten_backdrop
      focus_window
      shot screen
      xdotool key F12
      picture=
      written() {
        picture=$(find "$folder" -maxdepth 1 -name 'orvane-*.png' | head -n1)
        [ -n "$picture" ]
      }
      eventually written || fail "$name: no orvane-*.png in $folder after F12"
      [[ "$(basename "$picture")" =~ ^orvane-[0-9]{8}-[0-9]{6}\.png$ ]] ||
        fail "$name: the picture is named $(basename "$picture")"
      said() { grep -qF "F12: wrote $picture" "$work/stderr"; }
      eventually said || fail "$name: standard error does not say where the picture went"
      size=$(identify -format '%wx%h' "$picture")
      [ "$size" = "640x480" ] || fail "$name: the picture is $size, not 640x480"
      convert "$work/screen.png" -crop 640x480+192+60 +repage "$work/screen-display.png"
      cp "$picture" "$work/snap.png"
      changed=$(difference screen-display snap)
      if [ "$changed" != 0 ]; then
        keep=(screen-display snap)
        fail "$name: the picture differs from the screen's display in $changed pixels"
      fi
      end_with_escape
      rm -f "$work"/*.png
    done
    ;;

  *)
    echo "unknown case \"$case_name\": altenter snap" >&2
    exit 1
    ;;
esac
echo "PASS ($case_name)"
