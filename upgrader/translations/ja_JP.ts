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
        <translation>RTCテスト</translation>
    </message>
    <message>
        <source>Rtcserver OFF</source>
        <translation>RTCサーバー
停止中</translation>
    </message>
    <message>
        <source>Rtcserver ON</source>
        <translation>RTCサーバー
動作中</translation>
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
    <name>UpgradeHanlde</name>
    <message>
        <source>Open Image</source>
        <translation>イメージを開く</translation>
    </message>
    <message>
        <source>file copy wait ....</source>
        <translation>ファイルをコピー中 ....</translation>
    </message>
    <message>
        <source>File copy succeeded ....</source>
        <translation>ファイルのコピーに成功しました ....</translation>
    </message>
    <message>
        <source>File copy failed ,please check file and try it again .</source>
        <translation>ファイルのコピーに失敗しました。ファイルを確認して再試行してください。</translation>
    </message>
    <message>
        <source>No update task for this file.</source>
        <translation>このファイルに対応する更新はありません。</translation>
    </message>
    <message>
        <source>App update failed , please try again.</source>
        <translation>アプリの更新に失敗しました。再試行してください。</translation>
    </message>
    <message>
        <source>wait App auto start.</source>
        <translation>アプリの自動起動を待っています。</translation>
    </message>
    <message>
        <source>System start install </source>
        <translation>システムのインストールを開始します </translation>
    </message>
    <message>
        <source>System update failed</source>
        <translation>システムの更新に失敗しました</translation>
    </message>
    <message>
        <source>System update succeeded,now wait system restart</source>
        <translation>システムの更新に成功しました。再起動を待っています</translation>
    </message>
    <message>
        <source>The system will automatically restart in 5 seconds, please do not power off</source>
        <translation>5秒後にシステムが自動的に再起動します。電源を切らないでください</translation>
    </message>
    <message>
        <source>System build Vesrion:invisible</source>
        <translation>システムバージョン：取得できません</translation>
    </message>
    <message>
        <source>write data finished ! please click &apos;Back to Panel UI&apos; run you&apos;r App.</source>
        <translation>書き込みが完了しました。「パネル画面に戻る」を押してアプリを起動してください。</translation>
    </message>
    <message>
        <source>****Communication failure with the power control board. </source>
        <translation>****電源制御ボードとの通信に失敗しました。 </translation>
    </message>
    <message>
        <source>Please manually power off the system after the soft system shutting it down,</source>
        <translation>システムのシャットダウン後、手動で電源を切り、</translation>
    </message>
    <message>
        <source>and then power it back on after 20 seconds. </source>
        <translation>20秒後に再度電源を入れてください。 </translation>
    </message>
    <message>
        <source>The soft system will shutdown after 5 seconds.</source>
        <translation>5秒後にシステムをシャットダウンします。</translation>
    </message>
    <message>
        <source>Failed to open RTC device</source>
        <translation>RTCデバイスを開けませんでした</translation>
    </message>
    <message>
        <source>Failed to read RTC time</source>
        <translation>RTC時刻を読み取れませんでした</translation>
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
