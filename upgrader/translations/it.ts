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
        <translation>Torna all&apos;interfaccia del pannello</translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rtcserver OFF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rtcserver ON</source>
        <translation type="unfinished"></translation>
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
