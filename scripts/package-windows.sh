#!/usr/bin/env bash
# Writes the Windows packages into dist/ from a Release cross build (build/windows-release):
#   VordaARAppConfigurator-VERSION-win64.zip   the folder VordaARAppConfigurator\ as
#                                              scripts/windows-layout.sh lays it out
#   VordaARAppConfigurator-VERSION-setup.exe   the same folder as a per-user installer
#                                              (NSIS, packaging/windows/installer.nsi)
# The version is the one CMake gives the programs. ./package.sh runs this.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT="$(pwd -P)"

scripts/install-deps.sh package

BUILD="$ROOT/build/windows-release"
echo "== Cross-building (Release, build/windows-release)"
scripts/windows-cross-build.sh "$BUILD" Release OFF

version="$(sed -n 's/^#define VORDA_VERSION "\(.*\)"$/\1/p' "$BUILD/generated/version.h")"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] ||
  { echo "package-windows: no version in $BUILD/generated/version.h" >&2; exit 1; }

DIST="$ROOT/dist"
LAYOUT="$DIST/VordaARAppConfigurator"
ZIP="$DIST/VordaARAppConfigurator-$version-win64.zip"
SETUP="$DIST/VordaARAppConfigurator-$version-setup.exe"

echo "== Laying out dist/VordaARAppConfigurator"
scripts/windows-layout.sh "$BUILD" "$LAYOUT"

echo "== $(basename "$ZIP")"
rm -f "$ZIP"
(cd "$DIST" && cmake -E tar cf "$ZIP" --format=zip VordaARAppConfigurator)

echo "== $(basename "$SETUP")"
# The installer's lists of what it installs and what its uninstaller removes, made from the
# layout itself, so that nothing is installed that is not removed again.
lists="$BUILD/installer"
mkdir -p "$lists"
scripts/windows-installer-lists.sh "$LAYOUT" "$lists/install.nsh" "$lists/remove.nsh"
size_kb="$(du -sk "$LAYOUT" | cut -f1)"
rm -f "$SETUP"
makensis -V2 -NOCD \
  "-DVERSION=$version" "-DVERSION_QUAD=$version.0" "-DOUTFILE=$SETUP" \
  "-DINSTALL_LIST=$lists/install.nsh" "-DREMOVE_LIST=$lists/remove.nsh" "-DSIZE_KB=$size_kb" \
  packaging/windows/installer.nsi

ls -l "$ZIP" "$SETUP"
