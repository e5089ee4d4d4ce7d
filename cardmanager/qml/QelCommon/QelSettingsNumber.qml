import QtQuick 2.9
import "../QelText"

// A whole number of the settings window: a label, the field, and a minus
// and a plus button that step by one within the limits (no maximum when
// `maximum` is negative).
Row {
    id: row
    property alias label: labelText.text
    property string value: "0"
    property int maximum: -1
    signal edited(string text)
    signal stepped(int by)
    spacing: 6

    QelTextRegular {
        id: labelText
        anchors.verticalCenter: parent.verticalCenter
        font.pixelSize: 14
    }
    QelRaisedButton {
        objectName: "minus"
        width: 35
        label: "-"
        onClicked: row.stepped(-1)
    }
    QelTextField {
        objectName: "field"
        width: 60
        height: 35
        horizontalAlignment: TextInput.AlignHCenter
        validator: IntValidator { bottom: 0; top: row.maximum >= 0 ? row.maximum : 2147483647 }
        text: row.value
        onTextChanged: if (text !== row.value) row.edited(text)
    }
    QelRaisedButton {
        objectName: "plus"
        width: 35
        label: "+"
        onClicked: row.stepped(1)
    }
}
