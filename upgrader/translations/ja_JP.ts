<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>DownloadPage</name>
    <message>
        <source>Open</source>
        <translation>開く</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>更新</translation>
    </message>
</context>
<context>
    <name>ExTabButton</name>
    <message>
        <source>Hardware Test</source>
        <translation>ハードウェアテスト</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>ソフトウェア更新</translation>
    </message>
    <message>
        <source>Firmware Update</source>
        <translation>ファームウェア更新</translation>
    </message>
    <message>
        <source>Back to Panel UI</source>
        <translation>パネル画面に戻る</translation>
    </message>
</context>
<context>
    <name>ExWaitDialog</name>
    <message>
        <source>Update
The screen will remain dark for 4
 minutes.</source>
        <translation>アップデート
画面は4分間
暗いままになります。</translation>
    </message>
</context>
<context>
    <name>HardwareTest</name>
    <message>
        <source>Open:</source>
        <translation>開く:</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>送信</translation>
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
        <translation>送信:</translation>
    </message>
    <message>
        <source>Receive:</source>
        <translation>受信:</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Update</source>
        <translation>アップデート</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>承認</translation>
    </message>
    <message>
        <source>Reject</source>
        <translation>拒否</translation>
    </message>
</context>
</TS>
