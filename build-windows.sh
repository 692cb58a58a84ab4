#!/usr/bin/env bash
# Builds the Windows programs (Release) with the mingw-w64 cross compiler and lays out a folder
# ready to zip for a Windows desk:
#
#   dist/VordaARAppConfigurator/
#     Configurator/vorda-configurator.exe   the program; its folder is its working folder,
#                                           where data\, the documents and VordaARApp.apk live
#     Configurator/blobmerge.exe            merging video parts from a command prompt
#     Tools/blob2bmp.exe                    frames of a merged blob as BMP files
#     Tools/README.txt                      where adb.exe and ffmpeg.exe go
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
rm -rf "$DIST"
mkdir -p "$DIST/Configurator" "$DIST/Tools/platform-tools"
STRIP=x86_64-w64-mingw32-strip
"$STRIP" -o "$DIST/Configurator/vorda-configurator.exe" build/windows-release/src/vorda-configurator.exe
"$STRIP" -o "$DIST/Configurator/blobmerge.exe" build/windows-release/tools/blobmerge.exe
"$STRIP" -o "$DIST/Tools/blob2bmp.exe" build/windows-release/tools/blob2bmp.exe
# Windows' own editors expect CR LF.
sed 's/$/\r/' >"$DIST/Tools/README.txt" <<'EOF'
Tools of the Vorda AR App Configurator
======================================

The configurator (Configurator\vorda-configurator.exe) runs its tools from this folder.
blob2bmp.exe comes with it. Two tools come from elsewhere and must be put here:

  Tools\platform-tools\adb.exe   Android SDK Platform-Tools for Windows: unpack the
                                 "platform-tools" folder of the download here, so that
                                 adb.exe and its DLLs (AdbWinApi.dll, AdbWinUsbApi.dll)
                                 are in Tools\platform-tools.
  Tools\ffmpeg.exe               an ffmpeg build for Windows with the libx264 encoder.

Start the configurator from its own folder (double-click vorda-configurator.exe): it looks
for the tools in ..\Tools, keeps fetched recordings in .\data and expects VordaARApp.apk
beside itself. Without adb.exe or ffmpeg.exe it names the missing file and its path.
EOF
echo "build-windows.sh: $DIST is ready to zip"
ls -l "$DIST/Configurator" "$DIST/Tools"
