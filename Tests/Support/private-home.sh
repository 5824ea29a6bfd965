#!/bin/sh
# Runs a test program, and every program it starts, in a home of its own: a fresh HOME, XDG
# folders and a private runtime folder, so that a test run leaves nothing in the caller's home.
# Short and under /tmp, so that the sockets made in it fit a socket's path wherever the build
# lies; removed when the program ends.
home=$(mktemp -d /tmp/brevanto-test.XXXXXX) || exit 1
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config" "$home/.cache" "$home/.local/share" "$home/.local/state" "$home/run" || exit 1
chmod 700 "$home/run"
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache XDG_DATA_HOME=$home/.local/share \
    XDG_STATE_HOME=$home/.local/state XDG_RUNTIME_DIR=$home/run "$@"
