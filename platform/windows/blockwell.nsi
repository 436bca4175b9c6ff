; The blockwell installer: the game and its notes in Program Files, a Start-menu shortcut and an
; uninstaller listed in the system's programs, all with the game's icon. makensis is given VERSION,
; STAGE (the folder of the files), ICON and OUTFILE. Both the installer and the uninstaller run
; silently with /S.
Unicode true
; 64-bit, so that it runs where only 64-bit Windows programs can (and installs to the 64-bit folder).
Target amd64-unicode
!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\blockwell"

Name "blockwell ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\blockwell"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
Icon "${ICON}"
UninstallIcon "${ICON}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "blockwell"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\blockwell.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENCE.txt"
  File "${STAGE}\ALLEGRO-LICENCE.txt"
  File "${STAGE}\SDL-LICENCE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\blockwell.lnk" "$INSTDIR\blockwell.exe" "" "$INSTDIR\blockwell.exe" 0
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "blockwell"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\blockwell.exe",0'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The blockwell developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  ; The installed size in KiB, as the system's list of programs shows it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\blockwell.lnk"
  Delete "$INSTDIR\blockwell.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENCE.txt"
  Delete "$INSTDIR\ALLEGRO-LICENCE.txt"
  Delete "$INSTDIR\SDL-LICENCE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
