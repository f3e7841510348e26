import QtQuick 2.15
import QtQuick.Window 2.15

// Stand-in for the interface in the end-to-end test while the full one is
// built elsewhere: the download page's path, "Open", bar, log pane and
// "Update" at the places where the full interface puts them (page panel at
// 642,132, 1260 x 940), calling the controller as the full interface does.
Window {
    id: window
    visible: true
    visibility: Window.FullScreen
    flags: Qt.FramelessWindowHint
    width: 1920
    height: 1080
    color: "#EFF3F6"

    property string path: ""
    property bool busy: false

    Rectangle {
        x: 642; y: 132; width: 1260; height: 940
        color: "white"

        Rectangle {
            x: 16; y: 16; width: 1010; height: 80
            color: "#F9F9F9"; border.color: "#DADBDC"; border.width: 2; radius: 10
            Text { anchors.fill: parent; anchors.margins: 5; text: window.path; font.pixelSize: 20; verticalAlignment: Text.AlignVCenter; wrapMode: Text.Wrap }
        }
        Rectangle {
            x: 1042; y: 16; width: 200; height: 80
            color: "transparent"; border.color: "#0C6FF3"; border.width: 2; radius: 8
            Text { anchors.centerIn: parent; text: "Open"; color: "#0C6FF3"; font.pixelSize: 40 }
            MouseArea {
                anchors.fill: parent
                enabled: !window.busy
                onClicked: upgradeHanlde.openFileDialog("software", "App files (*.zvapk)")
            }
        }
        Rectangle {
            y: 148; width: parent.width; height: 72
            color: "#BBBCBE"
            Rectangle {
                x: 8; y: 6; width: parent.width - 16; height: 60
                color: "white"
                Rectangle { id: bar; height: 60; width: 0; color: "#00B679" }
            }
        }
        Text {
            id: pane
            x: 20; y: 240; width: parent.width - 40; height: 520
            clip: true; wrapMode: Text.Wrap; font.pixelSize: 24
        }
        Rectangle {
            x: 330; y: 780; width: 600; height: 140; radius: 10
            color: enabled ? "#0C6FF3" : "#DADBDC"
            enabled: !window.busy && window.path !== ""
            Text { anchors.centerIn: parent; text: "Update"; font.pixelSize: 40; color: parent.enabled ? "white" : "#AEB0B2" }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    pane.text = ""
                    window.busy = true
                    upgradeHanlde.updateClicked(window.path, "software")
                }
            }
        }
    }

    Connections {
        target: upgradeHanlde
        function onSetFilePath(path) { window.path = path; console.log("set file path:", path) }
        function onProgressChanged(val) { if (val <= 100) bar.width = (1260 - 146 - 12) * val / 100 }
        function onLogChanged(log) { pane.text = log + "\n" + pane.text }
        function onUpdateAppFinished() { window.busy = false }
    }

    Component.onCompleted: console.log("e2e stand-in interface")
}
