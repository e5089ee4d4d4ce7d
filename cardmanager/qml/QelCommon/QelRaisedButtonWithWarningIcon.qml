import QtQuick 2.9

QelRaisedButton {
    property bool showWarning: false
    iconVisible: showWarning
}
