; The Windows installer, kvnetw8-setup.exe, made by scripts/windows-installer.sh:
;   makensis -INPUTCHARSET UTF8 -DVERSAO=25.06.10 -DVERSAO_WIN=25.6.10.0 -DEXE=kvnetw8.exe
;            -DLEIAME=README.md -DICONE=kvnetw8.ico -DSAIDA=kvnetw8-setup.exe kvnetw8.nsi
; Silent (/S), for deployment to many machines:
;   kvnetw8-setup.exe /S [/MODO=\W] [/PASTA=C:\KvNETw8] [/LOGON] [/SERVICO] [/D=C:\Programas\KvNETw8]
; /D (the last option) is where the program goes; /PASTA the program folder with KvNETw8.ini
; and the journal (default: the same folder). The uninstaller leaves every file the agent
; or its operator wrote there.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include MUI2.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include LogicLib.nsh
!include Sections.nsh

!define CHAVE "Software\KvNETw8"
!define DESINSTALAR "Software\Microsoft\Windows\CurrentVersion\Uninstall\KvNETw8"
!define INICIO "Software\Microsoft\Windows\CurrentVersion\Run"
!define EVENTOS "SYSTEM\CurrentControlSet\Services\EventLog\Application\KvNETw8"

Name "KvNETw8 ${VERSAO}"
OutFile "${SAIDA}"
InstallDir "$PROGRAMFILES64\KvNETw8"
InstallDirRegKey HKLM "${CHAVE}" "Programa"
BrandingText "KvNETw8 ${VERSAO}"

; No copyright holder to name in the version information.
!pragma warning disable 9100
VIProductVersion "${VERSAO_WIN}"
VIAddVersionKey /LANG=1046 "ProductName" "KvNETw8"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalador do KvNETw8"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSAO}"
VIAddVersionKey /LANG=1046 "ProductVersion" "${VERSAO}"

Var Modo
Var Pasta

!define MUI_ICON "${ICONE}"
!define MUI_UNICON "${ICONE}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_PAGE_HEADER_TEXT "Pasta do programa"
!define MUI_PAGE_HEADER_SUBTEXT "Onde ficam o KvNETw8.ini, os arquivos .INI dos bancos e o histórico."
!define MUI_DIRECTORYPAGE_TEXT_TOP "O KvNETw8 lê a configuração e grava o histórico das atualizações nesta pasta. A desinstalação não apaga esses arquivos."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Pasta do programa"
!define MUI_DIRECTORYPAGE_VARIABLE $Pasta
!define MUI_PAGE_CUSTOMFUNCTION_PRE PastaPadrao
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

; The program folder is the program's own unless said otherwise.
Function PastaPadrao
    ${If} $Pasta == ""
        StrCpy $Pasta $INSTDIR
    ${EndIf}
FunctionEnd

; The 64-bit Firebird client: beside the program, in the system folder, or in an installed
; Firebird (then named in ARQDLL). Not shipped: the payroll suite installs the one of its server.
Function ProcuraCliente
    ${If} ${FileExists} "$INSTDIR\fbclient.dll"
    ${OrIf} ${FileExists} "$SYSDIR\fbclient.dll"
        DetailPrint "Cliente do Firebird encontrado."
        Return
    ${EndIf}
    ReadRegStr $R0 HKLM "SOFTWARE\Firebird Project\Firebird Server\Instances" "DefaultInstance"
    ${If} $R0 != ""
    ${AndIf} ${FileExists} "$R0\fbclient.dll"
        DetailPrint "Cliente do Firebird: $R0\fbclient.dll (indique-o em ARQDLL no KvNETw8.ini)"
        MessageBox MB_ICONINFORMATION "O cliente do Firebird instalado está em$\r$\n$R0\fbclient.dll$\r$\n$\r$\nIndique-o no KvNETw8.ini da pasta do programa:$\r$\nARQDLL=$R0\fbclient.dll" /SD IDOK
        Return
    ${EndIf}
    DetailPrint "Cliente do Firebird (fbclient.dll de 64 bits) não encontrado."
    MessageBox MB_ICONEXCLAMATION "O cliente do Firebird 3.0 de 64 bits (fbclient.dll do kit Firebird-3.0.x-x64) não foi encontrado.$\r$\n$\r$\nCopie-o para $INSTDIR, com os arquivos do kit que ele usa, ou indique o caminho completo dele em ARQDLL no KvNETw8.ini (veja o README, $\"Which Firebird client DLL$\")." /SD IDOK
FunctionEnd

