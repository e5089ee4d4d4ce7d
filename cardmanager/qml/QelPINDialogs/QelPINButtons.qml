import QtQuick 2.9
import "../QelCommon"

// The Storno and Ok buttons at the foot of a PIN dialog.
Item {
    id: buttons
    property alias okButton: okButton
    property string stornoLabel: ""
    property string okLabel: ""
    property bool okDisabled: false
    signal storno()
    signal ok()
    height: 58

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 15
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        QelFlatButton {
            objectName: "stornoButton"
            label: buttons.stornoLabel
            onClicked: buttons.storno()
        }
        QelFlatButton {
            id: okButton
            objectName: "okButton"
            activeFocusOnTab: true
            label: buttons.okLabel
            recommended: true
            disabled: buttons.okDisabled
            onClicked: buttons.ok()
        }
    }
}
