import QtQuick 2.9

Item {
    id: box
    property bool checked: false
    property bool disabled: false
    signal toggled(bool checked)

    width: 35
    height: 35
    opacity: disabled ? 0.3 : 1

    QelRaisedComponentBackground {
        anchors.fill: parent
        pressed: mouseArea.pressed
        hover: mouseArea.containsMouse
    }
    Canvas {
        id: mark
        anchors.fill: parent
        visible: box.checked
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = 3
            ctx.strokeStyle = "black"
            ctx.beginPath()
            ctx.moveTo(9, 18)
            ctx.lineTo(15, 25)
            ctx.lineTo(27, 10)
            ctx.stroke()
        }
    }
    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        enabled: !box.disabled
        onClicked: {
            box.checked = !box.checked
            box.toggled(box.checked)
        }
    }
}
