import QtQuick 2.15

// The button of the interface: a filled shape with separately rounded
// corners, a centred text and optional separator lines above or below.
Item {
    id: root

    property string text: ""
    property color textcolor: "white"
    property color backgroundColor: "lightblue"
    property real btnRadius: 0
    property int pixelSize: 12
    // A text too big for the button at pixelSize shrinks down to this size.
    property int minimumPixelSize: pixelSize
    // A corner left at 0 takes btnRadius.
    property real radiusTopLeft: 0
    property real radiusTopRight: 0
    property real radiusBottomRight: 0
    property real radiusBottomLeft: 0
    property color borderColor: "transparent"
    property int borderWidth: 1
    property bool topLineVisable: false
    property bool bottomLineVisable: false

    signal clicked()

    width: 100
    height: 40

    CustomRectangle {
        anchors.fill: parent
        fillColor: root.backgroundColor
        radiusTopLeft: root.radiusTopLeft !== 0 ? root.radiusTopLeft : root.btnRadius
        radiusTopRight: root.radiusTopRight !== 0 ? root.radiusTopRight : root.btnRadius
        radiusBottomRight: root.radiusBottomRight !== 0 ? root.radiusBottomRight : root.btnRadius
        radiusBottomLeft: root.radiusBottomLeft !== 0 ? root.radiusBottomLeft : root.btnRadius
        radius: root.btnRadius
        border.color: root.borderColor
        border.width: root.borderWidth
    }

    Text {
        anchors.fill: parent
        text: root.text
        color: root.textcolor
        font.pixelSize: root.pixelSize
        fontSizeMode: Text.Fit
        minimumPixelSize: root.minimumPixelSize
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    Rectangle {
        visible: root.topLineVisable
        anchors.bottom: parent.top
        width: parent.width
        height: 1
        color: "#DADBDC"
    }

    Rectangle {
        visible: root.bottomLineVisable
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: "#DADBDC"
    }

    MouseArea {
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
