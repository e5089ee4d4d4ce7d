import QtQuick 2.9
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

TextField {
    id: field
    font.pixelSize: 12
    style: TextFieldStyle {
        background: QelRaisedComponentBackground {
            hover: field.hovered
            disabled: !field.enabled
        }
    }
}
