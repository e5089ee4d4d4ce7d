import QtQuick 2.9
import QtQuick.Dialogs 1.2

FileDialog {
    id: fileDialog
    title: qsTr("fileDialog_title") + qelTr.emptyString
    onRejected: fileDialog.close()
}
