#!/usr/bin/env bash
# Starts the PXR9 dialog in a real window under Xvfb against the simulated probe, connects,
# updates the firmware and transmits; then pxr7setup's main window and its dialog against a
# simulated PXR7 (connect, update, erase); and saves screenshots (default: docs/screenshots).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshots}

cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target pxr9tour pxr7tour pxrsim sample_firmware >/dev/null

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 800x700x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
log=$(mktemp)
log7=$(mktemp)
# Slow flash, so that the update is visibly under way for a moment.
build/sim/pxrsim --listen 127.0.0.1 --program-ms 15 --erase-ms 20 >"$log" 2>&1 &
sim=$!
# The PXR7 on a line paced at its speed.
pty7=$(mktemp -u /tmp/pxr7-tour-XXXXXX)
build/sim/pxrsim --model pxr7 --pty "$pty7" --pace >"$log7" 2>&1 &
sim7=$!
# The configuration file the PXR9 dialog shows, at a path that says nothing of this checkout.
cfgdir=/tmp/pxr-tour
mkdir -p "$cfgdir" && cp examples/board.cfg "$cfgdir/board.cfg"
trap 'kill $sim $sim7 $xvfb 2>/dev/null; wait 2>/dev/null; rm -f "$log" "$log7"; rm -rf "$cfgdir"' EXIT
for _ in $(seq 50); do grep -q "pxrsim: ready" "$log" && grep -q "pxrsim: ready" "$log7" && break; sleep 0.1; done
sleep 0.5

DISPLAY=$display QT_QPA_PLATFORM=xcb build/app9/pxr9tour --address 127.0.0.1 \
  --firmware-dir build/cli --config-file "$cfgdir/board.cfg" --out "$out"

DISPLAY=$display QT_QPA_PLATFORM=xcb build/app7/pxr7tour --port "$pty7" --firmware-dir build/cli \
  --out "$out"
