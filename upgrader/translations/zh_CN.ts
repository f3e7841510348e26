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
屏幕将在4分钟内
保持黑屏。</translation>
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
        <translation>RTC测试</translation>
    </message>
    <message>
        <source>Rtcserver OFF</source>
        <translation>RTC服务器
已关闭</translation>
    </message>
    <message>
        <source>Rtcserver ON</source>
        <translation>RTC服务器
已开启</translation>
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
    <name>UpgradeHanlde</name>
    <message>
        <source>Open Image</source>
        <translation>打开镜像</translation>
    </message>
    <message>
        <source>file copy wait ....</source>
        <translation>文件复制中 ....</translation>
    </message>
    <message>
        <source>File copy succeeded ....</source>
        <translation>文件复制成功 ....</translation>
    </message>
    <message>
        <source>File copy failed ,please check file and try it again .</source>
        <translation>文件复制失败，请检查文件后重试。</translation>
    </message>
    <message>
        <source>No update task for this file.</source>
        <translation>此文件没有对应的更新任务。</translation>
    </message>
    <message>
        <source>App update failed , please try again.</source>
        <translation>应用更新失败，请重试。</translation>
    </message>
    <message>
        <source>wait App auto start.</source>
        <translation>等待应用自动启动。</translation>
    </message>
    <message>
        <source>System start install </source>
        <translation>系统开始安装 </translation>
    </message>
    <message>
        <source>System update failed</source>
        <translation>系统更新失败</translation>
    </message>
    <message>
        <source>System update succeeded,now wait system restart</source>
        <translation>系统更新成功，等待系统重启</translation>
    </message>
    <message>
        <source>The system will automatically restart in 5 seconds, please do not power off</source>
        <translation>系统将在5秒后自动重启，请勿断电</translation>
    </message>
    <message>
        <source>System build Vesrion:invisible</source>
        <translation>系统版本：不可用</translation>
    </message>
    <message>
        <source>write data finished ! please click &apos;Back to Panel UI&apos; run you&apos;r App.</source>
        <translation>数据写入完成！请点击“返回面板界面”启动应用。</translation>
    </message>
    <message>
        <source>****Communication failure with the power control board. </source>
        <translation>****与电源控制板通信失败。 </translation>
    </message>
    <message>
        <source>Please manually power off the system after the soft system shutting it down,</source>
        <translation>请在系统软关机后手动断开电源，</translation>
    </message>
    <message>
        <source>and then power it back on after 20 seconds. </source>
        <translation>20秒后再重新上电。 </translation>
    </message>
    <message>
        <source>The soft system will shutdown after 5 seconds.</source>
        <translation>系统将在5秒后关机。</translation>
    </message>
    <message>
        <source>Failed to open RTC device</source>
        <translation>无法打开RTC设备</translation>
    </message>
    <message>
        <source>Failed to read RTC time</source>
        <translation>无法读取RTC时间</translation>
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
