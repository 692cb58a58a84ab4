#!/usr/bin/env bash
# Builds the Windows programs (Release) with the mingw-w64 cross compiler and lays out a folder
# ready to zip for a Windows desk, dist/VordaARAppConfigurator (scripts/windows-layout.sh says
# what goes where). ./package.sh makes the zip and the installer of the same folder.
#
# The first run builds wxWidgets and libjpeg-turbo for Windows from Debian's source packages
# (about 20 minutes on 2 cores) and keeps them in ~/.cache/vorda-windows-deps.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
ROOT="$(pwd -P)"

echo "== Checking dependencies"
scripts/install-deps.sh windows

echo "== Cross-building (Release, build/windows-release)"
scripts/windows-cross-build.sh build/windows-release Release OFF

echo "== Laying out dist/VordaARAppConfigurator"
DIST="$ROOT/dist/VordaARAppConfigurator"
scripts/windows-layout.sh build/windows-release "$DIST"
echo "build-windows.sh: $DIST is ready to zip"
ls -l "$DIST/Configurator" "$DIST/Tools"
