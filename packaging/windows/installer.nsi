; The Windows installer of the Vorda AR App Configurator, built by scripts/package-windows.sh
; with makensis, which passes:
;   VERSION       the project's version (1.0.0), VERSION_QUAD the same with four numbers
;   OUTFILE       the setup program to write
;   INSTALL_LIST  the generated commands that install each file of the layout
;   REMOVE_LIST   the generated commands that remove exactly those files and, when empty,
;                 their folders
;   SIZE_KB       the layout's size, for the list of installed programs
;
; It installs for the user alone, with no administrator's rights, under the user's profile:
; Configurator\ is the program's working folder, where the operator's data\, documents and
; VordaARApp.apk go, so it must be writable, which Program Files is not.

; A 64-bit installer for 64-bit programs: it starts where they can run, and under a Wine
; without 32-bit support too.
Target amd64-unicode
!include MUI2.nsh

!ifndef VERSION | VERSION_QUAD | OUTFILE | INSTALL_LIST | REMOVE_LIST | SIZE_KB
  !error "makensis must be given VERSION, VERSION_QUAD, OUTFILE, INSTALL_LIST, REMOVE_LIST and SIZE_KB"
!endif

!define PRODUCT "Vorda AR App Configurator"
!define PUBLISHER "Vorda"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VordaARAppConfigurator"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define PROGRAM "$INSTDIR\Configurator\vorda-configurator.exe"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; Installing again goes where the first installation went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) ${PUBLISHER}. All rights reserved."

!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start the ${PRODUCT}"
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; As the Start-menu entry starts it: in its own folder, where it looks for its files.
Function StartProgram
  SetOutPath "$INSTDIR\Configurator"
  Exec '"${PROGRAM}"'
FunctionEnd

Section "Install"
  SetShellVarContext current
  !include "${INSTALL_LIST}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; A shortcut's working folder is the output path at the time it is made.
  SetOutPath "$INSTDIR\Configurator"
  CreateShortCut "${SHORTCUT}" "${PROGRAM}" "" "${PROGRAM}" 0 SW_SHOWNORMAL "" "${PRODUCT}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "${PROGRAM}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there goes: the operator's data\, documents, VordaARApp.apk and
; the tools they added (adb.exe, ffmpeg.exe) stay, and so do the folders that hold them.
Section "Uninstall"
  SetShellVarContext current
  !include "${REMOVE_LIST}"
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  ; Last, so that an uninstallation that did not finish can be started again from the list.
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
