#!/usr/bin/env bash
# The Debian package end to end, on a disposable machine (root): builds it, runs lintian (no
# errors allowed), installs it with apt-get, runs the installed pxr9tool, pxr7tool and pxrtool
# against the installed pxrsim with firmware in /usr/share/pxr/firmware (UDP inside a private
# network namespace, the PXR7 on a pseudo-terminal), then purges the package and checks that
# nothing it installed is left.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $(id -u) -eq 0 ]] || { echo "package-test: run as root on a disposable machine" >&2; exit 1; }

name=pxr-setup-tools
shared=/usr/share/pxr/firmware
export DEBIAN_FRONTEND=noninteractive

if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "ok installed"; then
  echo "package-test: removing an earlier $name"
  apt-get purge -y -qq "$name" >/dev/null
fi

bash scripts/package.sh --deb
deb=$(ls build/pkg/${name}_*.deb)

echo "== lintian"
# Every tag (warnings, pedantic and informational ones too) is shown; only errors fail.
lintian_ok=1
lintian --pedantic -I --fail-on error "$deb" >build/pkg/lintian.log 2>&1 || lintian_ok=0
grep -v 'running with root privileges' build/pkg/lintian.log || true
((lintian_ok)) || { echo "package-test: lintian reports errors" >&2; exit 1; }

echo "== install"
apt-get install -y -qq "./$deb" >/dev/null
files=$(mktemp)
work=$(mktemp -d)
cleanup() {
  kill "${sim:-}" "${sim7:-}" 2>/dev/null || true
  rm -rf "$work" "$files"
  rm -f "$shared"/PX9PQ3GD.* "$shared"/PX7COPGD.* "$shared"/COPJED7?.*
}
trap cleanup EXIT
dpkg -L "$name" >"$files"
for program in pxr9setup pxr9setup-ppc pxr7setup pxr9tool pxr9tool-ppc pxr7tool pxrtool pxrping pxrsim; do
  grep -qx "/usr/bin/$program" "$files" || { echo "package-test: no /usr/bin/$program" >&2; exit 1; }
done
grep -qx /usr/lib/udev/rules.d/60-pxr-serial.rules "$files"

echo "== the installed tools against the installed pxrsim, firmware in $shared"
pxrsim make-firmware --base PX9PQ3GD --version 108 --family 0x27 --dir "$shared" >/dev/null
pxrsim make-firmware --base PX7COPGD --version 107 --family 0x13 --dir "$shared" >/dev/null
pxrsim make-jedec --base COPJED70 --version 105 --dir "$shared" >/dev/null
pxrsim make-jedec --base COPJED71 --version 105 --dir "$shared" >/dev/null
# A clean user: nothing of the caller's settings or data folders.
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
unset XDG_DATA_DIRS
mkdir -p "$HOME"

cat >"$work/pxr9.sh" <<'TEST'
set -euo pipefail
shared=$1 work=$2
pxrsim --listen 127.0.0.1 >"$work/sim.log" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null' EXIT
for _ in $(seq 50); do grep -q "pxrsim: ready" "$work/sim.log" && break; sleep 0.1; done
pxr9tool --quiet --ip 127.0.0.1 info | tee "$work/info9"
grep -q "Newest file:     $shared/PX9PQ3GD.108" "$work/info9"
pxr9tool --quiet --ip 127.0.0.1 update
pxr9tool --quiet --ip 127.0.0.1 info --json | grep -q '"loaded_version":"1.08"'
pxrtool --quiet --ip 127.0.0.1 info --json | grep -q '"model":"pxr9"'
TEST
bash scripts/netns.sh bash "$work/pxr9.sh" "$shared" "$work"

pxrsim --model pxr7 --pty "$work/pxr7" >"$work/sim7.log" 2>&1 &
sim7=$!
for _ in $(seq 50); do grep -q "pxrsim: ready" "$work/sim7.log" && break; sleep 0.1; done
pxr7tool --quiet --port "$work/pxr7" info | tee "$work/info7"
grep -q "Newest file:           $shared/PX7COPGD.107" "$work/info7"
pxr7tool --quiet --port "$work/pxr7" --speed 115200 update
pxr7tool --quiet --port "$work/pxr7" info --json | grep -q '"loaded_version":"1.07"'
pxrtool --quiet --port "$work/pxr7" info --json | grep -q '"model":"pxr7"'
kill $sim7
wait $sim7 2>/dev/null || true
sim7=

echo "== purge"
rm -f "$shared"/PX9PQ3GD.* "$shared"/PX7COPGD.* "$shared"/COPJED7?.*
apt-get purge -y -qq "$name" >/dev/null
left=0
while IFS= read -r path; do
  [[ $path == /. ]] && continue
  if [[ -d $path && ! -L $path ]]; then
    # A folder may stay only when another package owns it too (/usr/bin, /usr/share/man, ...).
    if ! dpkg -S "$path" >/dev/null 2>&1 && [[ $(ls -A "$path" 2>/dev/null | wc -l) -eq 0 ]]; then
      echo "package-test: empty folder left: $path" >&2
      left=1
    fi
  elif [[ -e $path || -L $path ]]; then
    echo "package-test: file left: $path" >&2
    left=1
  fi
done <"$files"
for folder in /usr/share/pxr /usr/share/doc/$name; do
  [[ ! -e $folder ]] || { echo "package-test: $folder left" >&2; left=1; }
done
((left == 0))
echo "package-test: built, lintian-clean, installed, worked, purged without a trace"
