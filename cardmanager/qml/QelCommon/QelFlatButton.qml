import QtQuick 2.9
import "../QelText"
import "QelStatusHover.js" as StatusHover

Rectangle {
    id: button
    property string label: ""
    property bool recommended: false
    property bool disabled: false
    property int givenHeight: 0
    property int givenWidth: 0
    property string mouseOverStatusBarText: ""
    signal clicked()

    height: givenHeight > 0 ? givenHeight : 38
    width: givenWidth > 0 ? givenWidth : labelText.implicitWidth + 20
    radius: 2
    color: mouseArea.pressed ? "#D6D6D6" : (mouseArea.containsMouse ? "#FAFAFA" : "transparent")
    border.color: mouseArea.containsMouse ? "grey" : "transparent"
    opacity: disabled ? 0.5 : 1

    QelTextRegular {
        id: labelText
        anchors.centerIn: parent
        width: button.givenWidth > 0 ? button.givenWidth - 10 : implicitWidth
        horizontalAlignment: Text.AlignHCenter
        wrapMode: button.givenWidth > 0 ? Text.Wrap : Text.NoWrap
        text: button.label
        font.pixelSize: button.givenWidth > 0 ? 13 : 15
        font.bold: button.recommended
        color: button.recommended ? "#F08C00" : "black"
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
