; The Windows installer of Corvane, built on Linux with makensis:
;
;   makensis -DVERSION=0.9.97 -DCORVANE_EXE=path\corvane.exe [-DCORVANE_CLI_EXE=path\corvane-cli.exe]
;            -DREADME=README.md -DLICENSE=LICENSE -DICON=corvane.ico -DSIDE_PICTURE=side.bmp
;            -DOUTFILE=corvane-0.9.97-windows-x64-setup.exe corvane.nsi
;
; It installs for the current user only, without administrator rights, into
; %LOCALAPPDATA%\Programs\Corvane: the programs, a Start-menu shortcut (which, as the finish page
; does, starts the window in the user's Documents, not among its program files), the .cv3 file type (its
; icon and its "open" verb) and an "Encrypt/decrypt with Corvane" verb on every file under
; HKCU\Software\Classes, and an uninstaller registered under the user's "Apps & features" with
; the installed size. The uninstaller speaks the language chosen at install and removes all of
; that again (with the keys above the verb, when nothing else is left in them), and nothing else. /S installs or uninstalls silently.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef CORVANE_EXE
  !error "CORVANE_EXE is not defined"
!endif

!define PRODUCT "Corvane"
!define PROGID "Corvane.cv3"
!define EXTENSION ".cv3"
!define CLASSES "Software\Classes"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvane"
; The verb on every file's context menu, and where the chosen language is kept for the uninstaller.
!define ALL_FILES "${CLASSES}\*"
!define FILE_VERB "${ALL_FILES}\shell\Corvane"
!define LANGUAGE_VALUE "Installer Language"
; SHChangeNotify: the shell shows the new file type and icon at once.
!define SHCNE_ASSOCCHANGED 0x08000000
!define SHCNF_IDLIST 0

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "The ${PRODUCT} authors"

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!ifdef SIDE_PICTURE
  !define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDE_PICTURE}"
!endif
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartWindow

!ifdef LICENSE
  !insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!endif
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "French"

LangString FILE_VERB_LABEL ${LANG_ENGLISH} "Encrypt/decrypt with Corvane"
LangString FILE_VERB_LABEL ${LANG_FRENCH} "Crypter/Décrypter avec Corvane"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "Corvane needs a 64-bit Windows. / Corvane demande un Windows 64 bits." /SD IDOK
    Abort
  ${EndIf}
  SetShellVarContext current
  !insertmacro MUI_LANGDLL_DISPLAY
FunctionEnd

; The finish page's "Run Corvane": the window starts in the user's Documents (a program started
; with Exec works in the output folder).
Function StartWindow
  SetOutPath "$DOCUMENTS"
  Exec '"$INSTDIR\corvane.exe"'
FunctionEnd

Section "Corvane"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "/oname=corvane.exe" "${CORVANE_EXE}"
!ifdef CORVANE_CLI_EXE
  File "/oname=corvane-cli.exe" "${CORVANE_CLI_EXE}"
!endif
!ifdef README
  File "/oname=README.md" "${README}"
!endif
!ifdef LICENSE
  File "/oname=LICENSE.txt" "${LICENSE}"
!endif
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcut's working folder is the output folder: the user's Documents, where the window's
  ; list then opens, rather than the program's own files.
  SetOutPath "$DOCUMENTS"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\corvane.exe" "" "$INSTDIR\corvane.exe" 0
  SetOutPath "$INSTDIR"

  ; The .cv3 type: opened by the window, shown with its icon.
  WriteRegStr HKCU "${CLASSES}\${EXTENSION}" "" "${PROGID}"
  WriteRegStr HKCU "${CLASSES}\${EXTENSION}\OpenWithProgids" "${PROGID}" ""
  WriteRegStr HKCU "${CLASSES}\${PROGID}" "" "Corvane encrypted file"
  WriteRegStr HKCU "${CLASSES}\${PROGID}\DefaultIcon" "" '"$INSTDIR\corvane.exe",0'
  WriteRegStr HKCU "${CLASSES}\${PROGID}\shell" "" "open"
  WriteRegStr HKCU "${CLASSES}\${PROGID}\shell\open\command" "" '"$INSTDIR\corvane.exe" "%1"'

  ; Any file's right-click menu: the window opens with that file chosen, as "corvane.exe FILE".
  WriteRegStr HKCU "${FILE_VERB}" "" "$(FILE_VERB_LABEL)"
  WriteRegStr HKCU "${FILE_VERB}" "Icon" '"$INSTDIR\corvane.exe",0'
  WriteRegStr HKCU "${FILE_VERB}\command" "" '"$INSTDIR\corvane.exe" "%1"'

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\corvane.exe",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegStr HKCU "${UNINSTALL_KEY}" "${LANGUAGE_VALUE}" "$LANGUAGE"
  ; The size that Settings > Apps shows, in KiB.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i ${SHCNF_IDLIST}, p 0, p 0)'
SectionEnd

Function un.onInit
  SetShellVarContext current
  ; The language chosen at install, if it was kept.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "${LANGUAGE_VALUE}"
  ${If} $0 != ""
    StrCpy $LANGUAGE $0
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  ; The file type: what this installer wrote, and the extension's entries only while they still
  ; name Corvane (another program may have taken the type over since).
  DeleteRegKey HKCU "${CLASSES}\${PROGID}"
  DeleteRegValue HKCU "${CLASSES}\${EXTENSION}\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty HKCU "${CLASSES}\${EXTENSION}\OpenWithProgids"
  ReadRegStr $0 HKCU "${CLASSES}\${EXTENSION}" ""
  ${If} $0 == "${PROGID}"
    DeleteRegValue HKCU "${CLASSES}\${EXTENSION}" ""
  ${EndIf}
  DeleteRegKey /ifempty HKCU "${CLASSES}\${EXTENSION}"
  DeleteRegKey HKCU "${FILE_VERB}"
  ; The verb's parent keys, made for it when no other program had one there.
  DeleteRegKey /ifnosubkeys /ifnovalues HKCU "${ALL_FILES}\shell"
  DeleteRegKey /ifnosubkeys /ifnovalues HKCU "${ALL_FILES}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  Delete "$INSTDIR\corvane.exe"
  Delete "$INSTDIR\corvane-cli.exe"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only an empty folder is removed: files the user put there stay.
  RMDir "$INSTDIR"

  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i ${SHCNF_IDLIST}, p 0, p 0)'
SectionEnd
