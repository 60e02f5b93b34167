; The installer of Tallyport and paiement. Made by packaging/release.cmake:
;   makensis "-XTarget x86-unicode|amd64-unicode" -DVERSION=1.12.0 -DSOURCE=<staged folder>
;            -DOUTFILE=<setup.exe> -DICON=<tallyport.ico> -DCOMPANY=... -DPRODUCT=... -DCOPYRIGHT=...
;
; Only for the current user by default: no administrator rights, into
; %LOCALAPPDATA%\Programs\Tallyport. For anyone who uses this computer (the
; page, or /ALLUSERS when silent): with administrator rights, into
; C:\Tallyport, where the group Users may modify files, since both programs
; write their settings and results beside themselves. /D=folder chooses the
; folder. The programs speak the ANSI code page, so a folder it cannot
; represent is refused.
;
; The uninstaller removes what the installer put there and keeps the files
; the programs and the user made (settings, results, logs, traces,
; collected records).

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Tallyport"
SetCompressor /SOLID lzma
ManifestDPIAware true
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tallyport"
!define ANSI_REFUSAL "This folder name has characters that Windows cannot pass to Tallyport and paiement (they use the ANSI code page). Choose a folder whose name uses only characters of your system's language."

; Exit codes of a silent run.
!define EXIT_ANSI_FOLDER 3
!define EXIT_NOT_ADMIN 4

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

Var AllUsers        ; 1: for anyone who uses this computer
Var ModeUser        ; the radio buttons of the mode page
Var ModeAll

!insertmacro MUI_PAGE_WELCOME
Page custom ModePage ModePageLeave
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; ---------------------------------------------------------------------------
; Shared by installer and uninstaller.

; Pushes 1 when the ANSI code page represents the path on the stack exactly,
; else 0. WC_NO_BEST_FIT_CHARS: a character that Windows would replace by a
; look-alike gives another folder, so it counts as not represented.
!macro AnsiRepresentable un
Function ${un}AnsiRepresentable
  Exch $0
  Push $1
  Push $2
  Push $3
  StrLen $1 $0
  IntOp $1 $1 * 4
  IntOp $1 $1 + 8
  System::Alloc $1
  Pop $3
  ; CP_ACP = 0, WC_NO_BEST_FIT_CHARS = 0x400
  System::Call 'kernel32::WideCharToMultiByte(i 0, i 0x400, w r0, i -1, p r3, i r1, p 0, *i 0 r2) i .r1'
  System::Free $3
  ${If} $1 = 0
  ${OrIf} $2 <> 0
    StrCpy $0 0
  ${Else}
    StrCpy $0 1
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro AnsiRepresentable ""

; Pushes 1 when this process runs with administrator rights.
!macro IsAdmin un
Function ${un}IsAdmin
  Push $0
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
  Exch $0
FunctionEnd
!macroend
!insertmacro IsAdmin ""
!insertmacro IsAdmin "un."

; Runs this program again, elevated (the UAC prompt), with the parameters in
; $1, waits for it, and ends this one with its exit code. Returns when
; elevation was refused or failed.
!if ${NSIS_PTR_SIZE} > 4
  !define SHELLEXECUTEINFO_SIZE 112
!else
  !define SHELLEXECUTEINFO_SIZE 60
!endif
!macro RunElevated un
Function ${un}RunElevated
  ; SHELLEXECUTEINFOW: cbSize, fMask (SEE_MASK_NOCLOSEPROCESS), hwnd, verb,
  ; file, parameters, directory, nShow, hInstApp, lpIDList, lpClass,
  ; hkeyClass, dwHotKey, hIcon, hProcess.
  System::Call '*(i ${SHELLEXECUTEINFO_SIZE}, i 0x40, p $HWNDPARENT, w "runas", w "$EXEPATH", w "$1", w "$EXEDIR", i 1, p, p, p, p, i, p, p) p .r2'
  System::Call 'shell32::ShellExecuteExW(p r2) i .r0'
  ${If} $0 <> 0
    System::Call '*$2(i, i, p, p, p, p, p, i, p, p, p, p, i, p, p .r4)'
    System::Call 'kernel32::WaitForSingleObject(p r4, i -1)'
    System::Call 'kernel32::GetExitCodeProcess(p r4, *i .r5)'
    System::Call 'kernel32::CloseHandle(p r4)'
    System::Free $2
    SetErrorLevel $5
    Quit
  ${EndIf}
  System::Free $2
FunctionEnd
!macroend
!insertmacro RunElevated ""
!insertmacro RunElevated "un."

; ---------------------------------------------------------------------------
; Installer.

Function DefaultFolder
  ${If} $AllUsers = 1
    StrCpy $0 $WINDIR 3   ; the system drive, C:\ as a rule
    StrCpy $INSTDIR "$0Tallyport"
  ${Else}
    StrCpy $INSTDIR "$LOCALAPPDATA\Programs\Tallyport"
  ${EndIf}
  ; An upgrade goes where the installed version is.
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

Function SetMode
  ${If} $AllUsers = 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
FunctionEnd

