import QtQuick 2.15
import QtQuick.Controls 2.15

// The hidden test page: serial terminal, clock test, command-server switch
// and the program's version.
Item {
    id: root

    property color fillColor: "white"
    property bool isRtcServerOpen: false
    // Set once the page is built, so that filling the choices at start does
    // not count as the user changing them.
    property bool ready: false

    signal rtcTestClicked()
    signal serialOpenClicked(string devName, string baudrate)
    signal serialCloseClicked()
    signal serialWrite(string str)
    signal rtcServerClicked(bool sta)

    // Puts the text at the top of the receive box, newest first, one row a
    // line, and lets the oldest rows go beyond the box's limit.
    function recvText(txt) {
        // String replace() changes only the first occurrence.
        var lines = String(txt).replace("\n", "").replace("\r", "").split("\n")
        var limit = recvArea.lineLimit
        var count = Math.min(lines.length, limit)
        for (var i = 0; i < count; ++i)
            recvLines.insert(i, {"line": lines[i]})
        if (recvLines.count > limit)
            recvLines.remove(limit, recvLines.count - limit)
    }

    function serialStatusChanged(sta) {
        portButton.text = sta ? "Close" : "Open"
    }

    function setVersion(ver) {
        versionLabel.text = "version:" + ver
    }

    function serialListChanged(lst) {
        portBox.model = lst
    }

    function selectionChanged() {
        if (ready)
            serialCloseClicked()
    }

    Component.onCompleted: ready = true

    Rectangle {
        anchors.fill: parent
        color: root.fillColor
    }

    // The four buttons of this row are 120x40; a label that needs more
    // room at 20 px ("Rtcserver OFF", most translations) shrinks to fit.
    Row {
        id: topRow

        x: 10
        y: 10
        spacing: 20

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "tty:"
            font.pixelSize: 30
        }

        ComboBox {
            id: portBox

            objectName: "portBox"
            anchors.verticalCenter: parent.verticalCenter
            width: 160
            height: 40
            font.pixelSize: 20
            model: ["ttyACM0", "ttyACM1", "ttyACM2"]
            onCurrentTextChanged: root.selectionChanged()
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Baudrate:"
            font.pixelSize: 30
        }

        ComboBox {
            id: baudBox

            objectName: "baudBox"
            anchors.verticalCenter: parent.verticalCenter
            width: 160
            height: 40
            font.pixelSize: 20
            model: ["9600", "4800", "57600", "115200"]
            onCurrentTextChanged: root.selectionChanged()
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Open:")
            font.pixelSize: 30
        }

        BaseButton {
            id: portButton

            objectName: "portButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 120
            height: 40
            pixelSize: 20
            minimumPixelSize: 12
            text: "Open"

            onClicked: {
                recvLines.clear()
                if (text === "Close")
                    root.serialCloseClicked()
                else
                    root.serialOpenClicked(portBox.currentText, baudBox.currentText)
            }
        }

        BaseButton {
            objectName: "sendButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 120
            height: 40
            pixelSize: 20
            minimumPixelSize: 12
            text: qsTr("Send")
            onClicked: root.serialWrite(sendInput.text)
        }

        BaseButton {
            objectName: "rtcTestButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 120
            height: 40
            pixelSize: 20
            minimumPixelSize: 12
            text: qsTr("Rtc Test")
            onClicked: root.rtcTestClicked()
        }

        BaseButton {
            id: serverButton

            objectName: "serverButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 120
            height: 40
            pixelSize: 20
            minimumPixelSize: 12
            text: qsTr("Rtcserver OFF")

            onClicked: {
                root.isRtcServerOpen = !root.isRtcServerOpen
                text = root.isRtcServerOpen ? qsTr("Rtcserver ON") : qsTr("Rtcserver OFF")
                root.rtcServerClicked(root.isRtcServerOpen)
            }
        }
    }

    Row {
        id: boxRow

        anchors.top: topRow.bottom
        anchors.topMargin: 20
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 10
        height: 600
        spacing: 5

        Item {
            width: boxRow.width / 2 - 10
            height: boxRow.height

            Text {
                id: sendCaption

                text: qsTr("Send:")
                font.pixelSize: 20
            }

            Rectangle {
                anchors.top: sendCaption.bottom
                anchors.topMargin: 10
                anchors.bottom: parent.bottom
                width: parent.width
                color: "#EFF3F6"
                radius: 10

                TextInput {
                    id: sendInput

                    objectName: "sendInput"
                    anchors.fill: parent
                    anchors.margins: 10
                    text: "1234567890abcdef"
                }
            }
        }

        Item {
            width: boxRow.width / 2 - 10
            height: boxRow.height

            Text {
                id: recvCaption

                text: qsTr("Receive:")
                font.pixelSize: 20
            }

            Rectangle {
                anchors.top: recvCaption.bottom
                anchors.topMargin: 10
                anchors.bottom: parent.bottom
                width: parent.width
                color: "#EFF3F6"
                radius: 10

                ScrollView {
                    anchors.fill: parent
                    clip: true

                    // Rows rather than one text: a new line costs the same
                    // however many are shown, since only the rows in sight
                    // are laid out.
                    ListView {
                        id: recvArea

                        // The newest lines kept; older ones are dropped.
                        readonly property int lineLimit: 1000

                        objectName: "recvArea"
                        topMargin: 6
                        bottomMargin: 6
                        model: ListModel {
                            id: recvLines
                        }
                        delegate: Label {
                            width: ListView.view.width
                            leftPadding: 10
                            rightPadding: 10
                            text: model.line
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }
    }

    Text {
        id: versionLabel

        objectName: "versionLabel"
        anchors.top: boxRow.bottom
        anchors.right: parent.right
        anchors.rightMargin: 10
        text: "version:"
        font.pixelSize: 20
    }
}
