import QtQuick 2.9
import QtQuick.Controls 1.4
import QtQuick.Window 2.2
import cz.qel.notifications 1.0
import "QelCommon/QelWindows.js" as Windows

// The key removal wizard for the reader the card drivers named: an
// invisible window that waits for that reader's card, shows the wizard
// and ends the program when the wizard is done.
ApplicationWindow {
    id: wizard
    property int loadResult: CardLoadResult.Pending
    property var selection: null
    property var message: null

    function loaded(result) {
        loadResult = result
        if (result !== CardLoadResult.Success) {
            closer.start()
            return
        }
        var component = Qt.createComponent("qrc:/qml/QelCertDelDialogs/QelCertDelSelect.qml")
        selection = component.createObject(wizard, { pairs2k: cmodel.getKeyCertPairs(2048),
                                                     pairs4k: cmodel.getKeyCertPairs(4096), closeOnAccept: true })
        if (!selection) {
            console.warn(component.errorString())
            closer.start()
            return
        }
        selection.finished.connect(finished)
        selection.finished.connect(function() { selection.close() })
        selection.show()
    }
    function finished(result) {
        if (result !== OperationResult.Success) {
            closer.start()
            return
        }
        message = Windows.open("qrc:/qml/QelCommon/QelMessage.qml", wizard,
                               { imageType: "info", windowTitle: qsTr("Key removal wizard") + qelTr.emptyString,
                                 messageText: qsTr("The key was succesfully deleted") + qelTr.emptyString })
        message.closing.connect(function() { closer.start() })
    }

    title: qsTr("ApplicationTitle") + qelTr.emptyString
    color: "transparent"
    opacity: 0
    width: 1
    height: 1
    flags: Qt.Window | Qt.FramelessWindowHint
    visible: true

    Connections {
        target: cmanager
        function onLoadingFinished(result) { wizard.loaded(result) }
    }
    Timer {
        id: closer
        interval: 100
        repeat: true
        onTriggered: wizard.close()
    }
}
