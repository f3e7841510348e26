<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>DownloadPage</name>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Mettre à jour</translation>
    </message>
</context>
<context>
    <name>ExTabButton</name>
    <message>
        <source>Hardware Test</source>
        <translation>Test matériel</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Mise à jour du logiciel</translation>
    </message>
    <message>
        <source>Firmware Update</source>
        <translation>Mise à jour du micrologiciel</translation>
    </message>
    <message>
        <source>Back to Panel UI</source>
        <translation>Retour à l&apos;interface du panneau</translation>
    </message>
</context>
<context>
    <name>ExWaitDialog</name>
    <message>
        <source>Update
The screen will remain dark for 4
 minutes.</source>
        <translation>Mise à jour
L&apos;écran restera noir pendant 4
 minutes.</translation>
    </message>
</context>
<context>
    <name>HardwareTest</name>
    <message>
        <source>Open:</source>
        <translation>Ouvrir :</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Envoyer</translation>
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
        <translation>Envoyer :</translation>
    </message>
    <message>
        <source>Receive:</source>
        <translation>Recevoir :</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Update</source>
        <translation>Mise à jour</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Accepter</translation>
    </message>
    <message>
        <source>Reject</source>
        <translation>Refuser</translation>
    </message>
</context>
</TS>
