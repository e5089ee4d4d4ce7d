import QtQuick 2.9
import QelColors 1.0
import "../QelText"
import "../QelCommon/QelStatusHover.js" as StatusHover

Rectangle {
    id: button
    property string label: ""
    property string mouseOverStatusBarText: ""
    property alias labelColor: labelText.color
    signal clicked()

    color: mouseArea.containsMouse ? QelColors.titleBarButtonHover : "transparent"

    QelTextBold {
        id: labelText
        anchors.centerIn: parent
        text: button.label
        font.pixelSize: 20
        color: QelColors.titleBarButtonText
    }
    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
        onContainsMouseChanged: StatusHover.update(typeof aplikace !== "undefined" ? aplikace : null,
                                                   containsMouse, button.mouseOverStatusBarText)
    }
}
