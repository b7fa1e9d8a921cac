#!/usr/bin/env bash
# The Windows command-line tools for users: from the MinGW cross build (scripts/cross-windows.sh)
# a 64-bit NSIS installer build/pkg/pxr-setup-tools-<version>-win64-setup.exe and a zip
# build/pkg/pxr-setup-tools-<version>-win64.zip of the same files (the tools, their manuals as
# text, README.txt, COPYRIGHT.txt). Needs nsis, zip and groff-base (scripts/bootstrap.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

tools=(pxrtool pxr9tool pxr9tool-ppc pxr7tool pxrping)
manuals=(pxrtool pxr9tool pxr7tool pxrping)
version=$(sed -n 's/^set(PXR_VERSION "\(.*\)")$/\1/p' CMakeLists.txt)
out=build/pkg
stage="$out/windows/PXR Setup Tools"

mkdir -p "$out"
if ! bash scripts/cross-windows.sh "${tools[@]}" >"$out/cross-windows.log" 2>&1; then
  tail -n 40 "$out/cross-windows.log"
  exit 1
fi
rm -rf "$out/windows"
mkdir -p "$stage"
for tool in "${tools[@]}"; do
  x86_64-w64-mingw32-strip -o "$stage/$tool.exe" "build-windows/cli/$tool.exe"
done
crlf() { sed 's/\r\?$/\r/'; }
for page in "${manuals[@]}"; do
  sed "s/@PXR_VERSION@/$version/g" "docs/man/$page.1" |
    groff -man -Tascii -P-cbou 2>/dev/null | crlf >"$stage/$page.txt"
done
crlf <packaging/windows/README.txt | sed "s/@PXR_VERSION@/$version/g" >"$stage/README.txt"
crlf <packaging/debian/copyright >"$stage/COPYRIGHT.txt"

# One File line to install and one Delete line to remove each staged file.
files=$PWD/$out/windows/files.nsh
unfiles=$PWD/$out/windows/unfiles.nsh
: >"$files"
: >"$unfiles"
for path in "$stage"/*; do
  name=$(basename "$path")
  echo "File \"$PWD/$path\"" >>"$files"
  echo "Delete \"\$INSTDIR\\$name\"" >>"$unfiles"
done

setup=$out/pxr-setup-tools-$version-win64-setup.exe
zip=$out/pxr-setup-tools-$version-win64.zip
rm -f "$setup" "$zip"
makensis -V2 -DVERSION="$version" -DOUTFILE="$PWD/$setup" -DFILES="$files" \
  -DUNFILES="$unfiles" packaging/windows/pxr-setup-tools.nsi
(cd "$out/windows" && zip -q -X -r "../$(basename "$zip")" "PXR Setup Tools")
echo "windows-package: $setup"
echo "windows-package: $zip"
