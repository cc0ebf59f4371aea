#!/usr/bin/env bash
# Runs a command as root: as it is when already root, through sudo otherwise. Where there is no
# sudo, says what to do instead of failing with "sudo: command not found".
if [ "$(id -u)" -eq 0 ]; then exec "$@"; fi
if command -v sudo >/dev/null; then exec sudo "$@"; fi
echo "$1 needs root and there is no sudo here: run this as root (su -)" >&2
exit 1
