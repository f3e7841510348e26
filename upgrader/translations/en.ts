<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>DownloadPage</name>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Update</translation>
    </message>
</context>
<context>
    <name>ExTabButton</name>
    <message>
        <source>Hardware Test</source>
        <translation>Hardware Test</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Software Update</translation>
    </message>
    <message>
        <source>Firmware Update</source>
        <translation>Firmware Update</translation>
    </message>
    <message>
        <source>Back to Panel UI</source>
        <translation>Back to Panel UI</translation>
    </message>
</context>
<context>
    <name>ExWaitDialog</name>
    <message>
        <source>Update
The screen will remain dark for 4
 minutes.</source>
        <translation>Update
The screen will remain dark for 4
 minutes.</translation>
    </message>
</context>
<context>
    <name>HardwareTest</name>
    <message>
        <source>Open:</source>
        <translation>Open:</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Rtc Test</source>
        <translation>Rtc Test</translation>
    </message>
    <message>
        <source>Rtcserver OFF</source>
        <translation>Rtcserver OFF</translation>
    </message>
    <message>
        <source>Rtcserver ON</source>
        <translation>Rtcserver ON</translation>
    </message>
    <message>
        <source>Send:</source>
        <translation>Send:</translation>
    </message>
    <message>
        <source>Receive:</source>
        <translation>Receive:</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Update</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Accept</translation>
    </message>
    <message>
        <source>Reject</source>
        <translation>Reject</translation>
    </message>
</context>
</TS>
