; The installer of Tallyport and paiement. Made by packaging/release.cmake:
;   makensis "-XTarget x86-unicode|amd64-unicode" -DVERSION=1.12.0 -DSOURCE=<staged folder>
;            -DOUTFILE=<setup.exe> -DICON=<tallyport.ico> -DCOMPANY=... -DPRODUCT=... -DCOPYRIGHT=...
;
; Only for the current user by default: no administrator rights, everything
; into %LOCALAPPDATA%\Programs\Tallyport. For anyone who uses this computer
; (the page, or /ALLUSERS when silent): with administrator rights, the two
; programs into the working folder C:\Tallyport, the uninstaller, the guides
; and the technician's tools into %ProgramFiles%\Tallyport. Both programs
; write their settings and results beside themselves, so the accounts of the
; local group Tallyport-paiement (/MEMBERS=, else the account that started
; the setup) may add files to the working folder and change files there, but
; no account without administrator rights may change, delete or rename an
; executable. /D=folder chooses the folder. The programs speak the ANSI code
; page, so a folder it cannot represent is refused.
;
; The uninstaller removes what the installer put there and keeps the files
; the programs and the user made (settings, results, logs, traces,
; collected records).
;
; No tool is run: accounts and access lists are set through the Windows API,
; whose DLLs are KnownDLLs or named by their full path in the system folder.
;
; Seams for the tests under Wine, which keeps no access list, knows no local
; group and shows every file as owned by the user who runs it. A release
; defines none of them.
;   TEST_GROUP_SID     the group's SID, in place of the system's answer
;   TEST_OWNER_SID     one more owner that an existing folder may have
;   TEST_SECURITY_LOG  a file that receives each account and access step

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include Sections.nsh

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

; The accounts that use the programs installed for anyone.
!define GROUP "Tallyport-paiement"
!define GROUP_COMMENT "Accounts that may use Tallyport and paiement installed for anyone who uses this computer"

; Exit codes of a silent run.
!define EXIT_ANSI_FOLDER 3
!define EXIT_NOT_ADMIN 4
!define EXIT_FOLDER_REFUSED 5
!define EXIT_GROUP 6
!define EXIT_ACCESS 7

; Access lists of the install for anyone, in SDDL; $GroupSid is the group's
; SID. SY is SYSTEM, BA Administrators, BU Users; FA is full control,
; 0x1200a9 read and execute, 0x1301bf modify, 0x1200ab read and execute plus
; add a file. No "delete child" on the folder: a member deletes or renames
; only a file whose own list lets it, which no program's list does.
; The working folder while the installer writes in it: administrators only.
!define SDDL_FOLDER_LOCKED "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"
; The working folder once installed: members may add files and modify files.
!define SDDL_FOLDER "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200ab;;;$GroupSid)(A;OIIO;0x1301bf;;;$GroupSid)"
; Each executable in it: members may run it, nothing more.
!define SDDL_PROGRAM "O:BAD:PAI(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;$GroupSid)"
; A file already there (an older install let Users modify everything): what
; the folder gives a file made in it. Its owner stays.
!define SDDL_FILE "D:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1301bf;;;$GroupSid)"
; A folder above the working folder that the installer makes.
!define SDDL_PARENT "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

Var AllUsers        ; 1: for anyone who uses this computer
Var ModeUser        ; the radio buttons of the mode page
Var ModeAll
Var Shared          ; the uninstaller, guides and tools: $INSTDIR, or %ProgramFiles%\Tallyport for anyone
Var Members         ; /MEMBERS=: the accounts put in the group, separated by commas
Var GroupSid
Var FolderLocked    ; 1 once the working folder holds the administrators' list only
Var FolderMade      ; 1 when this install made the working folder
Var Work            ; the uninstaller's working folder

!insertmacro MUI_PAGE_WELCOME
Page custom ModePage ModePageLeave
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; ---------------------------------------------------------------------------
; Shared by installer and uninstaller.

; Each step on accounts and access lists shows in the details.
!ifdef TEST_SECURITY_LOG
  Var StepFile
