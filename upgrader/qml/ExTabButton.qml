import QtQuick 2.15

// The column of mode tabs, with the fixed "System Update" row at the bottom
// and the hidden hardware-test tab that reloadMode() adds or removes.
Rectangle {
    id: root

    property int selectedIndex: 0 // -1: the "System Update" row
    property bool testMode: false

    // Carries the mode string of the pressed row.
    signal clicked(string index)

    function hardwareIndex() {
        for (var i = 0; i < tabModel.count; ++i) {
            if (tabModel.get(i).label === "hardware")
                return i
        }
        return -1
    }

    function reloadMode() {
        var at = hardwareIndex()
        if (testMode) {
            if (at < 0)
                tabModel.insert(tabModel.count - 1, { title: QT_TR_NOOP("Hardware Test"), label: "hardware" })
        } else if (at >= 0) {
            tabModel.remove(at)
        }
    }

    width: 624
    height: 940
    color: "white"
    radius: 10

    ListModel {
        id: tabModel

        ListElement { title: QT_TR_NOOP("Software Update"); label: "software" }
        ListElement { title: QT_TR_NOOP("Firmware Update"); label: "firmware" }
        ListElement { title: QT_TR_NOOP("Back to Panel UI"); label: "exit" }
    }

    Column {
        width: parent.width
        spacing: 5

        Repeater {
            model: tabModel

            delegate: BaseButton {
                readonly property bool isLast: index === tabModel.count - 1

                objectName: "tab_" + model.label
                width: root.width
                height: 135
                text: qsTr(model.title)
                textcolor: "black"
                pixelSize: 40
                radiusTopLeft: index === 0 ? 10 : 0
                radiusTopRight: index === 0 ? 10 : 0
                bottomLineVisable: !isLast
                backgroundColor: index === root.selectedIndex ? "#D4E9FF" : "transparent"

                onClicked: {
                    // "Back to Panel UI" leaves the highlight where it is.
                    if (!isLast)
                        root.selectedIndex = index
                    root.clicked(model.label)
                }
            }
        }
    }

    BaseButton {
        objectName: "tab_image"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 1
        width: parent.width
        height: 120
        text: "System Update"
        textcolor: "black"
        pixelSize: 40
        topLineVisable: true
        radiusBottomLeft: 8
        radiusBottomRight: 8
        backgroundColor: root.selectedIndex === -1 ? "#D4E9FF" : "transparent"

        onClicked: {
            console.debug("System Update clicked")
            root.selectedIndex = -1
            root.clicked("image")
        }
    }
}
