import QtQuick 2.9

Item {
    id: background
    property bool pressed: false
    property bool hover: false
    property bool disabled: false

    QelShadow {
        anchors.fill: face
        source: face
    }
    Rectangle {
        id: face
        anchors.fill: parent
        radius: 3
        color: background.disabled ? "#DFDFDF" : "white"
        border.color: background.pressed || background.hover ? "grey" : "#E0E0E0"
        border.width: 1
    }
}
