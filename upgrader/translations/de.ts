<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>DownloadPage</name>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aktualisieren</translation>
    </message>
</context>
<context>
    <name>ExTabButton</name>
    <message>
        <source>Hardware Test</source>
        <translation>Hardwaretest</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Software-Update</translation>
    </message>
    <message>
        <source>Firmware Update</source>
        <translation>Firmware-Update</translation>
    </message>
    <message>
        <source>Back to Panel UI</source>
        <translation>Zurück zur Bedienoberfläche</translation>
    </message>
</context>
<context>
    <name>ExWaitDialog</name>
    <message>
        <source>Update
The screen will remain dark for 4
 minutes.</source>
        <translation>Aktualisierung
Der Bildschirm bleibt 4
 Minuten lang dunkel.</translation>
    </message>
</context>
<context>
    <name>HardwareTest</name>
    <message>
        <source>Open:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Rtc Test</source>
        <translation>RTC-Test</translation>
    </message>
    <message>
        <source>Rtcserver OFF</source>
        <translation>RTC-Server AUS</translation>
    </message>
    <message>
        <source>Rtcserver ON</source>
        <translation>RTC-Server EIN</translation>
    </message>
    <message>
        <source>Send:</source>
        <translation>Senden:</translation>
    </message>
    <message>
        <source>Receive:</source>
        <translation>Empfangen:</translation>
    </message>
</context>
<context>
    <name>UpgradeHanlde</name>
    <message>
        <source>Open Image</source>
        <translation>Image öffnen</translation>
    </message>
    <message>
        <source>file copy wait ....</source>
        <translation>Datei wird kopiert ....</translation>
    </message>
    <message>
        <source>File copy succeeded ....</source>
        <translation>Datei erfolgreich kopiert ....</translation>
    </message>
    <message>
        <source>File copy failed ,please check file and try it again .</source>
        <translation>Kopieren fehlgeschlagen, bitte Datei prüfen und erneut versuchen.</translation>
    </message>
    <message>
        <source>No update task for this file.</source>
        <translation>Für diese Datei gibt es keine Aktualisierung.</translation>
    </message>
    <message>
        <source>App update failed , please try again.</source>
        <translation>Anwendungsaktualisierung fehlgeschlagen, bitte erneut versuchen.</translation>
    </message>
    <message>
        <source>wait App auto start.</source>
        <translation>Warten auf den automatischen Start der Anwendung.</translation>
    </message>
    <message>
        <source>System start install </source>
        <translation>Systeminstallation beginnt </translation>
    </message>
    <message>
        <source>System update failed</source>
        <translation>Systemaktualisierung fehlgeschlagen</translation>
    </message>
    <message>
        <source>System update succeeded,now wait system restart</source>
        <translation>Systemaktualisierung erfolgreich, warten auf Neustart</translation>
    </message>
    <message>
        <source>The system will automatically restart in 5 seconds, please do not power off</source>
        <translation>Das System startet in 5 Sekunden neu, bitte nicht ausschalten</translation>
    </message>
    <message>
        <source>System build Vesrion:invisible</source>
        <translation>Systemversion: nicht verfügbar</translation>
    </message>
    <message>
        <source>write data finished ! please click &apos;Back to Panel UI&apos; run you&apos;r App.</source>
        <translation>Daten geschrieben! Bitte „Zurück zur Bedienoberfläche“ antippen, um die Anwendung zu starten.</translation>
    </message>
    <message>
        <source>****Communication failure with the power control board. </source>
        <translation>****Keine Verbindung zur Stromversorgungsplatine. </translation>
    </message>
    <message>
        <source>Please manually power off the system after the soft system shutting it down,</source>
        <translation>Bitte das Gerät von Hand ausschalten, sobald das System heruntergefahren ist,</translation>
    </message>
    <message>
        <source>and then power it back on after 20 seconds. </source>
        <translation>und nach 20 Sekunden wieder einschalten. </translation>
    </message>
    <message>
        <source>The soft system will shutdown after 5 seconds.</source>
        <translation>Das System wird in 5 Sekunden heruntergefahren.</translation>
    </message>
    <message>
        <source>Failed to open RTC device</source>
        <translation>RTC-Gerät konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Failed to read RTC time</source>
        <translation>RTC-Zeit konnte nicht gelesen werden</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Update</source>
        <translation>Aktualisierung</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Annehmen</translation>
    </message>
    <message>
        <source>Reject</source>
        <translation>Ablehnen</translation>
    </message>
</context>
</TS>
