#!/usr/bin/env bash
# Writes the packages an operator installs into dist/:
#   vorda-configurator_VERSION_amd64.deb            (Debian 12 and later, CPack's DEB generator)
#   VordaARAppConfigurator-VERSION-win64.zip        (the Windows folder, unpacked by hand)
#   VordaARAppConfigurator-VERSION-setup.exe        (the Windows installer, NSIS)
# Installs what it needs that is missing, as the other commands do.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

echo "== Checking dependencies"
scripts/install-deps.sh package

mkdir -p dist
echo "== The Debian package"
scripts/package-deb.sh
echo "== The Windows zip and installer"
scripts/package-windows.sh

echo "package.sh: written:"
ls -l dist/*.deb dist/*.zip dist/*-setup.exe
