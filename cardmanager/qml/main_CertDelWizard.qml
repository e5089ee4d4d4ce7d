import QtQuick 2.9
import QtQuick.Controls 1.4
import QtQuick.Window 2.2
import cz.qel.notifications 1.0

// The certificate-removal wizard for the reader the drivers named; it waits
// for the card of that reader.
ApplicationWindow {
    id: wizard
    property int loadResult: CardLoadResult.Pending

    title: qsTr("ApplicationTitle") + qelTr.emptyString
    width: 700
    height: 450
    visible: true

    Connections {
        target: cmanager
        function onLoadingFinished(result) { wizard.loadResult = result }
    }
}