!endif
!macro Step text
  DetailPrint "${text}"
  !ifdef TEST_SECURITY_LOG
    FileOpen $StepFile "${TEST_SECURITY_LOG}" a
    FileSeek $StepFile 0 END
    FileWrite $StepFile "${text}$\r$\n"
    FileClose $StepFile
  !endif
!macroend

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
; SHELLEXECUTEINFOW: cbSize, fMask (SEE_MASK_NOCLOSEPROCESS), hwnd, verb,
; file, parameters, directory, nShow, hInstApp, lpIDList, lpClass,
; hkeyClass, dwHotKey, hIcon, hProcess. The System plugin packs a structure
; without padding, so the 64-bit layout spells its own out.
!if ${NSIS_PTR_SIZE} > 4
  !define SEI_LAYOUT 'i 112, i 0x40, p $HWNDPARENT, w "runas", w "$EXEPATH", w "$1", w "$EXEDIR", i 1, i 0, p, p, p, p, i, i, p, p'
  !define SEI_HPROCESS "i, i, p, p, p, p, p, i, i, p, p, p, p, i, i, p, p .r4"
!else
  !define SEI_LAYOUT 'i 60, i 0x40, p $HWNDPARENT, w "runas", w "$EXEPATH", w "$1", w "$EXEDIR", i 1, p, p, p, p, i, p, p'
  !define SEI_HPROCESS "i, i, p, p, p, p, p, i, p, p, p, p, i, p, p .r4"
!endif
!macro RunElevated un
Function ${un}RunElevated
  System::Call '*(${SEI_LAYOUT}) p .r2'
  System::Call 'shell32::ShellExecuteExW(p r2) i .r0'
  ${If} $0 <> 0
    System::Call '*$2(${SEI_HPROCESS})'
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

; Pushes "dir" or "file" when the handle on the stack is a plain folder or a
; file with one name, else "other" (a link, another name of a file made
; elsewhere, or an error).
Function PlainKind
  Exch $0
  Push $1
  Push $2
  ; BY_HANDLE_FILE_INFORMATION: attributes, three times, volume, size (2),
  ; number of links, index (2).
  System::Call '*(i, l, l, l, i, i, i, i, i, i) p .r1'
  System::Call 'kernel32::GetFileInformationByHandle(p r0, p r1) i .r2'
  StrCpy $0 "other"
  ${If} $2 <> 0
    System::Call '*$1(i .r0, l, l, l, i, i, i, i .r2)'
    ; FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY
    IntOp $0 $0 & 0x410
    ${If} $2 <> 1
      StrCpy $0 "other"
    ${ElseIf} $0 = 0x10
      StrCpy $0 "dir"
    ${ElseIf} $0 = 0
      StrCpy $0 "file"
    ${Else}
      StrCpy $0 "other"
    ${EndIf}
  ${EndIf}
  System::Free $1
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Sets the access list (SDDL, top of the stack) of the file or folder at the
; path below it, through a handle that follows no link, and only when the
; path is a plain folder or a file with one name: a link, or another name of
; a file made elsewhere, would carry the list to that other file. Pushes ""
; when set, "link" when the path was not a plain one, else "error N".
Function ApplyAccess
  Exch $R1
  Exch
  Exch $R0
  Push $R2
  Push $R3
  Push $R4
  ; SDDL_REVISION_1
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w R1, i 1, *p .R2, p 0) i .R3 ?e'
  Pop $R4
  ${If} $R3 = 0
    StrCpy $R0 "error $R4"
    Goto done
  ${EndIf}
  ; READ_CONTROL | WRITE_DAC | WRITE_OWNER (no data: no sharing conflict),
  ; OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT.
  System::Call 'kernel32::CreateFileW(w R0, i 0xE0000, i 7, p 0, i 3, i 0x02200000, p 0) p .R3 ?e'
  Pop $R4
  ${If} $R3 = -1
    StrCpy $R0 "error $R4"
    Goto free
  ${EndIf}
  Push $R3
  Call PlainKind
  Pop $R4
  ${If} $R4 == "other"
    StrCpy $R0 "link"
  ${Else}
    ; OWNER_SECURITY_INFORMATION when the list names an owner, and the DACL.
    StrCpy $R4 $R1 2
    ${If} $R4 == "O:"
      StrCpy $R4 5
    ${Else}
      StrCpy $R4 4
    ${EndIf}
    System::Call 'advapi32::SetKernelObjectSecurity(p R3, i R4, p R2) i .R4 ?e'
    Pop $R0
    ${If} $R4 = 0
      StrCpy $R0 "error $R0"
    ${Else}
      StrCpy $R0 ""
    ${EndIf}
  ${EndIf}
  System::Call 'kernel32::CloseHandle(p R3)'
