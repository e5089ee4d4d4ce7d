import QtQuick 2.9
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

TextField {
    id: field
    height: 30
    echoMode: TextInput.Password
    font.pointSize: 15
    style: TextFieldStyle {
        passwordCharacter: "\u25CF"
        background: QelRaisedComponentBackground {
            hover: field.hovered
        }
    }
}
