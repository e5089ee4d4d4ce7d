import QtQuick 2.9
import "../QelText"
import "QelStatusHover.js" as StatusHover

Item {
    id: button
    property string label: ""
    property bool disabled: false
    property string mouseOverStatusBarText: ""
    property alias iconVisible: warningIcon.visible
    signal clicked()

    height: 35
    width: labelText.implicitWidth + 30 + (warningIcon.visible ? warningIcon.width + 5 : 0)

    QelRaisedComponentBackground {
        anchors.fill: parent
        pressed: mouseArea.pressed
        hover: mouseArea.containsMouse
        disabled: button.disabled
    }
    Row {
        anchors.centerIn: parent
        spacing: 5
        Image {
            id: warningIcon
            visible: false
            width: 20
            height: 20
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/images/iko_WARNING.png"
        }
        QelTextRegular {
            id: labelText
            text: button.label
            font.pixelSize: 15
            opacity: button.disabled ? 0.5 : 1
        }
    }
    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        enabled: !button.disabled
        onClicked: button.clicked()
        onContainsMouseChanged: StatusHover.update(typeof aplikace !== "undefined" ? aplikace : null,
                                                   containsMouse, button.mouseOverStatusBarText)
    }
}