free:
  System::Call 'kernel32::LocalFree(p R2)'
done:
  Pop $R4
  Pop $R3
  Pop $R2
  Exch $R0
  Exch
  Pop $R1
FunctionEnd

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

; The account that runs this process, as DOMAIN\name, in $0 ("" if unknown).
Function ThisAccount
  Push $1
  ; NameSamCompatible = 2
  System::Call '$SYSDIR\secur32.dll::GetUserNameExW(i 2, w .r0, *i ${NSIS_MAX_STRLEN}) i .r1'
  ${If} $1 = 0
    StrCpy $0 ""
  ${EndIf}
  Pop $1
FunctionEnd

; Adds to the parameters in $1 of the elevated run the members, which are
; this account unless the command line named them (the elevated run may be
; another account's).
Function WithMembers
  ${If} $Members == ""
    Call ThisAccount
    ${If} $0 != ""
      StrCpy $1 '/MEMBERS="$0" $1'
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
  ${NSD_CreateLabel} 0 50u 100% 48u "For anyone, the programs go to C:\Tallyport. The accounts of the local group ${GROUP} (you, to begin with) may use them and keep their settings and results there; only administrators may change the programs. The uninstaller and the guides go to Program Files."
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
      Call WithMembers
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

; Pushes "" when the existing working folder at the path may receive the
; programs for anyone, else the reason to refuse it. With "lock" below the
; path, also gives it the administrators' list, through the same handle.
; Whoever owns a folder may change its list, and whoever made it before the
; install may have left a file or a link in it, so it must belong to
; Administrators or SYSTEM, be a plain folder, and be empty or hold an
; earlier install of the programs (the install replaces its access list).
Function CheckFolder
  Exch $R1   ; "lock" or "check"
  Exch
  Exch $R0   ; the folder
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  ; READ_CONTROL | WRITE_DAC | WRITE_OWNER, no one renames it meanwhile,
  ; OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT.
  System::Call 'kernel32::CreateFileW(w R0, i 0xE0000, i 1, p 0, i 3, i 0x02200000, p 0) p .R2 ?e'
  Pop $R3
  ${If} $R2 = -1
    StrCpy $R0 "The folder $R0 cannot be checked (error $R3). Choose another folder."
    Goto done
  ${EndIf}
  Push $R2
  Call PlainKind
  Pop $R3
  ${If} $R3 != "dir"
    StrCpy $R0 "$R0 is not a plain folder but a link to another place. Choose a plain folder."
    Goto close
  ${EndIf}
  ; SE_FILE_OBJECT = 1, OWNER_SECURITY_INFORMATION = 1
  System::Call 'advapi32::GetSecurityInfo(p R2, i 1, i 1, *p .R3, p 0, p 0, p 0, *p .R4) i .R5'
  ${If} $R5 <> 0
    StrCpy $R0 "The owner of the folder $R0 cannot be read (error $R5). Choose another folder."
    Goto close
  ${EndIf}
  System::Call 'advapi32::ConvertSidToStringSidW(p R3, *p .R5) i .R3'
  System::Call 'kernel32::LocalFree(p R4)'
  ${If} $R3 = 0
    StrCpy $R0 "The owner of the folder $R0 cannot be read. Choose another folder."
    Goto close
  ${EndIf}
  System::Call '*$R5(&w${NSIS_MAX_STRLEN} .R3)'
  System::Call 'kernel32::LocalFree(p R5)'
  !insertmacro Step "owner of $R0: $R3"
  StrCpy $R4 0
  ${If} $R3 == "S-1-5-32-544"   ; Administrators
  ${OrIf} $R3 == "S-1-5-18"     ; SYSTEM
    StrCpy $R4 1
  ${EndIf}
  !ifdef TEST_OWNER_SID
    ${If} $R3 == "${TEST_OWNER_SID}"
      StrCpy $R4 1
    ${EndIf}
  !endif
  ${If} $R4 = 0
    StrCpy $R0 "The folder $R0 belongs to the account $R3, not to the administrators: whoever owns it could change the programs put there. Delete it or choose another folder."
    Goto close
  ${EndIf}
  ${IfNot} ${FileExists} "$R0\Tallyport.exe"
  ${AndIfNot} ${FileExists} "$R0\paiement.exe"
    ${DirState} $R0 $R3
    ${If} $R3 = 1
      StrCpy $R0 "The folder $R0 holds other files already. Choose an empty folder, or the folder of an earlier Tallyport and paiement."
      Goto close
    ${EndIf}
  ${EndIf}
  ${If} $R1 == "lock"
    ; OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION
    System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "${SDDL_FOLDER_LOCKED}", i 1, *p .R3, p 0) i .R4'
    System::Call 'advapi32::SetKernelObjectSecurity(p R2, i 5, p R3) i .R4 ?e'
    Pop $R5
    System::Call 'kernel32::LocalFree(p R3)'
    ${If} $R4 = 0
      StrCpy $R0 "The access list of the folder $R0 cannot be set (error $R5)."
      Goto close
    ${EndIf}
    StrCpy $FolderLocked 1
    !insertmacro Step "access of $R0: ${SDDL_FOLDER_LOCKED}"
  ${EndIf}
  StrCpy $R0 ""
