import QtQuick 2.15
import QtQuick.Controls 2.15

// A confirmation popup with an optional title and body text and two buttons.
Popup {
    id: root

    property string title: ""
    property string item: ""
    property bool accept_visible: true
    property bool rejected_visible: true
    property string accept_button_text: "Accept"
    property string rejected_button_text: "Reject"

    signal accepted()
    signal rejected()

    // A button of the dialog: its label shrinks to the button's width where
    // a translation is longer than the width allows at the label's size.
    component DialogButton: Button {
        id: button

        contentItem: Text {
            text: button.text
            font: button.font
            color: button.palette.buttonText
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 12
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        color: "white"
        radius: 8
        border.width: 1
        border.color: "#999999"
    }

    contentItem: Rectangle {
        color: "white"
        radius: 10

        Text {
            anchors.top: parent.top
            anchors.topMargin: 10
            width: parent.width
            text: root.title
            font.pixelSize: 32
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
        }

        Text {
            anchors.centerIn: parent
            width: parent.width - 100
            height: 320
            text: root.item
            font.pixelSize: 24
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }

        Row {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 10
            anchors.horizontalCenter: parent.horizontalCenter
            height: 100
            spacing: 20

            DialogButton {
                objectName: "rejectButton"
                anchors.verticalCenter: parent.verticalCenter
                width: 160
                height: 60
                visible: root.rejected_visible
                text: root.rejected_button_text
                font.pixelSize: 32
                font.bold: true

                onClicked: {
                    root.close()
                    root.rejected()
                }
            }

            DialogButton {
                objectName: "acceptButton"
                anchors.verticalCenter: parent.verticalCenter
                width: 160
                height: 60
                visible: root.accept_visible
                text: root.accept_button_text
                font.pixelSize: 24
                font.bold: true

                onClicked: {
                    root.close()
                    root.accepted()
                }
            }
        }
    }
}
