#!/usr/bin/env bash
# Lays out the Windows programs of a cross build as the operator gets them, in the zip, the
# installer and build-windows.sh's folder alike:
#
#   DEST/
#     Configurator/vorda-configurator.exe   the program; its folder is its working folder,
#                                           where data\, the documents and VordaARApp.apk live
#     Configurator/blobmerge.exe            merging video parts from a command prompt
#     Tools/blob2bmp.exe                    frames of a merged blob as BMP files
#     Tools/README.txt                      where adb.exe and ffmpeg.exe go
#     Tools/platform-tools/                 (empty) where Android's platform tools go
#
# Usage: scripts/windows-layout.sh BUILD_DIR DEST   (DEST is made anew)
set -euo pipefail

build_dir="$1"
dest="$2"

rm -rf "$dest"
mkdir -p "$dest/Configurator" "$dest/Tools/platform-tools"
STRIP=x86_64-w64-mingw32-strip
"$STRIP" -o "$dest/Configurator/vorda-configurator.exe" "$build_dir/src/vorda-configurator.exe"
"$STRIP" -o "$dest/Configurator/blobmerge.exe" "$build_dir/tools/blobmerge.exe"
"$STRIP" -o "$dest/Tools/blob2bmp.exe" "$build_dir/tools/blob2bmp.exe"
# Windows' own editors expect CR LF.
sed 's/$/\r/' >"$dest/Tools/README.txt" <<'TEXT'
Tools of the Vorda AR App Configurator
======================================

The configurator (Configurator\vorda-configurator.exe) runs its tools from this folder.
blob2bmp.exe comes with it. Two tools come from elsewhere and must be put here:

  Tools\platform-tools\adb.exe   Android SDK Platform-Tools for Windows: unpack the
                                 "platform-tools" folder of the download here, so that
                                 adb.exe and its DLLs (AdbWinApi.dll, AdbWinUsbApi.dll)
                                 are in Tools\platform-tools.
  Tools\ffmpeg.exe               an ffmpeg build for Windows with the libx264 encoder.

Start the configurator from its own folder (double-click vorda-configurator.exe, or its
Start-menu entry when it was installed): it looks for the tools in ..\Tools, keeps fetched
recordings in .\data and expects VordaARApp.apk beside itself. Without adb.exe or ffmpeg.exe
it names the missing file and its path.
TEXT
