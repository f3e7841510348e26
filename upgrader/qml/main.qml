import QtQuick 2.15
import QtQuick.Window 2.15

Window {
    visible: true
    width: 1920
    height: 1080
    title: qsTr("Upgrader")
    color: "#EFF3F6"
}
