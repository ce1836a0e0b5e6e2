#!/bin/sh
# Runs a program inside a private D-Bus session whose GNOME keyring is unlocked, in a private home,
# so that a test reaches a real Secret Service and leaves the user's own keyring alone.
set -u
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
export HOME="$home" VELTRANE_TEST_HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
dbus-run-session -- sh -c '
  printf %s keyring-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
  exec "$@"' sh "$@"
