#!/bin/bash
# Runs a command under an X server of its own (Xvfb, a 1024x600 screen, black root window), then
# stops the server whatever the command did, also when the run is interrupted.
#
#   xvfb_run.sh COMMAND [ARG...]
#
# Exit: the command's status; 77 (skipped, with the reason printed) when Xvfb or xdotool is not
# installed; 1 when Xvfb is installed but does not start.
set -u

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIP: Xvfb is not installed (Debian package xvfb): no X server to run $1 on"
  exit 77
fi
# Every window test drives the server with xdotool.
if ! command -v xdotool >/dev/null 2>&1; then
  echo "SKIP: xdotool is not installed (Debian package xdotool): cannot drive the X server"
  exit 77
fi
if [ $# -eq 0 ]; then
  echo "usage: xvfb_run.sh COMMAND [ARG...]" >&2
  exit 1
fi

. "$(dirname "$0")/xvfb_server.sh"
trap xvfb_stop EXIT
trap 'exit 143' TERM INT HUP
xvfb_start 1024x600x24 || exit 1

"$@"
