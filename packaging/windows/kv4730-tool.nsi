; The Windows installer of the window and the command line. tools/windows.sh makes it:
; makensis -INPUTCHARSET UTF8 -DVERSION=1.0 -DVERSION4=1.0.0.0 -DFILES=files.nsh -DMARKER=installed-layout
;   -DICON=kv4730-tool.ico -DOUTFILE=setup.exe -DSIZE_KB=n kv4730-tool.nsi
; FILES defines KV4730_INSTALL_FILES and KV4730_DELETE_FILES from the staged folder, so that the
; uninstaller deletes exactly the files installed and nothing else the folder may hold.
; /S installs or uninstalls silently; /D=C:\path (last, unquoted) chooses the folder.

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!include MUI2.nsh
!include "${FILES}"

!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\kv4730-tool"
!define MENU_ENTRY "$SMPROGRAMS\KV4730 Light Sensor Tool.lnk"

Name "KV4730 Light Sensor Tool ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\kv4730-tool"
InstallDirRegKey HKLM "${KEY}" "InstallLocation"
; Program Files and the menu of all users.
RequestExecutionLevel admin
BrandingText "kv4730-tool ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\kv4730-tool.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

VIProductVersion "${VERSION4}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "kv4730-tool"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "KV4730 Light Sensor Tool installer"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"

Section "kv4730-tool"
    SetShellVarContext all
    !insertmacro KV4730_INSTALL_FILES
    ; The marker tells the programs that they are installed: they keep comm.set in the
    ; user's %APPDATA%\kv4730-tool, never in this folder.
    SetOutPath "$INSTDIR"
    File "${MARKER}"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "${MENU_ENTRY}" "$INSTDIR\kv4730-tool.exe" "" "$INSTDIR\kv4730-tool.exe" 0

    WriteRegStr HKLM "${KEY}" "DisplayName" "KV4730 Light Sensor Tool"
    WriteRegStr HKLM "${KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${KEY}" "DisplayIcon" "$INSTDIR\kv4730-tool.exe"
    WriteRegStr HKLM "${KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKLM "${KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "${MENU_ENTRY}"
    !insertmacro KV4730_DELETE_FILES
    Delete "$INSTDIR\installed-layout"
    Delete "$INSTDIR\uninstall.exe"
    ; Only once empty: a file someone else put there stays, and so does its folder.
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${KEY}"
    ; The settings in %APPDATA%\kv4730-tool are the user's, and stay.
SectionEnd
