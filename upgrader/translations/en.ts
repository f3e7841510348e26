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
    <name>UpgradeHanlde</name>
    <message>
        <source>Open Image</source>
        <translation>Open Image</translation>
    </message>
    <message>
        <source>file copy wait ....</source>
        <translation>file copy wait ....</translation>
    </message>
    <message>
        <source>File copy succeeded ....</source>
        <translation>File copy succeeded ....</translation>
    </message>
    <message>
        <source>File copy failed ,please check file and try it again .</source>
        <translation>File copy failed ,please check file and try it again .</translation>
    </message>
    <message>
        <source>No update task for this file.</source>
        <translation>No update task for this file.</translation>
    </message>
    <message>
        <source>App update failed , please try again.</source>
        <translation>App update failed , please try again.</translation>
    </message>
    <message>
        <source>wait App auto start.</source>
        <translation>wait App auto start.</translation>
    </message>
    <message>
        <source>System start install </source>
        <translation>System start install </translation>
    </message>
    <message>
        <source>System update failed</source>
        <translation>System update failed</translation>
    </message>
    <message>
        <source>System update succeeded,now wait system restart</source>
        <translation>System update succeeded,now wait system restart</translation>
    </message>
    <message>
        <source>The system will automatically restart in 5 seconds, please do not power off</source>
        <translation>The system will automatically restart in 5 seconds, please do not power off</translation>
    </message>
    <message>
        <source>System build Vesrion:invisible</source>
        <translation>System build Vesrion:invisible</translation>
    </message>
    <message>
        <source>write data finished ! please click &apos;Back to Panel UI&apos; run you&apos;r App.</source>
        <translation>write data finished ! please click &apos;Back to Panel UI&apos; run you&apos;r App.</translation>
    </message>
    <message>
        <source>****Communication failure with the power control board. </source>
        <translation>****Communication failure with the power control board. </translation>
    </message>
    <message>
        <source>Please manually power off the system after the soft system shutting it down,</source>
        <translation>Please manually power off the system after the soft system shutting it down,</translation>
    </message>
    <message>
        <source>and then power it back on after 20 seconds. </source>
        <translation>and then power it back on after 20 seconds. </translation>
    </message>
    <message>
        <source>The soft system will shutdown after 5 seconds.</source>
        <translation>The soft system will shutdown after 5 seconds.</translation>
    </message>
    <message>
        <source>Failed to open RTC device</source>
        <translation>Failed to open RTC device</translation>
    </message>
    <message>
        <source>Failed to read RTC time</source>
        <translation>Failed to read RTC time</translation>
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
