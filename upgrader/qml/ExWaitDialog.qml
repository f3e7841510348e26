import QtQuick 2.15
import QtQuick.Controls 2.15
import QtGraphicalEffects 1.15

// The full-screen wait screen shown while a system bundle is installed.
Popup {
    id: root

    property string text: qsTr("Update\nThe screen will remain dark for 4\n minutes.")
    property color textcolor: "black"
    property int pixelSize: 40

    padding: 0

    background: Rectangle {
        color: "#80000000"
        border.width: 1
        border.color: "#999999"
    }

    contentItem: Item {
        Item {
            anchors.centerIn: parent
            width: 800
            height: 458

            DropShadow {
                anchors.fill: card
                source: card
                horizontalOffset: 0
                verticalOffset: 4
                radius: 16
                samples: 25
                color: "#80000000"
            }

            CustomRectangle {
                id: card

                objectName: "waitCard"

                anchors.fill: parent
                fillColor: "white"
                radiusTopLeft: 14
                radiusTopRight: 14
                radiusBottomRight: 14
                radiusBottomLeft: 14

                CustomRectangle {
                    id: titleStrip

                    width: parent.width
                    height: 100
                    fillColor: "blue"
                    radiusTopLeft: 10
                    radiusTopRight: 10
                    radiusBottomRight: 0
                    radiusBottomLeft: 0

                    Image {
                        anchors.centerIn: parent
                        width: 64
                        height: 56
                        source: "qrc:/icon/info.png"
                    }
                }

                CustomRectangle {
                    anchors.top: titleStrip.bottom
                    width: parent.width
                    height: 348
                    fillColor: "transparent"
                    radiusTopLeft: 0
                    radiusTopRight: 0
                    radiusBottomRight: 10
                    radiusBottomLeft: 10

                    Text {
                        id: message

                        width: parent.width
                        height: 200
                        text: root.text
                        color: root.textcolor
                        font.pixelSize: root.pixelSize
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }

                    Image {
                        id: spinner

                        objectName: "spinner"
                        anchors.top: message.bottom
                        anchors.topMargin: 20
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 72
                        height: 72
                        source: "qrc:/icon/loading.png"

                        NumberAnimation on rotation {
                            from: 0
                            to: 360
                            duration: 1000
                            loops: Animation.Infinite
                            running: root.visible
                        }
                    }
                }
            }
        }
    }
}
