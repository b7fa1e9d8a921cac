#!/usr/bin/env bash
# Installs the Debian packages this project needs. Run as root; safe to run again: packages that
# are already installed are skipped, and apt is only called when something is missing.
#   bootstrap.sh          everything the test command uses
#   bootstrap.sh --demo   only what the demo's programs need to build (scripts/demo.sh)
set -euo pipefail

demo=(
  cmake ninja-build g++ make pkg-config          # build
  libcli11-dev nlohmann-json3-dev                # command-line tools (options, JSON output)
  qt6-base-dev                                   # QtCore (settings) for the tools
)
packages=(
  "${demo[@]}"
  libgtest-dev libgmock-dev                      # core tests
  qt6-base-dev-tools                             # desktop programs
  clang libclang-rt-14-dev                       # fuzzing (libFuzzer)
  srecord binutils                               # reference S-record tools for tests and benchmarks
  xvfb xauth                                     # real windows for screenshots
  iproute2 util-linux                            # private network namespace for socket tests
  clang-format                                   # formatting
  g++-mingw-w64-x86-64 wine wine64               # the Windows tools, built and tested under wine
  dpkg-dev lintian                               # the Debian package: shlibdeps, its checks
  nsis zip groff-base                            # the Windows installer, zip and text manuals
  ansible-core python3 parallel jq               # contrib/ansible: the probe playbook, its module's
                                                 # tests, the README's GNU parallel recipe
)
[[ ${1:-} == --demo ]] && packages=("${demo[@]}")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "bootstrap: all packages present"
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "bootstrap: missing packages: ${missing[*]}" >&2
  echo "bootstrap: run as root (or: sudo apt-get install ${missing[*]})" >&2
  exit 1
fi

echo "bootstrap: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "bootstrap: done"