Function .onInit
  StrCpy $AllUsers 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${EndIf}
  ; $INSTDIR still holds InstallDir unless /D= chose a folder.
  ${If} $INSTDIR == "$LOCALAPPDATA\Programs\Tallyport"
    Call SetMode
    Call DefaultFolder
  ${Else}
    Call SetMode
  ${EndIf}

  ${If} ${Silent}
    ${If} $AllUsers = 1
      Call IsAdmin
      Pop $0
      ${If} $0 = 0
        StrCpy $1 $R0
        Call RunElevated
        SetErrorLevel ${EXIT_NOT_ADMIN}
        Quit
      ${EndIf}
    ${EndIf}
    Push $INSTDIR
    Call AnsiRepresentable
    Pop $0
    ${If} $0 = 0
      MessageBox MB_ICONSTOP "${ANSI_REFUSAL}" /SD IDOK
      SetErrorLevel ${EXIT_ANSI_FOLDER}
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

Function ModePage
  ${If} $AllUsers = 1
    ; Chosen already: by /ALLUSERS, or before this instance was elevated.
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Choose who may use Tallyport and paiement" "Install only for you, or for anyone who uses this computer."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateRadioButton} 0 10u 100% 12u "Only for &me (no administrator rights needed)"
  Pop $ModeUser
  ${NSD_CreateRadioButton} 0 30u 100% 12u "For &anyone who uses this computer (needs administrator rights)"
  Pop $ModeAll
  ${NSD_CreateLabel} 0 50u 100% 36u "For anyone, the programs go to C:\Tallyport and every user may change their settings and results there."
  Pop $0
  ${NSD_Check} $ModeUser
  nsDialogs::Show
FunctionEnd

Function ModePageLeave
  ${NSD_GetState} $ModeAll $0
  ${If} $0 = ${BST_CHECKED}
    Call IsAdmin
    Pop $0
    ${If} $0 = 0
      ; Start again elevated; this instance ends with it.
      HideWindow
      ${GetParameters} $1
      StrCpy $1 "/ALLUSERS $1"
      Call RunElevated
      ShowWindow $HWNDPARENT ${SW_SHOW}
      MessageBox MB_ICONEXCLAMATION "Installing for anyone who uses this computer needs administrator rights."
      Abort
    ${EndIf}
    StrCpy $AllUsers 1
  ${Else}
    StrCpy $AllUsers 0
  ${EndIf}
  Call SetMode
  Call DefaultFolder
FunctionEnd

Function DirectoryLeave
  Push $INSTDIR
  Call AnsiRepresentable
  Pop $0
  ${If} $0 = 0
    MessageBox MB_ICONSTOP "${ANSI_REFUSAL}"
    Abort
  ${EndIf}
FunctionEnd

Section "Tallyport and paiement"
  SetOutPath $INSTDIR
  ${If} $AllUsers = 1
    ; Both programs write their settings and results beside themselves.
    nsExec::ExecToLog 'icacls "$INSTDIR" /grant *S-1-5-32-545:(OI)(CI)M'
    Pop $0
    ${If} $0 != 0
      MessageBox MB_ICONEXCLAMATION "The group Users could not be allowed to modify files in $INSTDIR (icacls: $0). Users who are not administrators may not be able to save settings there." /SD IDOK
    ${EndIf}
  ${EndIf}

  ; Settings files (Tallyport.ini, paiement.ini) are the programs' own and
  ; never part of the package, so an upgrade keeps them.
  File "${SOURCE}\paiement.exe"
  File "${SOURCE}\Tallyport.exe"
  File "${SOURCE}\card_terminal_sim.exe"
  File "${SOURCE}\data_terminal_sim.exe"
  File "${SOURCE}\LICENSE"
  File "${SOURCE}\THIRD-PARTY-NOTICES.txt"
  File "${SOURCE}\CHANGELOG.md"
  !if /FileExists "${SOURCE}\docs\*.*"
    SetOutPath "$INSTDIR\docs"
    File /r "${SOURCE}\docs\*.*"
    SetOutPath $INSTDIR
  !endif

  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Tallyport.lnk" "$INSTDIR\Tallyport.exe"

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tallyport.exe"
  ${If} $AllUsers = 1
    StrCpy $0 " /ALLUSERS"
  ${Else}
    StrCpy $0 ""
  ${EndIf}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"$0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe"$0 /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; ---------------------------------------------------------------------------
; Uninstaller.

Function un.onInit
  ; An install for anyone is the one whose entry is under HKLM and names
  ; this folder.
  SetShellVarContext all
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != $INSTDIR
    SetShellVarContext current
  ${Else}
    Call un.IsAdmin
    Pop $0
    ${If} $0 = 0
      ${un.GetParameters} $1
      Call un.RunElevated
      MessageBox MB_ICONSTOP "Removing Tallyport and paiement installed for anyone who uses this computer needs administrator rights." /SD IDOK
      SetErrorLevel ${EXIT_NOT_ADMIN}
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Delete "$INSTDIR\paiement.exe"
  Delete "$INSTDIR\Tallyport.exe"
  Delete "$INSTDIR\card_terminal_sim.exe"
  Delete "$INSTDIR\data_terminal_sim.exe"
  Delete "$INSTDIR\LICENSE"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\CHANGELOG.md"
  RMDir /r "$INSTDIR\docs"
  Delete "$SMPROGRAMS\Tallyport.lnk"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when nothing of the user's is left in it.
  RMDir "$INSTDIR"
SectionEnd
