#!/usr/bin/env bash
# Installs the peer interpreters of the side-by-side benchmarks (Lua 5.4, UCBLogo, Tk for
# Python's turtle, and Xvfb for the two that need a display). Idempotent and quiet when
# everything is present.
set -euo pipefail
missing=()
for p in lua5.4 ucblogo python3 python3-tk xvfb; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
