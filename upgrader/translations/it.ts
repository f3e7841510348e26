<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it">
<context>
    <name>DownloadPage</name>
    <message>
        <source>Open</source>
        <translation>Apri</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aggiorna</translation>
    </message>
</context>
<context>
    <name>ExTabButton</name>
    <message>
        <source>Hardware Test</source>
        <translation>Test hardware</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Aggiornamento software</translation>
    </message>
    <message>
        <source>Firmware Update</source>
        <translation>Aggiornamento firmware</translation>
    </message>
    <message>
        <source>Back to Panel UI</source>
        <translation>Torna all’interfaccia del pannello</translation>
    </message>
</context>
<context>
    <name>ExWaitDialog</name>
    <message>
        <source>Update
The screen will remain dark for 4
 minutes.</source>
        <translation>Aggiornamento
Lo schermo resterà scuro per 4
 minuti.</translation>
    </message>
</context>
<context>
    <name>HardwareTest</name>
    <message>
        <source>Open:</source>
        <translation>Apri:</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Invia</translation>
    </message>
    <message>
        <source>Rtc Test</source>
        <translation>Test RTC</translation>
    </message>
    <message>
        <source>Rtcserver OFF</source>
        <translation>Server RTC spento</translation>
    </message>
    <message>
        <source>Rtcserver ON</source>
        <translation>Server RTC acceso</translation>
    </message>
    <message>
        <source>Send:</source>
        <translation>Invia:</translation>
    </message>
    <message>
        <source>Receive:</source>
        <translation>Ricevi:</translation>
    </message>
</context>
<context>
    <name>UpgradeHanlde</name>
    <message>
        <source>Open Image</source>
        <translation>Apri immagine</translation>
    </message>
    <message>
        <source>file copy wait ....</source>
        <translation>Copia del file in corso ....</translation>
    </message>
    <message>
        <source>File copy succeeded ....</source>
        <translation>File copiato ....</translation>
    </message>
    <message>
        <source>File copy failed ,please check file and try it again .</source>
        <translation>Copia del file non riuscita, controllare il file e riprovare.</translation>
    </message>
    <message>
        <source>No update task for this file.</source>
        <translation>Nessun aggiornamento previsto per questo file.</translation>
    </message>
    <message>
        <source>App update failed , please try again.</source>
        <translation>Aggiornamento dell’applicazione non riuscito, riprovare.</translation>
    </message>
    <message>
        <source>wait App auto start.</source>
        <translation>Attendere l’avvio automatico dell’applicazione.</translation>
    </message>
    <message>
        <source>System start install </source>
        <translation>Avvio dell’installazione del sistema </translation>
    </message>
    <message>
        <source>System update failed</source>
        <translation>Aggiornamento del sistema non riuscito</translation>
    </message>
    <message>
        <source>System update succeeded,now wait system restart</source>
        <translation>Aggiornamento del sistema riuscito, attendere il riavvio</translation>
    </message>
    <message>
        <source>The system will automatically restart in 5 seconds, please do not power off</source>
        <translation>Il sistema si riavvierà automaticamente tra 5 secondi, non spegnere</translation>
    </message>
    <message>
        <source>System build Vesrion:invisible</source>
        <translation>Versione del sistema: non disponibile</translation>
    </message>
    <message>
        <source>write data finished ! please click &apos;Back to Panel UI&apos; run you&apos;r App.</source>
        <translation>Scrittura completata! Premere «Torna all’interfaccia del pannello» per avviare l’applicazione.</translation>
    </message>
    <message>
        <source>****Communication failure with the power control board. </source>
        <translation>****Comunicazione con la scheda di controllo dell’alimentazione non riuscita. </translation>
    </message>
    <message>
        <source>Please manually power off the system after the soft system shutting it down,</source>
        <translation>Dopo lo spegnimento del sistema, togliere l’alimentazione a mano</translation>
    </message>
    <message>
        <source>and then power it back on after 20 seconds. </source>
        <translation>e riaccendere dopo 20 secondi. </translation>
    </message>
    <message>
        <source>The soft system will shutdown after 5 seconds.</source>
        <translation>Il sistema si spegnerà tra 5 secondi.</translation>
    </message>
    <message>
        <source>Failed to open RTC device</source>
        <translation>Impossibile aprire il dispositivo RTC</translation>
    </message>
    <message>
        <source>Failed to read RTC time</source>
        <translation>Impossibile leggere l’ora RTC</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Update</source>
        <translation>Aggiornamento</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Accetta</translation>
    </message>
    <message>
        <source>Reject</source>
        <translation>Rifiuta</translation>
    </message>
</context>
</TS>
