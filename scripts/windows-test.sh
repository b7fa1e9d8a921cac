#!/usr/bin/env bash
# The Windows build under wine: cross-builds the tools and the core's unit tests, then, inside a
# private network namespace where the machine allows it, in a fresh wine prefix runs the unit
# tests, and the tools against the Linux pxrsim over UDP on loopback and over COM5 mapped to
# pxrsim's pseudo-terminal, and reads the dialogs' registry values with them. Ends only its own
# wineserver and its own processes.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ ${1:-} != --inside ]]; then
  bash scripts/cross-windows.sh >/dev/null
  bash scripts/windows-package.sh >/dev/null
  exec bash scripts/netns.sh bash "$0" --inside
fi

export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$(mktemp -d /tmp/pxr-wine-XXXXXX)
work=$(mktemp -d /tmp/pxr-wintest-XXXXXX)
sims=()
cleanup() {
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX" "$work"
}
trap cleanup EXIT
# The wineserver starts here, inside the namespace, and stays for the whole run: wine's sockets
# belong to it. wineboot's helpers must not hold our output open.
wineserver -p >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1
failures=0
checks=0

# The core's unit tests, each a Windows program run by ctest through wine.
checks=$((checks + 1))
if (cd build-windows && ctest -Q -j2 --timeout 120); then
  echo "windows: ok     the core's unit tests under wine"
else
  failures=$((failures + 1))
  echo "windows: FAILED the core's unit tests under wine"
  (cd build-windows && ctest --rerun-failed --output-on-failure --timeout 120 | tail -n 40) || true
fi

bin=build-windows/cli
sim=build/sim/pxrsim
check() {  # check NAME EXPECTED-EXIT-STATUS COMMAND...
  local name=$1 expected=$2
  shift 2
  checks=$((checks + 1))
  local rc=0
  "$@" >"$work/out" 2>"$work/err" </dev/null || rc=$?
  if [[ $rc -ne $expected ]]; then
    failures=$((failures + 1))
    echo "windows: FAILED $name (exit $rc, expected $expected)"
    tail -n 5 "$work/err"
  else
    echo "windows: ok     $name"
  fi
}
contains() {  # contains NAME FILE TEXT
  checks=$((checks + 1))
  if grep -qF -- "$3" "$2"; then
    echo "windows: ok     $1"
  else
    failures=$((failures + 1))
    echo "windows: FAILED $1 (no \"$3\")"
  fi
}
start_sim() {  # start_sim LOG ARGS...
  local log=$1
  shift
  "$sim" "$@" >"$log" 2>&1 &
  sims+=($!)
  for _ in $(seq 50); do grep -q "pxrsim: ready" "$log" && return 0; sleep 0.1; done
  echo "windows: pxrsim did not start" >&2
  return 1
}
firmware="Z:$PWD/build/cli"
wine=(wine)

# UDP on loopback.
start_sim "$work/udp.log" --listen 127.0.0.5 --flash "$work/udp.bin"
check "info --json over UDP" 0 "${wine[@]}" "$bin/pxr9tool.exe" --firmware-dir "$firmware" --ip 127.0.0.5 info --json
contains "info reports the serial number" "$work/out" '"serial_number":"12345678"'
check "update over UDP" 0 "${wine[@]}" "$bin/pxr9tool.exe" --firmware-dir "$firmware" --ip 127.0.0.5 update
check "transmit over UDP" 0 "${wine[@]}" "$bin/pxr9tool.exe" --firmware-dir "$firmware" --ip 127.0.0.5 transmit --pxr-ip 10.0.0.5 --host-ip 10.0.0.9
check "info after the update" 0 "${wine[@]}" "$bin/pxr9tool.exe" --firmware-dir "$firmware" --ip 127.0.0.5 info --json
contains "the probe runs the new firmware" "$work/out" '"loaded_version":"1.06"'
# The flash as pxrsim wrote it through: the validity marker and the setup block.
checks=$((checks + 1))
if [[ $(od -An -tx1 -j $((0x100000)) -N4 "$work/udp.bin" | tr -d ' \n') == aa5555aa &&
      $(od -An -tx1 -j $((0x6008)) -N4 "$work/udp.bin" | tr -d ' \n') == 0a000005 ]]; then
  echo "windows: ok     flash after update and transmit"
else
  failures=$((failures + 1))
  echo "windows: FAILED flash after update and transmit"
fi
check "erase over UDP" 0 "${wine[@]}" "$bin/pxr9tool.exe" --firmware-dir "$firmware" --ip 127.0.0.5 erase --yes
contains "erase prints the CRC" "$work/out" "CRC="

# A silent probe: no connection.
start_sim "$work/silent.log" --listen 127.0.0.6 --silent
check "a silent probe" 3 "${wine[@]}" "$bin/pxr9tool.exe" --firmware-dir "$firmware" --attempts 1 --ip 127.0.0.6 info

