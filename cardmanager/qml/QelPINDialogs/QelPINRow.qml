import QtQuick 2.9
import "../QelText"

// A label and its PIN field in one row of a PIN dialog.
Item {
    id: row
    property alias label: labelText.text
    property alias field: pinField
    height: 50

    QelTextRegular {
        id: labelText
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - pinField.width - 50
        wrapMode: Text.Wrap
        font.pixelSize: 15
    }
    QelPINField {
        id: pinField
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
    }
}