close:
  System::Call 'kernel32::CloseHandle(p R2)'
done:
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Exch $R0
  Exch
  Pop $R1
FunctionEnd

; Pushes "" when the path is neither %ProgramFiles%\Tallyport nor inside it:
; the working folder lets members add files, that folder does not.
Function OutsideShared
  Exch $0
  Push $1
  StrLen $1 "$PROGRAMFILES\Tallyport\"
  StrCpy $1 "$0\" $1
  ${If} $1 == "$PROGRAMFILES\Tallyport\"
    StrCpy $0 "For anyone who uses this computer, the programs cannot go into $PROGRAMFILES\Tallyport, where the uninstaller and the guides go. Choose another folder."
  ${Else}
    StrCpy $0 ""
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

Function DirectoryLeave
  Push $INSTDIR
  Call AnsiRepresentable
  Pop $0
  ${If} $0 = 0
    MessageBox MB_ICONSTOP "${ANSI_REFUSAL}"
    Abort
  ${EndIf}
  ${If} $AllUsers = 1
    Push $INSTDIR
    Call OutsideShared
    Pop $0
    ${If} $0 == ""
    ${AndIf} ${FileExists} "$INSTDIR\*.*"
      Push $INSTDIR
      Push "check"
      Call CheckFolder
      Pop $0
    ${EndIf}
    ${If} $0 != ""
      MessageBox MB_ICONSTOP $0
      Abort
    ${EndIf}
  ${EndIf}
FunctionEnd

; Sets the access list of the working folder once installed.
Function FinishFolder
  Push $INSTDIR
  Push "${SDDL_FOLDER}"
  Call ApplyAccess
  Pop $0
  ${If} $0 != ""
    MessageBox MB_ICONSTOP "The access list of $INSTDIR cannot be set ($0). Only administrators can use the programs there until the setup is run again." /SD IDOK
    SetErrorLevel ${EXIT_ACCESS}
    Quit
  ${EndIf}
  !insertmacro Step "access of $INSTDIR: ${SDDL_FOLDER}"
  StrCpy $FolderLocked 0
FunctionEnd

