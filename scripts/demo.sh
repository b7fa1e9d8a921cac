#!/usr/bin/env bash
# The main job: installs only what the demo's programs need (compiler, CMake, QtCore, CLI11),
# builds only those programs (pxrsim, pxr9tool, pxr7tool, pxrtool, pxrping) with sample firmware beside
# the tools in build-demo/, starts simulated probes on 127.0.0.1 and on pseudo-terminals, sets a
# PXR9 up with pxr9tool (info, update, erase, update, transmit with a stored configuration, info
# --json) and a PXR7 with pxr7tool (info, update, transmit, info --json), lists both with
# pxrtool and backs the PXR7 up and restores it, and sums up what was
# done to the simulated probes. The tests are the test command's (scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS

say() { printf '\n== %s\n' "$*"; }

say "1/4 installing what the demo needs (scripts/bootstrap.sh --demo)"
bash scripts/bootstrap.sh --demo

say "2/4 building pxrsim, pxr9tool, pxr7tool, pxrtool and pxrping (build-demo/)"
bin=build-demo
cmake -S . -B "$bin" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPXR_BUILD_TESTS=OFF \
  -DPXR_BUILD_GUI=OFF >/dev/null
targets=(pxrsim pxr9tool pxr7tool pxrtool pxrping sample_firmware)
if ! cmake --build "$bin" -j "$(nproc)" --target "${targets[@]}" >"$bin/build.log" 2>&1; then
  tail -n 40 "$bin/build.log"
  exit 1
fi
echo "built in $((SECONDS - start)) s since the start"

say "3/4 starting simulated probes: a PXR9 on 127.0.0.1 (UDP) and a pseudo-terminal, a PXR7"
tool=$bin/cli/pxr9tool
tool7=$bin/cli/pxr7tool
pty=$(mktemp -u /tmp/pxr-com-XXXXXX)
pty7=$(mktemp -u /tmp/pxr7-com-XXXXXX)
log=$(mktemp)
log7=$(mktemp)
"$bin/sim/pxrsim" --listen 127.0.0.1 --pty "$pty" >"$log" 2>&1 &
sim=$!
"$bin/sim/pxrsim" --model pxr7 --pty "$pty7" >"$log7" 2>&1 &
sim7=$!
trap 'kill $sim $sim7 2>/dev/null; wait 2>/dev/null; rm -f "$log" "$log7"' EXIT
for _ in $(seq 50); do grep -q "pxrsim: ready" "$log" && grep -q "pxrsim: ready" "$log7" && break; sleep 0.1; done
cat "$log" "$log7"

# Progress: a bar on a terminal; otherwise the tools print a line per percent, of which every
# tenth is shown here.
tenths() { awk '{ if (match($0, /[0-9]+%/)) { n = substr($0, RSTART, RLENGTH - 1) + 0
  if (n % 10 != 0 || $0 == last) next } print; last = $0; fflush() }'; }
steps=0
step() {
  printf '\n$'
  printf ' %q' "$@"
  printf '\n'
  if [[ -t 2 ]]; then
    "$@"
  else
    { "$@" 2>&1 1>&3 3>&- | tenths >&2; } 3>&1
  fi
  steps=$((steps + 1))
}

say "4/4 setting the probes up"
step "$tool" --ip 127.0.0.1 info
step "$tool" --ip 127.0.0.1 update
step "$tool" --ip 127.0.0.1 erase --yes
step "$tool" --ip 127.0.0.1 update
step "$tool" --ip 127.0.0.1 transmit --pxr-ip 10.0.0.50 --subnet 255.255.255.0 \
  --gateway 10.0.0.1 --host-ip "" --config-file examples/board.cfg
step "$tool" --port "$pty" --speed 115200 info --json
step "$bin/cli/pxrping" --channel "NETWORK 127.0.0.1" --count 500
step "$bin/cli/pxrping" --channel "$pty 115200" --count 200
step "$tool7" --port "$pty7" info
step "$tool7" --port "$pty7" --speed 115200 update
step "$tool7" --port "$pty7" --speed 115200 transmit --pxr-ip 10.0.0.70 --subnet 255.255.255.0 \
  --gateway 10.0.0.1 --host-ip 10.0.0.2 --config-file pxr7.cfg
step "$tool7" --port "$pty7" --speed 115200 info --json
backup=$(mktemp -u /tmp/pxr7-backup-XXXXXX.srec)
step "$bin/cli/pxrtool" list --port "$pty7" --port "$pty" --ip 127.0.0.1
step "$bin/cli/pxrtool" --port "$pty7" backup "$backup"
step "$bin/cli/pxrtool" --port "$pty7" restore "$backup" --yes
rm -f "$backup"

# What the probes report now, for the summary.
field() { grep -o "\"$1\": *\"[^\"]*\"" | head -n 1 | cut -d'"' -f4; }
json9=$("$tool" --quiet --ip 127.0.0.1 info --json 2>/dev/null)
json7=$("$tool7" --quiet --port "$pty7" --speed 115200 info --json 2>/dev/null)
kill $sim $sim7
wait 2>/dev/null || true
trap 'rm -f "$log" "$log7"' EXIT

cat <<SUMMARY

== Done in $((SECONDS - start)) s: $steps commands against the simulated probes
PXR9 $(field serial_number <<<"$json9") (pxrsim on 127.0.0.1 and $pty), now running firmware $(field loaded_version <<<"$json9"):
  - identity read; newest firmware loaded, flash erased and checked (CRC), firmware loaded again;
  - network configuration stored: probe 10.0.0.50/255.255.255.0, gateway 10.0.0.1,
    with the configuration file examples/board.cfg and its register files;
  - identity read over the serial line at 115200 baud; pxrping over UDP and serial.
PXR7 $(field serial_number <<<"$json7") (pxrsim --model pxr7 on $pty7), now running firmware $(field loaded_version <<<"$json7"), logic $(field loaded_logic_version <<<"$json7"):
  - firmware and logic device updated at 115200 baud;
  - network configuration stored: probe 10.0.0.70, gateway 10.0.0.1, host 10.0.0.2;
  - found with pxrtool list beside the PXR9, backed up and restored.
The sample firmware lies beside the tools in $bin/cli; it is for the simulator only.
SUMMARY
