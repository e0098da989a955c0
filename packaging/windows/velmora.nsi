; The Windows installer: per user, without administrator rights, into the user's own programs
; folder, with a Start-menu entry, offering Velmora under Explorer's "Open with" for every picture
; type it reads; the uninstaller removes exactly the files and the registration it put there.
; It speaks Traditional Chinese where Windows speaks Chinese, English elsewhere.
; packaging/windows/package.sh passes VERSION, ARCH (x86_64 or i686), STAGE (the folder to
; install), FILES and UNFILES (the generated lists of what to install and remove), ICON, SIZE_KB
; and OUTFILE.

Unicode true
!if "${ARCH}" == "x86_64"
  Target amd64-unicode
!else
  Target x86-unicode
!endif

!include "MUI2.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora"
; "Open with" under the user's own classes: the application with the types it opens, and a ProgID
; each type lists among its OpenWithProgids. Neither makes Velmora any type's default program.
!define APP_KEY "Software\Classes\Applications\velmora.exe"
!define PROGID "Velmora.Picture"
!define PROGID_KEY "Software\Classes\${PROGID}"

Name "Velmora ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Velmora"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma
; What Explorer shows in the installer's properties.
VIAddVersionKey /LANG=0 "ProductName" "Velmora"
VIAddVersionKey /LANG=0 "FileDescription" "Velmora ${VERSION} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (c) 2026 The Velmora developers, MIT License"
VIProductVersion "${VERSION}.0"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; Windows' own language picks the installer's and the uninstaller's: Traditional Chinese for
; Chinese of any region, the first one inserted, English, for every other language.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "TradChinese"

LangString ENTRY_NAME ${LANG_ENGLISH} "Velmora"
LangString ENTRY_NAME ${LANG_TRADCHINESE} "Velmora 網拍轉圖"
LangString ENTRY_COMMENT ${LANG_ENGLISH} "Size, turn and save product photographs for an online auction shop"
LangString ENTRY_COMMENT ${LANG_TRADCHINESE} "為網拍商城的商品照片調整尺寸、旋轉並另存為 JPEG"
LangString PICTURE_TYPE ${LANG_ENGLISH} "Picture (Velmora)"
LangString PICTURE_TYPE ${LANG_TRADCHINESE} "圖片 (Velmora)"

; Every extension of the picture types Velmora reads (the window's 所有圖片 list), each passed to MACRO.
!macro PICTURE_EXTENSIONS MACRO
  !insertmacro ${MACRO} ".jpg"
  !insertmacro ${MACRO} ".jpeg"
  !insertmacro ${MACRO} ".jpe"
  !insertmacro ${MACRO} ".jfif"
  !insertmacro ${MACRO} ".png"
  !insertmacro ${MACRO} ".webp"
  !insertmacro ${MACRO} ".heic"
  !insertmacro ${MACRO} ".heif"
  !insertmacro ${MACRO} ".gif"
  !insertmacro ${MACRO} ".tif"
  !insertmacro ${MACRO} ".tiff"
  !insertmacro ${MACRO} ".bmp"
!macroend

!macro REGISTER_EXTENSION EXT
  WriteRegStr HKCU "${APP_KEY}\SupportedTypes" "${EXT}" ""
  WriteRegNone HKCU "Software\Classes\${EXT}\OpenWithProgids" "${PROGID}"
!macroend

; Only Velmora's value goes; the type's keys only when that leaves them empty (made by the installer).
!macro UNREGISTER_EXTENSION EXT
  DeleteRegValue HKCU "Software\Classes\${EXT}\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty HKCU "Software\Classes\${EXT}\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "Software\Classes\${EXT}"
!macroend

; Explorer reads the associations again.
!macro NOTIFY_SHELL
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!macroend

Section
  SetShellVarContext current
  !include "${FILES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The entry is named in the installer's language; the uninstaller removes the one recorded,
  ; and an installation over an earlier one replaces its entry.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "StartMenuEntry"
  StrCmp $0 "" +2
  Delete "$0"
  CreateShortcut "$SMPROGRAMS\$(ENTRY_NAME).lnk" "$INSTDIR\velmora.exe" "" "$INSTDIR\velmora.exe" 0 \
    SW_SHOWNORMAL "" "$(ENTRY_COMMENT)"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "StartMenuEntry" "$SMPROGRAMS\$(ENTRY_NAME).lnk"

  ; A file opened this way starts Velmora in its folder with that file current.
  WriteRegStr HKCU "${APP_KEY}" "FriendlyAppName" "$(ENTRY_NAME)"
  WriteRegStr HKCU "${APP_KEY}\DefaultIcon" "" "$INSTDIR\velmora.exe,0"
  WriteRegStr HKCU "${APP_KEY}\shell\open\command" "" '"$INSTDIR\velmora.exe" "%1"'
  WriteRegStr HKCU "${PROGID_KEY}" "" "$(PICTURE_TYPE)"
  WriteRegStr HKCU "${PROGID_KEY}" "FriendlyTypeName" "$(PICTURE_TYPE)"
  WriteRegStr HKCU "${PROGID_KEY}\DefaultIcon" "" "$INSTDIR\velmora.exe,0"
  WriteRegStr HKCU "${PROGID_KEY}\shell\open" "FriendlyAppName" "$(ENTRY_NAME)"
  WriteRegStr HKCU "${PROGID_KEY}\shell\open\command" "" '"$INSTDIR\velmora.exe" "%1"'
  !insertmacro PICTURE_EXTENSIONS REGISTER_EXTENSION
  !insertmacro NOTIFY_SHELL
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Velmora"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Zelq"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velmora.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

; Files the user put into the folder stay, and the folder with them. The settings under
; HKEY_CURRENT_USER\Zelq\Quenrik are the user's, written by the program, and stay too.
Section "Uninstall"
  SetShellVarContext current
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "StartMenuEntry"
  StrCmp $0 "" +2
  Delete "$0"
  !insertmacro PICTURE_EXTENSIONS UNREGISTER_EXTENSION
  DeleteRegKey HKCU "${APP_KEY}"
  ; The installer may have made the Applications key itself; another program's entries keep it.
  DeleteRegKey /ifempty HKCU "Software\Classes\Applications"
  DeleteRegKey HKCU "${PROGID_KEY}"
  !insertmacro NOTIFY_SHELL
  !include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
