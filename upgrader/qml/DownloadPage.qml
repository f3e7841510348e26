import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The page of the update modes: file choice, progress, log pane and the
// button that starts the update.
Item {
    id: root

    property string handleMode: "software"

    signal updateFileClicked(string path, string mode)
    signal fileDialogClicked(string type, string nameFilters)

    function setMode(sta) {
        handleMode = sta
        pathText.text = ""
        updateButton.enabled = false
    }

    function uploadFinished() {
        updateButton.enabled = true
        openButton.enabled = true
    }

    function setFilePath(path) {
        pathText.text = path
        updateButton.enabled = path !== ""
    }

    function appendLog(log) {
        // String replace() changes only the first occurrence.
        var line = String(log).replace("\n", "").replace("\r", "")
        logArea.text = line + "\n" + logArea.text
    }

    function clearLog() {
        logArea.text = ""
    }

    function setProgress(val) {
        if (val > 100)
            return
        // One decimal, halves up; whole values print without decimals.
        var rounded = Math.round(val * 10) / 10
        percentText.text = String(rounded) + "%"
        bar.width = (strip.width - percentBox.width - 12) * val / 100
    }

    function fileFilter() {
        if (handleMode === "firmware")
            return { type: "firmware", text: "Firmware files (*.pga *.mcu *.upd *.zvfpk)" }
        if (handleMode === "image")
            return { type: "image", text: "image files (*.raucb)" }
        return { type: "software", text: "App files (*.zvapk)" }
    }

    CustomRectangle {
        anchors.fill: parent
        fillColor: "#FFFFFF"
        radiusTopLeft: 10
        radiusTopRight: 10
        radiusBottomRight: 10
        radiusBottomLeft: 10
    }

    Item {
        id: fileRow

        width: parent.width
        height: 148

        RowLayout {
            anchors.fill: parent
            anchors.margins: 16
            spacing: 16

            Rectangle {
                Layout.preferredWidth: root.width - 250
                Layout.preferredHeight: 80
                color: "#F9F9F9"
                border.color: "#DADBDC"
                border.width: 2
                radius: 10

                TextEdit {
                    id: pathText

                    objectName: "pathText"
                    anchors.fill: parent
                    anchors.margins: 5
                    readOnly: true
                    textFormat: TextEdit.PlainText
                    font.pixelSize: 20
                    verticalAlignment: TextEdit.AlignVCenter
                    wrapMode: TextEdit.WordWrap
                }
            }

            BaseButton {
                id: openButton

                objectName: "openButton"
                Layout.preferredWidth: 200
                Layout.preferredHeight: 80
                text: qsTr("Open")
                textcolor: "#0C6FF3"
                backgroundColor: "transparent"
                borderColor: "#0C6FF3"
                borderWidth: 2
                btnRadius: 8
                pixelSize: 40

                onClicked: {
                    updateButton.enabled = false
                    var filter = root.fileFilter()
                    root.fileDialogClicked(filter.type, filter.text)
                }
            }
        }
    }

    Rectangle {
        id: strip

        objectName: "progressStrip"
        anchors.top: fileRow.bottom
        width: parent.width
        height: 72
        color: "#BBBCBE"

        Rectangle {
            anchors.centerIn: parent
            width: strip.width - 16
            height: 60
            color: "white"

            Rectangle {
                id: bar

                objectName: "progressBar"
                width: 0
                height: 60
                color: "#00B679"
            }

            Rectangle {
                anchors.right: percentBox.left
                width: 8
                height: 60
                color: "#BBBCBE"
            }

            Rectangle {
                id: percentBox

                anchors.right: parent.right
                width: 146
                height: 60
                color: "#DADBDC"

                Text {
                    id: percentText

                    objectName: "percentText"
                    anchors.fill: parent
                    text: "0%"
                    color: "#3F4246"
                    font.family: "Microsoft YaHei"
                    font.pixelSize: 32
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }

    ScrollView {
        anchors.top: strip.bottom
        anchors.topMargin: 10
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 150
        width: parent.width - 20
        clip: true

        TextArea {
            id: logArea

            objectName: "logArea"
            padding: 10
            textFormat: TextEdit.PlainText
            font.family: "Microsoft YaHei"
            font.pixelSize: 32
            font.bold: false
            wrapMode: TextEdit.WordWrap
        }
    }

    BaseButton {
        id: updateButton

        objectName: "updateButton"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        width: 600
        height: 140
        enabled: false
        text: qsTr("Update")
        btnRadius: 10
        pixelSize: 40
        borderColor: "#0C6FF3"
        borderWidth: 2
        backgroundColor: enabled ? "#0C6FF3" : "#DADBDC"
        textcolor: enabled ? "white" : "#AEB0B2"

        onClicked: {
            root.clearLog()
            if (pathText.text === "")
                return
            root.updateFileClicked(pathText.text, root.handleMode)
            updateButton.enabled = false
            openButton.enabled = false
        }
    }
}
