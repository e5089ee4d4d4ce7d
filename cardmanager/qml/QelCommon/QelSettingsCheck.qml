import QtQuick 2.9
import "../QelText"

// A check box of the settings window with its label.
Row {
    id: row
    property alias label: labelText.text
    property alias checked: box.checked
    property alias disabled: box.disabled
    signal toggled(bool checked)
    spacing: 10

    QelCheckBox {
        id: box
        onToggled: row.toggled(checked)
    }
    QelTextRegular {
        id: labelText
        anchors.verticalCenter: parent.verticalCenter
        font.pixelSize: 14
        opacity: box.disabled ? 0.5 : 1
    }
}
