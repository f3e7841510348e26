<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt">
<context>
    <name>DownloadPage</name>
    <message>
        <source>Open</source>
        <translation>Abrir</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Atualizar</translation>
    </message>
</context>
<context>
    <name>ExTabButton</name>
    <message>
        <source>Hardware Test</source>
        <translation>Teste de hardware</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Atualização de software</translation>
    </message>
    <message>
        <source>Firmware Update</source>
        <translation>Atualização de firmware</translation>
    </message>
    <message>
        <source>Back to Panel UI</source>
        <translation>Voltar à interface do painel</translation>
    </message>
</context>
<context>
    <name>ExWaitDialog</name>
    <message>
        <source>Update
The screen will remain dark for 4
 minutes.</source>
        <translation>Atualização
A tela ficará escura por 4
 minutos.</translation>
    </message>
</context>
<context>
    <name>HardwareTest</name>
    <message>
        <source>Open:</source>
        <translation>Abrir:</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Enviar</translation>
    </message>
    <message>
        <source>Rtc Test</source>
        <translation>Teste RTC</translation>
    </message>
    <message>
        <source>Rtcserver OFF</source>
        <translation>Servidor RTC desligado</translation>
    </message>
    <message>
        <source>Rtcserver ON</source>
        <translation>Servidor RTC ligado</translation>
    </message>
    <message>
        <source>Send:</source>
        <translation>Enviar:</translation>
    </message>
    <message>
        <source>Receive:</source>
        <translation>Receber:</translation>
    </message>
</context>
<context>
    <name>UpgradeHanlde</name>
    <message>
        <source>Open Image</source>
        <translation>Abrir imagem</translation>
    </message>
    <message>
        <source>file copy wait ....</source>
        <translation>Copiando arquivo ....</translation>
    </message>
    <message>
        <source>File copy succeeded ....</source>
        <translation>Arquivo copiado ....</translation>
    </message>
    <message>
        <source>File copy failed ,please check file and try it again .</source>
        <translation>Falha ao copiar, verifique o arquivo e tente novamente.</translation>
    </message>
    <message>
        <source>No update task for this file.</source>
        <translation>Não há atualização para este arquivo.</translation>
    </message>
    <message>
        <source>App update failed , please try again.</source>
        <translation>Falha na atualização do aplicativo, tente novamente.</translation>
    </message>
    <message>
        <source>wait App auto start.</source>
        <translation>Aguardando o início automático do aplicativo.</translation>
    </message>
    <message>
        <source>System start install </source>
        <translation>Iniciando a instalação do sistema </translation>
    </message>
    <message>
        <source>System update failed</source>
        <translation>Falha na atualização do sistema</translation>
    </message>
    <message>
        <source>System update succeeded,now wait system restart</source>
        <translation>Sistema atualizado com sucesso, aguardando a reinicialização</translation>
    </message>
    <message>
        <source>The system will automatically restart in 5 seconds, please do not power off</source>
        <translation>O sistema será reiniciado em 5 segundos, não desligue</translation>
    </message>
    <message>
        <source>System build Vesrion:invisible</source>
        <translation>Versão do sistema: indisponível</translation>
    </message>
    <message>
        <source>write data finished ! please click &apos;Back to Panel UI&apos; run you&apos;r App.</source>
        <translation>Gravação concluída! Toque em “Voltar à interface do painel” para iniciar o aplicativo.</translation>
    </message>
    <message>
        <source>****Communication failure with the power control board. </source>
        <translation>****Falha de comunicação com a placa de controle de energia. </translation>
    </message>
    <message>
        <source>Please manually power off the system after the soft system shutting it down,</source>
        <translation>Depois que o sistema se desligar, corte a energia manualmente</translation>
    </message>
    <message>
        <source>and then power it back on after 20 seconds. </source>
        <translation>e ligue-a novamente após 20 segundos. </translation>
    </message>
    <message>
        <source>The soft system will shutdown after 5 seconds.</source>
        <translation>O sistema será desligado em 5 segundos.</translation>
    </message>
    <message>
        <source>Failed to open RTC device</source>
        <translation>Falha ao abrir o dispositivo RTC</translation>
    </message>
    <message>
        <source>Failed to read RTC time</source>
        <translation>Falha ao ler a hora do RTC</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Update</source>
        <translation>Atualização</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Aceitar</translation>
    </message>
    <message>
        <source>Reject</source>
        <translation>Rejeitar</translation>
    </message>
</context>
</TS>
