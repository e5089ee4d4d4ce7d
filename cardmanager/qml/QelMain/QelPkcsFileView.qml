import QtQuick 2.9
import "../QelCommon"
import "QelViewActions.js" as Actions

// The personal repository: its import above the selected file.
QelDataFileView {
    id: view
    secure: false
    upperButtons: [
        QelFlatButton {
            objectName: "importFileButton"
            disabled: !cmodel.cardPresent
            label: qsTr("import_file") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("dataFile_import_button_statusBar_hover") + qelTr.emptyString
            onClicked: view.activeDialog = Actions.chooseFile(view, qsTr("import_file_dialog_title") + qelTr.emptyString,
                [Actions.filter(qsTr("all_files") + qelTr.emptyString, "*")], false,
                function(url) { cmodel.importDataFile(false, url) })
        }
    ]
}