; Ends the install for anyone: the message and the exit code on the stack.
; A working folder left with the administrators' list is given its own
; once the group is known; one this install made and left empty goes.
Function Refuse
  Exch $0   ; exit code
  Exch
  Exch $1   ; message
  MessageBox MB_ICONSTOP $1 /SD IDOK
  ${If} $FolderMade = 1
    RMDir $INSTDIR
  ${EndIf}
  ${If} $FolderLocked = 1
  ${AndIf} $GroupSid != ""
  ${AndIf} ${FileExists} "$INSTDIR\*.*"
    Call FinishFolder
  ${EndIf}
  SetErrorLevel $0
  Quit
FunctionEnd

!macro Refuse code message
  Push "${message}"
  Push ${code}
  Call Refuse
!macroend

; Makes the group if it is not there, puts the members in it (each name of
; /MEMBERS=, else the account that runs the setup) and sets $GroupSid.
; netapi32 and secur32 are not KnownDLLs: they are loaded by full path.
Function MakeGroup
  ; LOCALGROUP_INFO_1: name, comment.
  System::Call '*(w "${GROUP}", w "${GROUP_COMMENT}") p .r1'
  System::Call '$SYSDIR\netapi32.dll::NetLocalGroupAdd(p 0, i 1, p r1, *i .r2) i .r0'
  System::Free $1
  ; 1379 ERROR_ALIAS_EXISTS, 2223 NERR_GroupExists: an earlier install made it.
  ${If} $0 <> 0
  ${AndIf} $0 <> 1379
  ${AndIf} $0 <> 2223
    !insertmacro Refuse ${EXIT_GROUP} "The local group ${GROUP} cannot be made (error $0)."
  ${EndIf}
  !insertmacro Step "group ${GROUP}: $0"

  ${If} $Members == ""
    Call ThisAccount
    StrCpy $Members $0
  ${EndIf}
  StrCpy $3 $Members
  ${Do}
    ; The next name, up to a comma (account names cannot hold one).
    StrCpy $4 0
    ${Do}
      StrCpy $5 $3 1 $4
      ${IfThen} $5 == "," ${|} ${ExitDo} ${|}
      ${IfThen} $5 == "" ${|} ${ExitDo} ${|}
      IntOp $4 $4 + 1
    ${Loop}
    StrCpy $6 $3 $4
    IntOp $4 $4 + 1
    StrCpy $3 $3 "" $4
    ${DoWhile} $6 != ""
      StrCpy $5 $6 1
      ${IfThen} $5 != " " ${|} ${ExitDo} ${|}
      StrCpy $6 $6 "" 1
    ${Loop}
    ${DoWhile} $6 != ""
      StrCpy $5 $6 1 -1
      ${IfThen} $5 != " " ${|} ${ExitDo} ${|}
      StrCpy $6 $6 -1
    ${Loop}
    ${If} $6 != ""
      ; LOCALGROUP_MEMBERS_INFO_3: DOMAIN\name.
      System::Call '*(w r6) p .r1'
      System::Call '$SYSDIR\netapi32.dll::NetLocalGroupAddMembers(p 0, w "${GROUP}", i 3, p r1, i 1) i .r0'
      System::Free $1
      ; 1378 ERROR_MEMBER_IN_ALIAS: a member already.
      ${If} $0 <> 0
      ${AndIf} $0 <> 1378
        !insertmacro Refuse ${EXIT_GROUP} "The account $6 cannot be put in the local group ${GROUP} (error $0). Check its name."
      ${EndIf}
      !insertmacro Step "member $6: $0"
    ${EndIf}
  ${LoopUntil} $3 == ""

  !ifdef TEST_GROUP_SID
    StrCpy $GroupSid "${TEST_GROUP_SID}"
  !else
    ; The local group itself: its name after this computer's, never a
    ; domain account of the same name.
    System::Call 'kernel32::GetComputerNameW(w .r2, *i ${NSIS_MAX_STRLEN}) i'
    System::Alloc 68   ; SECURITY_MAX_SID_SIZE
    Pop $1
    System::Call 'advapi32::LookupAccountNameW(p 0, w "$2\${GROUP}", p r1, *i 68, w .r3, *i ${NSIS_MAX_STRLEN}, *i .r4) i .r0 ?e'
    Pop $5
    StrCpy $GroupSid ""
    ; SidTypeAlias = 4: a local group.
    ${If} $0 <> 0
    ${AndIf} $4 = 4
      System::Call 'advapi32::ConvertSidToStringSidW(p r1, *p .r2) i .r0'
      ${If} $0 <> 0
        System::Call '*$2(&w${NSIS_MAX_STRLEN} .s)'
        Pop $GroupSid
        System::Call 'kernel32::LocalFree(p r2)'
      ${EndIf}
    ${EndIf}
    System::Free $1
    ${If} $GroupSid == ""
      !insertmacro Refuse ${EXIT_GROUP} "The local group ${GROUP} cannot be found (error $5)."
    ${EndIf}
  !endif
  !insertmacro Step "group ${GROUP} is $GroupSid"
