import QtQuick 2.9
import QtQuick.Controls 1.4
import QtQuick.Window 2.2

// The invisible window of the PIN modes: it shows the PIN entry (or the
// PIN-pad prompt) through the model and closes once that has returned, so
// that the program ends.
ApplicationWindow {
    id: pinMain
    title: qsTr("ApplicationTitle") + qelTr.emptyString
    color: "transparent"
    opacity: 0
    width: 1
    height: 1
    flags: Qt.Window | Qt.FramelessWindowHint
    visible: true

    Timer {
        id: closer
        interval: 10
        repeat: true
        onTriggered: pinMain.close()
    }
    Connections {
        target: cmodel
        function onPinTestFinished() { closer.start() }
    }
    Component.onCompleted: cmodel.displayPINDialog()
}
