#!/usr/bin/env bash
# Cross-builds the protocol core, the command-line tools (pxr9tool, pxr9tool-ppc, pxr7tool,
# pxrping) and the core's unit tests for 64-bit Windows with MinGW-w64, statically linked, into
# build-windows/. With target names, only those (scripts/windows-package.sh builds the tools).
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  [[ $(id -u) -eq 0 ]] || { echo "cross-windows: install g++-mingw-w64-x86-64 (as root)" >&2; exit 1; }
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq g++-mingw-w64-x86-64 >/dev/null
fi
# CLI11's and nlohmann/json's headers alone, without the rest of the host's /usr/include.
mkdir -p build-windows/cli11
ln -sfn /usr/include/CLI build-windows/cli11/CLI
ln -sfn /usr/include/nlohmann build-windows/cli11/nlohmann
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DPXR_WERROR=ON \
  -DPXR_BUILD_GUI=OFF -DPXR_BUILD_TESTS=ON \
  -DPXR_CLI11_INCLUDE_DIR="$PWD/build-windows/cli11" \
  -DCMAKE_EXE_LINKER_FLAGS="-static -static-libgcc -static-libstdc++" >/dev/null
cmake --build build-windows ${1:+--target "$@"}
echo "cross-windows: built the tools (build-windows/cli) and the unit tests (build-windows/tests)"
