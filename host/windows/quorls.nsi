; The Windows installer: quorls.scr and its help file for the user who runs it (no administrator
; needed), set as that user's screen saver, with an uninstaller that takes both back.
; makensis -DSOURCE=<folder with the zip's files> -DVERSION=<x.y.z> -DOUTFILE=<setup.exe> quorls.nsi
; 64-bit, as the saver is: it runs where the saver runs, Wine without its 32-bit half too.
Target amd64-unicode
SetCompressor /SOLID lzma
Name "Quorls ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Quorls"
ShowInstDetails show
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorls"

Section
  SetOutPath "$INSTDIR"
  File "${SOURCE}\quorls.scr"
  File "${SOURCE}\control.hlp"
  File "${SOURCE}\README.md"
  File "${SOURCE}\LICENSE.txt"
  File "${SOURCE}\FONTS-LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The user's screen saver, as the Screen Saver settings set it.
  WriteRegStr HKCU "Control Panel\Desktop" "SCRNSAVE.EXE" "$INSTDIR\quorls.scr"
  WriteRegStr HKCU "Control Panel\Desktop" "ScreenSaveActive" "1"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Quorls screen saver"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "the Quorls developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quorls.scr"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; Only a saver setting that is still ours is taken back.
  ReadRegStr $0 HKCU "Control Panel\Desktop" "SCRNSAVE.EXE"
  StrCmp $0 "$INSTDIR\quorls.scr" 0 +2
    DeleteRegValue HKCU "Control Panel\Desktop" "SCRNSAVE.EXE"
  Delete "$INSTDIR\quorls.scr"
  Delete "$INSTDIR\control.hlp"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\FONTS-LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