Section "KvNETw8" SecPrograma
    SectionIn RO
    SetRegView 64
    SetShellVarContext all
    ${If} $Pasta == ""
        StrCpy $Pasta $INSTDIR
    ${EndIf}
    SetOutPath "$INSTDIR"
    File "/oname=kvnetw8.exe" "${EXE}"
    File "/oname=README.md" "${LEIAME}"
    WriteUninstaller "$INSTDIR\desinstalar.exe"
    CreateDirectory "$Pasta"

    WriteRegStr HKLM "${CHAVE}" "Programa" "$INSTDIR"
    WriteRegStr HKLM "${CHAVE}" "Pasta" "$Pasta"
    WriteRegStr HKLM "${CHAVE}" "Modo" "$Modo"
    WriteRegStr HKLM "${DESINSTALAR}" "DisplayName" "KvNETw8"
    WriteRegStr HKLM "${DESINSTALAR}" "DisplayVersion" "${VERSAO}"
    WriteRegStr HKLM "${DESINSTALAR}" "DisplayIcon" "$INSTDIR\kvnetw8.exe"
    WriteRegStr HKLM "${DESINSTALAR}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${DESINSTALAR}" "UninstallString" '"$INSTDIR\desinstalar.exe"'
    WriteRegStr HKLM "${DESINSTALAR}" "QuietUninstallString" '"$INSTDIR\desinstalar.exe" /S'
    WriteRegDWORD HKLM "${DESINSTALAR}" "NoModify" 1
    WriteRegDWORD HKLM "${DESINSTALAR}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${DESINSTALAR}" "EstimatedSize" $0
    ; The event log reads the agent's events with the program's message table.
    WriteRegExpandStr HKLM "${EVENTOS}" "EventMessageFile" "$INSTDIR\kvnetw8.exe"
    WriteRegDWORD HKLM "${EVENTOS}" "TypesSupported" 7

    CreateDirectory "$SMPROGRAMS\KvNETw8"
    CreateShortcut "$SMPROGRAMS\KvNETw8\KvNETw8.lnk" "$INSTDIR\kvnetw8.exe" '$Modo --folder "$Pasta"'
    CreateShortcut "$SMPROGRAMS\KvNETw8\Histórico das atualizações.lnk" "$SYSDIR\cmd.exe" '/k ""$INSTDIR\kvnetw8.exe" --history --folder "$Pasta""' "$INSTDIR\kvnetw8.exe"
    CreateShortcut "$SMPROGRAMS\KvNETw8\Desinstalar o KvNETw8.lnk" "$INSTDIR\desinstalar.exe"
    Call ProcuraCliente
SectionEnd

Section /o "Iniciar com o Windows (ícone na área de notificação)" SecLogon
    SetRegView 64
    WriteRegStr HKLM "${INICIO}" "KvNETw8" '"$INSTDIR\kvnetw8.exe" $Modo --folder "$Pasta"'
SectionEnd

Section /o "Serviço do Windows (atualiza sem ninguém conectado)" SecServico
    nsExec::ExecToLog '"$INSTDIR\kvnetw8.exe" --install-service $Modo --folder "$Pasta"'
    Pop $0
    ${If} $0 != 0
        MessageBox MB_ICONEXCLAMATION "O serviço do Windows não foi instalado (código $0)." /SD IDOK
        SetErrorLevel 2
    ${Else}
        DetailPrint "Inicie o serviço depois de configurar a pasta do programa: sc start KvNETw8"
    ${EndIf}
SectionEnd

; /NOME=valor, /NOME="valor com espaços" or "/NOME=valor com espaços" (as programs that quote
; each whole argument write it): the last turned into the second, which GetOptions reads.
!macro Aspas NOME
    ${WordReplace} $R0 '"/${NOME}=' '/${NOME}="' "+" $R0
!macroend
!macro Opcao NOME VARIAVEL
    ClearErrors
    ${GetOptions} $R0 "/${NOME}=" ${VARIAVEL}
!macroend

; The command-line options of a silent install.
Function .onInit
    SetRegView 64
    ${GetParameters} $R0
    !insertmacro Aspas MODO
    !insertmacro Aspas PASTA
    !insertmacro Opcao MODO $Modo
    !insertmacro Opcao PASTA $Pasta
    ClearErrors
    ${GetOptions} $R0 "/LOGON" $R1
    ${IfNot} ${Errors}
        !insertmacro SelectSection ${SecLogon}
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/SERVICO" $R1
    ${IfNot} ${Errors}
        !insertmacro SelectSection ${SecServico}
    ${EndIf}
FunctionEnd

Section "Uninstall"
    SetRegView 64
    SetShellVarContext all
    ; Stopped (a run in progress ends after the row in hand) and removed, when installed.
    nsExec::ExecToLog '"$INSTDIR\kvnetw8.exe" --uninstall-service'
    Pop $0
    DeleteRegValue HKLM "${INICIO}" "KvNETw8"
    Delete "$SMPROGRAMS\KvNETw8\KvNETw8.lnk"
    Delete "$SMPROGRAMS\KvNETw8\Histórico das atualizações.lnk"
    Delete "$SMPROGRAMS\KvNETw8\Desinstalar o KvNETw8.lnk"
    RMDir "$SMPROGRAMS\KvNETw8"
    Delete "$INSTDIR\kvnetw8.exe"
    Delete "$INSTDIR\README.md"
    Delete "$INSTDIR\desinstalar.exe"
    ; Only when empty: the program folder's files (KvNETw8.ini, the journal ...) stay.
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${EVENTOS}"
    DeleteRegKey HKLM "${DESINSTALAR}"
    DeleteRegKey HKLM "${CHAVE}"
SectionEnd
