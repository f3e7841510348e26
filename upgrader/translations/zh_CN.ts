<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>DownloadPage</name>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>升级</translation>
    </message>
</context>
<context>
    <name>ExTabButton</name>
    <message>
        <source>Hardware Test</source>
        <translation>硬件测试</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>软件升级</translation>
    </message>
    <message>
        <source>Firmware Update</source>
        <translation>固件升级</translation>
    </message>
    <message>
        <source>Back to Panel UI</source>
        <translation>返回面板界面</translation>
    </message>
</context>
<context>
    <name>ExWaitDialog</name>
    <message>
        <source>Update
The screen will remain dark for 4
 minutes.</source>
        <translation>升级
屏幕将保持黑屏4
分钟。</translation>
    </message>
</context>
<context>
    <name>HardwareTest</name>
    <message>
        <source>Open:</source>
        <translation>打开:</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>发送</translation>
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
        <translation>发送:</translation>
    </message>
    <message>
        <source>Receive:</source>
        <translation>接收:</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Update</source>
        <translation>升级</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>接受</translation>
    </message>
    <message>
        <source>Reject</source>
        <translation>拒绝</translation>
    </message>
</context>
</TS>
