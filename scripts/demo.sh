#!/usr/bin/env bash
# The main job: installs what is needed, builds (with sample firmware beside the tools), starts
# the simulated probe on 127.0.0.1 and on a pseudo-terminal, and sets a probe up with pxr9tool:
# info, update, erase, transmit with a stored configuration, info --json; then a simulated PXR7
# on a second pseudo-terminal with pxr7tool: info, update, transmit, info --json; pxrtool lists
# both and backs the PXR7 up and restores it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

bin=build
tool=$bin/cli/pxr9tool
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

step() {
  printf '\n\033[1m$'
  printf ' %q' "$@"
  printf '\033[0m\n'
  "$@"
}

step "$tool" --ip 127.0.0.1 info
step "$tool" --ip 127.0.0.1 update
step "$tool" --ip 127.0.0.1 erase --yes
step "$tool" --ip 127.0.0.1 update
step "$tool" --ip 127.0.0.1 transmit --pxr-ip 10.0.0.50 --subnet 255.255.255.0 \
  --gateway 10.0.0.1 --host-ip "" --config-file examples/board.cfg
step "$tool" --port "$pty" --speed 115200 info --json
step "$bin/cli/pxrping" --channel "NETWORK 127.0.0.1" --count 500
step "$bin/cli/pxrping" --channel "$pty 115200" --count 200

tool7=$bin/cli/pxr7tool
step "$tool7" --port "$pty7" info
step "$tool7" --port "$pty7" --speed 115200 update
step "$tool7" --port "$pty7" --speed 115200 transmit --pxr-ip 10.0.0.70 --subnet 255.255.255.0 \
  --gateway 10.0.0.1 --host-ip 10.0.0.2 --config-file pxr7.cfg
step "$tool7" --port "$pty7" --speed 115200 info --json

# pxrtool finds both, and backs the PXR7 up and restores it.
backup=$(mktemp -u /tmp/pxr7-backup-XXXXXX.srec)
step "$bin/cli/pxrtool" list --port "$pty7" --port "$pty" --ip 127.0.0.1
step "$bin/cli/pxrtool" --port "$pty7" backup "$backup"
step "$bin/cli/pxrtool" --port "$pty7" restore "$backup" --yes
rm -f "$backup"

kill $sim $sim7
wait 2>/dev/null || true
trap 'rm -f "$log" "$log7"' EXIT
tail -n 1 "$log" "$log7"
