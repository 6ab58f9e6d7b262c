; The Windows installer of the window and the command line. tools/windows.sh makes it:
; makensis -INPUTCHARSET UTF8 -DVERSION=1.0 -DVERSION4=1.0.0.0 -DFILES=files.nsh -DMARKER=installed-layout
;   -DICON=kv4730-tool.ico -DPICTURE=kv4730-installer.bmp -DPUBLISHER=name -DOUTFILE=setup.exe -DSIZE_KB=n
;   kv4730-tool.nsi
; FILES defines KV4730_INSTALL_FILES and KV4730_DELETE_FILES from the staged folder, so that the
; uninstaller deletes exactly the files installed and nothing else the folder may hold.
;
; It installs for all users (Program Files, the menu of all users, the uninstall entry in HKLM;
; administrators only) or for the user alone (the user's own program folder,
; %LOCALAPPDATA%\Programs\kv4730-tool, the user's menu, the entry in HKCU; no administrator
; rights, nothing in HKLM). An administrator chooses on a page of its own; anyone else gets the
; user's install. /S installs or uninstalls silently, for all users when allowed; /CurrentUser
; installs for the user alone, /AllUsers for all; /D=C:\path (last, unquoted) chooses the folder.
; The uninstaller finds which install it belongs to by its uninstall entry, or by /CurrentUser or
; /AllUsers, which the entry's uninstall commands give it.

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\kv4730-tool"
!define MENU_FOLDER "$SMPROGRAMS\KV4730 Light Sensor Tool"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "kv4730-tool"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh
!include "${FILES}"

Name "KV4730 Light Sensor Tool ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "kv4730-tool ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${PICTURE}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${PICTURE}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\kv4730-tool.exe"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_UNPAGE_FINISH
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

VIProductVersion "${VERSION4}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "kv4730-tool"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "KV4730 Light Sensor Tool installer"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"

Function .onInit
    !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
    !insertmacro MULTIUSER_UNINIT
FunctionEnd

; SHCTX below is HKLM for all users and HKCU for the user alone; $SMPROGRAMS the menu of all
; users or the user's own, as MultiUser.nsh chose.
Section "kv4730-tool"
    !insertmacro KV4730_INSTALL_FILES
    ; The marker tells the programs that they are installed: they keep comm.set in the
    ; user's %APPDATA%\kv4730-tool, never in this folder.
    SetOutPath "$INSTDIR"
    File "${MARKER}"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateDirectory "${MENU_FOLDER}"
    CreateShortcut "${MENU_FOLDER}\KV4730 Light Sensor Tool.lnk" "$INSTDIR\kv4730-tool.exe" "" "$INSTDIR\kv4730-tool.exe" 0
    CreateShortcut "${MENU_FOLDER}\Qt licence and source.lnk" "$INSTDIR\QT-LICENSE-AND-SOURCE.txt"

    WriteRegStr SHCTX "${KEY}" "DisplayName" "KV4730 Light Sensor Tool"
    WriteRegStr SHCTX "${KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${KEY}" "DisplayIcon" "$INSTDIR\kv4730-tool.exe"
    WriteRegStr SHCTX "${KEY}" "InstallLocation" "$INSTDIR"
    ; With the install's own mode: a per-user and a per-machine install may stand side by side.
    WriteRegStr SHCTX "${KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
    WriteRegStr SHCTX "${KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
    WriteRegDWORD SHCTX "${KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD SHCTX "${KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    Delete "${MENU_FOLDER}\KV4730 Light Sensor Tool.lnk"
    Delete "${MENU_FOLDER}\Qt licence and source.lnk"
    RMDir "${MENU_FOLDER}"
    !insertmacro KV4730_DELETE_FILES
    Delete "$INSTDIR\installed-layout"
    Delete "$INSTDIR\uninstall.exe"
    ; Only once empty: a file someone else put there stays, and so does its folder.
    RMDir "$INSTDIR"
    DeleteRegKey SHCTX "${KEY}"
    ; The settings in %APPDATA%\kv4730-tool are the user's, and stay.
SectionEnd
