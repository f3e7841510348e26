import QtQuick 2.15

// A filled shape whose four corners are rounded separately. The fill is
// painted on a canvas below the rectangle itself, so a colour or border set
// on the rectangle by a user stays visible on top of the fill.
Rectangle {
    id: root

    property color fillColor: "red"
    property real radiusTopLeft: 10
    property real radiusTopRight: 10
    property real radiusBottomRight: 10
    property real radiusBottomLeft: 10

    color: "transparent"
    border.color: "transparent"

    onFillColorChanged: canvas.repaint()
    onRadiusTopLeftChanged: canvas.repaint()
    onRadiusTopRightChanged: canvas.repaint()
    onRadiusBottomRightChanged: canvas.repaint()
    onRadiusBottomLeftChanged: canvas.repaint()

    Canvas {
        id: canvas

        anchors.fill: parent
        z: -1
        layer.enabled: true

        // onPaint starts from a cleared canvas.
        function repaint() {
            requestPaint()
        }

        // A request made before the canvas is ready or sized would be lost.
        onAvailableChanged: requestPaint()
        onCanvasSizeChanged: requestPaint()

        onPaint: {
            var ctx = getContext("2d")
            var w = width
            var h = height
            var limit = Math.min(w / 2, h / 2)
            var rtl = Math.min(root.radiusTopLeft, limit)
            var rtr = Math.min(root.radiusTopRight, limit)
            var rbr = Math.min(root.radiusBottomRight, limit)
            var rbl = Math.min(root.radiusBottomLeft, limit)

            ctx.reset()
            ctx.beginPath()
            ctx.moveTo(rtl, 0)
            ctx.lineTo(w - rtr, 0)
            ctx.quadraticCurveTo(w, 0, w, rtr)
            ctx.lineTo(w, h - rbr)
            ctx.quadraticCurveTo(w, h, w - rbr, h)
            ctx.lineTo(rbl, h)
            ctx.quadraticCurveTo(0, h, 0, h - rbl)
            ctx.lineTo(0, rtl)
            ctx.quadraticCurveTo(0, 0, rtl, 0)
            ctx.closePath()
            ctx.fillStyle = root.fillColor
            ctx.fill()
        }
    }
}