# COM5 is pxrsim's pseudo-terminal.
start_sim "$work/pty.log" --no-udp --pty "$work/pty"
ln -sfn "$(readlink -f "$work/pty")" "$WINEPREFIX/dosdevices/com5"
check "info over COM5" 0 "${wine[@]}" "$bin/pxr9tool.exe" --firmware-dir "$firmware" --port COM5 --speed 57600 info
contains "info over COM5 reports the serial number" "$work/out" "12345678"
check "update over COM5" 0 "${wine[@]}" "$bin/pxr9tool.exe" --firmware-dir "$firmware" --port COM5 --speed 115200 update --force
check "ports lists the system's COM ports" 0 "${wine[@]}" "$bin/pxr9tool.exe" ports
contains "ports lists COM1" "$work/out" "COM1"
check "an unmapped port" 3 "${wine[@]}" "$bin/pxr9tool.exe" --firmware-dir "$firmware" --attempts 1 --port COM9 info

# The dialogs' values in the registry, read by the tool from the exact key.
start_sim "$work/reg.log" --listen 127.0.0.8
key='HKCU\Software\Quellin\Zelvar\Setup PPC6xx/7xx'
wine reg add "$key" /v ComPort /t REG_DWORD /d 0 /f >/dev/null 2>&1
wine reg add "$key" /v PxrIP /t REG_SZ /d 127.0.0.8 /f >/dev/null 2>&1
check "pxr9tool-ppc reads its registry section" 0 "${wine[@]}" "$bin/pxr9tool-ppc.exe" --firmware-dir "$firmware" info
contains "the channel came from the registry" "$work/err" "from the pxr9setup-ppc settings"
check "pxr9tool has no settings of its own" 2 "${wine[@]}" "$bin/pxr9tool.exe" info

# The installer: silent install with the PATH entry, the installed pxr9tool.exe with its firmware
# beside it over UDP and COM5, then silent removal of every installed file.
version=$(sed -n 's/^set(PXR_VERSION "\(.*\)")$/\1/p' CMakeLists.txt)
setup=build/pkg/pxr-setup-tools-$version-win64-setup.exe
installed="$WINEPREFIX/drive_c/Program Files/PXR Setup Tools"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\PXR Setup Tools'
check "silent install" 0 wine "$setup" /S /PATH
staged=()
for path in "build/pkg/windows/PXR Setup Tools"/*; do staged+=("$(basename "$path")"); done
missing=0
for name in "${staged[@]}" uninstall.exe; do [[ -f $installed/$name ]] || missing=1; done
checks=$((checks + 1))
if ((missing == 0)); then
  echo "windows: ok     every file installed in Program Files\PXR Setup Tools"
else
  failures=$((failures + 1))
  echo "windows: FAILED files missing in $installed"
fi
check "registered under Add/Remove Programs" 0 wine reg query "$uninstall_key" /v UninstallString
check "the user's PATH" 0 wine reg query 'HKCU\Environment' /v Path
contains "the user's PATH names the folder" "$work/out" 'C:\Program Files\PXR Setup Tools'
cp build/cli/PX9PQ3GD.106 "$installed/"
start_sim "$work/inst.log" --listen 127.0.0.9
check "installed pxr9tool.exe: update over UDP" 0 wine "$installed/pxr9tool.exe" --ip 127.0.0.9 update --force
contains "the firmware beside the installed tool" "$work/out" 'C:\Program Files\PXR Setup Tools\PX9PQ3GD.106'
check "installed pxr9tool.exe: update over COM5" 0 wine "$installed/pxr9tool.exe" --port COM5 --speed 115200 update --force
check "installed pxr9tool.exe: info after the update" 0 wine "$installed/pxr9tool.exe" --ip 127.0.0.9 info --json
contains "the probe runs the installed firmware" "$work/out" '"loaded_version":"1.06"'
rm -f "$installed/PX9PQ3GD.106"
check "silent uninstall" 0 wine "$installed/uninstall.exe" /S
# The uninstaller runs from a copy of itself and returns at once: wait for it (bounded).
for _ in $(seq 100); do [[ -e $installed ]] || break; sleep 0.2; done
checks=$((checks + 1))
if [[ ! -e $installed ]]; then
  echo "windows: ok     uninstall removed every installed file and the folder"
else
  failures=$((failures + 1))
  echo "windows: FAILED left after uninstall: $(ls -A "$installed" | tr '\n' ' ')"
fi
check "unregistered from Add/Remove Programs" 1 wine reg query "$uninstall_key"
wine reg query 'HKCU\Environment' /v Path >"$work/out" 2>/dev/null || true
checks=$((checks + 1))
if grep -qF 'PXR Setup Tools' "$work/out"; then
  failures=$((failures + 1))
  echo "windows: FAILED the PATH entry was left"
else
  echo "windows: ok     the PATH entry removed"
fi

echo "windows: $((checks - failures)) of $checks checks ok"
[[ $failures -eq 0 ]]
