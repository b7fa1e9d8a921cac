#!/usr/bin/env bash
# Builds the Debian package build/pkg/pxr-setup-tools_<version>_<arch>.deb from a build of the
# installed programs only (Release, Debian's hardening flags, no tests), with CPack; then the
# Windows installer and zip of the command-line tools (scripts/windows-package.sh), unless told
# --deb. Needs the tools the test command's set-up installs (scripts/bootstrap.sh); works offline
# after that.
set -euo pipefail
cd "$(dirname "$0")/.."

windows=1
[[ ${1:-} == --deb ]] && windows=0
out=build/pkg
tree=build/pkg-build
mkdir -p "$out"

echo "package: building the programs ($tree)"
# dpkg-buildflags: the hardening (fortify, stack protector, relro, bindnow) Debian packages use.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS)
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $CPPFLAGS"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
  -DPXR_WERROR=ON -DPXR_BUILD_TESTS=OFF -DPXR_INSTALL_UDEV_RULE=ON -DPXR_DEB=ON >/dev/null
# Only what is installed: no benchmarks, no screenshot tours.
if ! cmake --build "$tree" -j "$(nproc)" --target pxr9tool pxr9tool-ppc pxr7tool pxrtool pxrping pxrsim \
  pxr9setup pxr9setup-ppc pxr7setup >"$tree/build.log" 2>&1; then
  tail -n 40 "$tree/build.log"
  exit 1
fi

echo "package: making the Debian package"
rm -rf "$tree/cpack"
(cd "$tree" && cpack -G DEB --config CPackConfig.cmake >/dev/null)
deb=$(ls "$tree"/cpack/*.deb)
rm -f "$out"/*.deb
cp "$deb" "$out/"
echo "package: $out/$(basename "$deb")"

if ((windows)); then
  bash scripts/windows-package.sh
fi
