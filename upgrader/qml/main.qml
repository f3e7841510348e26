import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

// The window of the upgrader: title row, tab column, the page of the chosen
// mode and the two popups. Every call into the controller and every reaction
// to its signals is here.
ApplicationWindow {
    id: window

    // Taps on the title and on the hidden tab, which show and hide that tab.
    property int testModeCount: 0

    function setIdle() {
        tabs.enabled = true
        downloadPage.uploadFinished()
    }

    function titlePressed() {
        testModeCount += 1
        if (testModeCount >= 10) {
            testModeCount = 0
            if (!tabs.testMode) {
                tabs.testMode = true
                tabs.reloadMode()
            }
        }
    }

    function tabClicked(mode) {
        console.debug(mode)
        downloadPage.setMode(mode)
        if (mode === "exit") {
            upgradeHanlde.runApp()
            return
        }
        downloadPage.clearLog()
        if (mode === "hardware") {
            downloadPage.visible = false
            hardwareTest.visible = true
            testModeCount += 1
            if (testModeCount >= 5) {
                testModeCount = 0
                tabs.testMode = false
                tabs.reloadMode()
            }
        } else {
            downloadPage.visible = true
            hardwareTest.visible = false
        }
        upgradeHanlde.hardwareTestVisibleChanged(hardwareTest.visible)
    }

    visible: true
    visibility: Window.FullScreen
    flags: Qt.Window | Qt.FramelessWindowHint
    width: 1920
    height: 1080
    color: "#EFF3F6"

    Component.onCompleted: {
        upgradeHanlde.getSysVersion()
        upgradeHanlde.sysMountParted()
        upgradeHanlde.getShowVersionFlag()
        mainArea.visible = true
        clock.text = upgradeHanlde.getDateTime()
        hardwareTest.setVersion(upgradeHanlde.getVersion())
    }

    Connections {
        target: upgradeHanlde

        function onProgressChanged(val) { downloadPage.setProgress(val) }
        function onLogChanged(log) { downloadPage.appendLog(log) }
        function onDateTimeChanged(time) { clock.text = time }
        function onFinished() { window.setIdle() }
        function onUpdateAppFinished() { window.setIdle() }

        function onUpdateSystemFinished(sta) {
            if (sta !== true)
                waitDialog.close()
            console.debug("onUpdateSystemFinished:", sta)
            window.setIdle()
        }

        function onUpdateStart() { waitDialog.open() }

        function onUpdateBrotherFirmwareFinished(status) {
            window.setIdle()
            if (status === 1)
                restartDialog.open()
        }

        function onSetFilePath(path) {
            downloadPage.setFilePath(path)
            console.debug("set file path:", path)
        }

        function onTtyTextReceived(str) { hardwareTest.recvText(str) }
        function onTtyStatusChanged(isOpen) { hardwareTest.serialStatusChanged(isOpen) }
        function onSerialListChanged(list) { hardwareTest.serialListChanged(list) }
    }

    Item {
        id: mainArea

        objectName: "mainArea"
        anchors.fill: parent
        visible: false

        Item {
            id: titleRow

            width: parent.width
            height: 120

            Item {
                objectName: "titleArea"
                width: window.width / 2 - 6
                height: parent.height

                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Update")
                    color: "#3F4246"
                    font.family: "Microsoft YaHei"
                    font.pixelSize: 40
                }

                MouseArea {
                    anchors.fill: parent
                    onPressed: window.titlePressed()
                }
            }

            Item {
                objectName: "clockArea"
                x: window.width / 2 + 6
                width: window.width / 2 - 6
                height: parent.height

                Text {
                    id: clock

                    objectName: "clock"
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignRight
                    color: "#3F4246"
                    font.family: "Microsoft YaHei"
                    font.pixelSize: 40
                }
            }
        }

        Rectangle {
            anchors.top: titleRow.bottom
            width: parent.width
            height: 1
            color: "#DADBDC"
        }

        Row {
            anchors.top: titleRow.bottom
            anchors.topMargin: 12
            anchors.horizontalCenter: parent.horizontalCenter
            width: 1896
            height: 960
            spacing: 6

            CustomRectangle {
                objectName: "tabPanel"
                width: 624
                height: 940
                radiusTopLeft: 14
                radiusTopRight: 14
                radiusBottomRight: 14
                radiusBottomLeft: 14

                ExTabButton {
                    id: tabs

                    objectName: "tabs"
                    anchors.fill: parent
                    onClicked: window.tabClicked(index)
                }
            }

            CustomRectangle {
                objectName: "pagePanel"
                width: 1260
                height: 940
                radiusTopLeft: 14
                radiusTopRight: 14
                radiusBottomRight: 14
                radiusBottomLeft: 14
                color: "white"
                radius: 10

                DownloadPage {
                    id: downloadPage

                    objectName: "downloadPage"
                    anchors.fill: parent
                    onFileDialogClicked: upgradeHanlde.openFileDialog(type, nameFilters)
                    onUpdateFileClicked: {
                        tabs.enabled = false
                        upgradeHanlde.updateClicked(path, mode)
                    }
                }

                HardwareTest {
                    id: hardwareTest

                    objectName: "hardwareTest"
                    anchors.fill: parent
                    visible: false
                    onRtcTestClicked: upgradeHanlde.rtcTest()
                    onSerialOpenClicked: upgradeHanlde.openTty(devName, baudrate)
                    onSerialCloseClicked: upgradeHanlde.closeTty()
                    onSerialWrite: upgradeHanlde.ttySendText(str)
                    onRtcServerClicked: upgradeHanlde.rtcServerClicked(sta)
                }
            }
        }

        ExDialog {
            id: restartDialog

            objectName: "restartDialog"
            anchors.centerIn: parent
            width: 640
            height: 480
            accept_button_text: qsTr("Accept")
            rejected_button_text: qsTr("Reject")
            onAccepted: upgradeHanlde.powerReboot()
        }
    }

    ExWaitDialog {
        id: waitDialog

        objectName: "waitDialog"
        x: 0
        y: 0
        width: 1920
        height: 1080
    }
}
