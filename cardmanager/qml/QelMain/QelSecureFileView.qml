import QtQuick 2.9
import "../QelCommon"
import "QelViewActions.js" as Actions

// The protected repository: its import and the actions on its PIN above
// the selected file.
QelDataFileView {
    id: view
    readonly property var info: cmodel.cardPresent ? cmodel.cardInfo : null
    secure: true
    upperButtons: [
        QelFlatButton {
            objectName: "importProtectedButton"
            disabled: !view.info || !view.info.userPINInitialized || view.info.userPINBlocked
            label: qsTr("import_protected_file") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("dataFile_protected_import_button_statusBar_hover") + qelTr.emptyString
            onClicked: view.activeDialog = Actions.chooseFile(view,
                qsTr("import_protected_file_dialog_title") + qelTr.emptyString,
                [Actions.filter(qsTr("all_files") + qelTr.emptyString, "*")], false,
                function(url) { cmodel.importDataFile(true, url) })
        },
        QelFlatButton {
            objectName: "initUserPinButton"
            visible: !!view.info && !view.info.userPINInitialized
            label: qsTr("init_userPin") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("init_userPin_button_statusBar_hover") + qelTr.emptyString
            onClicked: view.info.initSecureFileStoragePIN()
        },
        QelFlatButton {
            objectName: "changeUserPinButton"
            visible: !!view.info && view.info.userPINInitialized && !view.info.userPINBlocked
            label: qsTr("change_userPin") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("change_userPin_button_statusBar_hover") + qelTr.emptyString
            onClicked: view.info.changeSecureFileStoragePIN()
        },
        QelFlatButton {
            objectName: "unblockUserPinButton"
            visible: !!view.info && view.info.userPINBlocked
            disabled: !!view.info && view.info.PUKBlocked
            label: qsTr("unblock_userPin") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("unblock_userPin_button_statusBar_hover") + qelTr.emptyString
            onClicked: view.info.unlockSecureFileStoragePIN()
        }
    ]
}