FunctionEnd

; Makes the folder at the path with the access list (SDDL) below it on the
; stack, in one step, so that no one has it with another list meanwhile, and
; the missing folders above it with SDDL_PARENT. Pushes 0 when made, else the
; error (183: it exists).
Function MakeFolder
  Exch $R1
  Exch
  Exch $R0
  Push $R2
  Push $R3
  ${GetParent} $R0 $R2
  ${If} $R2 != ""
  ${AndIfNot} ${FileExists} "$R2\*.*"
    Push $R2
    Push "${SDDL_PARENT}"
    Call MakeFolder
    Pop $R3
  ${EndIf}
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w R1, i 1, *p .R2, p 0) i .R3 ?e'
  Pop $R3
  ; SECURITY_ATTRIBUTES: nLength, lpSecurityDescriptor, bInheritHandle.
  !if ${NSIS_PTR_SIZE} > 4
    System::Call '*(i 24, i 0, p R2, i 0, i 0) p .R3'
  !else
    System::Call '*(i 12, p R2, i 0) p .R3'
  !endif
  System::Call 'kernel32::CreateDirectoryW(w R0, p R3) i .R1 ?e'
  Pop $R0
  ${If} $R1 <> 0
    StrCpy $R0 0
  ${EndIf}
  System::Free $R3
  System::Call 'kernel32::LocalFree(p R2)'
  Pop $R3
  Pop $R2
  Exch $R0
  Exch
  Pop $R1
FunctionEnd

; Removes a folder the older install put in the working folder (the guides),
; where members could change anything: each level is first given the
; administrators' list through a handle that follows no link, and a link is
; removed as a link, never followed.
Function RemoveOldFolder
  Exch $R0
  Push $R1
  Push $R2
  Push $R0
  Push "${SDDL_FOLDER_LOCKED}"
  Call ApplyAccess
  Pop $R1
  ${If} $R1 == "link"
    RMDir $R0
  ${ElseIf} $R1 == ""
    FindFirst $R1 $R2 "$R0\*.*"
    ${DoWhile} $R2 != ""
      ${If} $R2 != "."
      ${AndIf} $R2 != ".."
        ${If} ${FileExists} "$R0\$R2\*.*"
          Push "$R0\$R2"
          Call RemoveOldFolder
        ${Else}
          Delete "$R0\$R2"
        ${EndIf}
      ${EndIf}
      FindNext $R1 $R2
    ${Loop}
    FindClose $R1
    RMDir $R0
  ${EndIf}
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

; The install for anyone, before any file is written: the working folder
; made, or checked, and locked; the group; what an older install left in it.
Function PrepareForAnyone
  Push $INSTDIR
  Call OutsideShared
  Pop $0
  ${If} $0 != ""
    !insertmacro Refuse ${EXIT_FOLDER_REFUSED} $0
  ${EndIf}

  Push $INSTDIR
  Push "${SDDL_FOLDER_LOCKED}"
  Call MakeFolder
  Pop $0
  ${If} $0 = 0
    StrCpy $FolderMade 1
    !insertmacro Step "made $INSTDIR"
  ${ElseIf} $0 <> 183   ; ERROR_ALREADY_EXISTS
    !insertmacro Refuse ${EXIT_FOLDER_REFUSED} "The folder $INSTDIR cannot be made (error $0)."
  ${EndIf}
  Push $INSTDIR
  Push "lock"
  Call CheckFolder
  Pop $0
  ${If} $0 != ""
    !insertmacro Refuse ${EXIT_FOLDER_REFUSED} $0
  ${EndIf}

  Call MakeGroup

  ; What an older install put here now lives in %ProgramFiles%.
  ${If} ${FileExists} "$INSTDIR\docs\*.*"
    Push "$INSTDIR\docs"
    Call RemoveOldFolder
    !insertmacro Step "removed $INSTDIR\docs"
  ${EndIf}
  FindFirst $1 $2 "$INSTDIR\*.*"
  ${DoWhile} $2 != ""
    ${If} $2 == "uninstall.exe"
    ${OrIf} $2 == "card_terminal_sim.exe"
    ${OrIf} $2 == "data_terminal_sim.exe"
    ${OrIf} $2 == "LICENSE"
    ${OrIf} $2 == "THIRD-PARTY-NOTICES.txt"
    ${OrIf} $2 == "CHANGELOG.md"
      Delete "$INSTDIR\$2"
      !insertmacro Step "deleted $INSTDIR\$2"
    ${ElseIf} $2 == "."
    ${OrIf} $2 == ".."
    ${OrIf} ${FileExists} "$INSTDIR\$2\*.*"
      ; A folder a user made keeps its own list.
    ${Else}
      ; The programs of the older install get their own list at once, so
      ; that they stay safe to run should this install stop; every other
      ; file the list a file made here gets.
      ${If} $2 == "paiement.exe"
      ${OrIf} $2 == "Tallyport.exe"
        StrCpy $3 "${SDDL_PROGRAM}"
      ${Else}
        StrCpy $3 "${SDDL_FILE}"
      ${EndIf}
      Push "$INSTDIR\$2"
      Push $3
      Call ApplyAccess
      Pop $0
      ${If} $0 == "link"
        ; Another name of a file made elsewhere, or a link: never ours to
        ; change. A program so named is removed, a new one comes.
        ${If} $2 == "paiement.exe"
        ${OrIf} $2 == "Tallyport.exe"
          Delete "$INSTDIR\$2"
          !insertmacro Step "deleted $INSTDIR\$2: a link"
        ${Else}
          !insertmacro Step "left $INSTDIR\$2: a link"
        ${EndIf}
      ${ElseIf} $0 != ""
        !insertmacro Refuse ${EXIT_ACCESS} "The access list of $INSTDIR\$2 cannot be set ($0)."
      ${Else}
        !insertmacro Step "access of $INSTDIR\$2: $3"
      ${EndIf}
    ${EndIf}
    FindNext $1 $2
  ${Loop}
  FindClose $1
FunctionEnd

; Gives a program in the working folder its own access list.
Function ProtectProgram
  Exch $1
  Push $0
  Push "$INSTDIR\$1"
  Push "${SDDL_PROGRAM}"
  Call ApplyAccess
  Pop $0
  ${If} $0 != ""
    !insertmacro Refuse ${EXIT_ACCESS} "The access list of $INSTDIR\$1 cannot be set ($0)."
  ${EndIf}
  !insertmacro Step "access of $INSTDIR\$1: ${SDDL_PROGRAM}"
  Pop $0
  Pop $1
FunctionEnd

Section "Tallyport and paiement" SecPrograms
  SectionIn RO
  ${If} $AllUsers = 1
    StrCpy $Shared "$PROGRAMFILES\Tallyport"
    Call PrepareForAnyone
  ${Else}
    StrCpy $Shared $INSTDIR
  ${EndIf}

  ; Settings files (Tallyport.ini, paiement.ini) are the programs' own and
  ; never part of the package, so an upgrade keeps them.
  SetOutPath $INSTDIR
  File "${SOURCE}\paiement.exe"
  File "${SOURCE}\Tallyport.exe"
  ${If} $AllUsers = 1
    Push "paiement.exe"
    Call ProtectProgram
    Push "Tallyport.exe"
    Call ProtectProgram
  ${EndIf}

  SetOutPath $Shared
  File "${SOURCE}\LICENSE"
  File "${SOURCE}\THIRD-PARTY-NOTICES.txt"
  File "${SOURCE}\CHANGELOG.md"
  File "${SOURCE}\SECURITY.md"
  !if /FileExists "${SOURCE}\docs\*.*"
    SetOutPath "$Shared\docs"
    File /r "${SOURCE}\docs\*.*"
    SetOutPath $Shared
  !endif
  WriteUninstaller "$Shared\uninstall.exe"
SectionEnd

Section /o "Tools for the technician" SecTools
  SetOutPath $Shared
  File "${SOURCE}\card_terminal_sim.exe"
  File "${SOURCE}\data_terminal_sim.exe"
SectionEnd

Section "-Entries"
  ${IfNot} ${SectionIsSelected} ${SecTools}
    ; An upgrade without the tools removes those of the older install.
    Delete "$Shared\card_terminal_sim.exe"
    Delete "$Shared\data_terminal_sim.exe"
  ${EndIf}

  ; The shortcut starts Tallyport in its own folder.
  SetOutPath $INSTDIR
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
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$Shared\uninstall.exe"$0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$Shared\uninstall.exe"$0 /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  ${If} $Shared != $INSTDIR
    ${GetSize} "$Shared" "/S=0K" $1 $2 $3
    IntOp $0 $0 + $1
  ${EndIf}
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0

  ${If} $AllUsers = 1
    SetOutPath $Shared
    Call FinishFolder
  ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPrograms} "paiement.exe, Tallyport.exe, their guides, and the uninstaller."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecTools} "The card terminal and data terminal simulators (card_terminal_sim.exe, data_terminal_sim.exe), to try a till or Tallyport without the device."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  StrCpy $AllUsers 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/TOOLS" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecTools}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/MEMBERS=" $Members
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
        Call WithMembers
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

; A failed install for anyone (a program in use, a disk full) leaves the
; working folder with its own list, not the administrators' only.
Function .onInstFailed
  ${If} $FolderLocked = 1
    Call FinishFolder
  ${EndIf}
FunctionEnd

; ---------------------------------------------------------------------------
; Uninstaller.

Function un.onInit
  ; An install for anyone is the one whose entry under HKLM names this
  ; uninstaller; its programs are in the folder the entry names.
  StrCpy $AllUsers 0
  StrCpy $Work $INSTDIR
  SetShellVarContext all
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "UninstallString"
  ${If} $0 != '"$INSTDIR\uninstall.exe" /ALLUSERS'
    SetShellVarContext current
  ${Else}
    StrCpy $AllUsers 1
    ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
      StrCpy $Work $0
    ${EndIf}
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
  Delete "$Work\paiement.exe"
  Delete "$Work\Tallyport.exe"
  Delete "$INSTDIR\card_terminal_sim.exe"
  Delete "$INSTDIR\data_terminal_sim.exe"
  Delete "$INSTDIR\LICENSE"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\CHANGELOG.md"
  Delete "$INSTDIR\SECURITY.md"
  RMDir /r "$INSTDIR\docs"
  Delete "$SMPROGRAMS\Tallyport.lnk"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ${If} $AllUsers = 1
    ; Only when nothing of the users' is left in it.
    RMDir "$Work"
    ; The group stays while the folder does: its members keep their files.
    ${IfNot} ${FileExists} "$Work\*.*"
      System::Call '$SYSDIR\netapi32.dll::NetLocalGroupDel(p 0, w "${GROUP}") i .r0'
      !insertmacro Step "deleted group ${GROUP}: $0"
    ${EndIf}
  ${EndIf}
  ; Last, so that whoever waits for the uninstaller to end sees it gone.
  Delete "$INSTDIR\uninstall.exe"
  ; Only when nothing of the user's is left in it.
  RMDir "$INSTDIR"
SectionEnd
