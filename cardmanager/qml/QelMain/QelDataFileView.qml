import QtQuick 2.9
import "../QelCommon"
import "QelSections.js" as Sections
import "QelViewActions.js" as Actions

// A file of the personal repository, or of the protected one (`secure`).
QelObjectView {
    id: view
    property bool secure: false
    readonly property var object: cmodel.pkiObject
    readonly property string kind: Sections.detailTitleKey(secure ? "secureFiles" : "pkcsFiles", object)
    property var activeDialog: null

    hasObject: kind !== ""

    rows: {
        var o = view.object
        if (!o || !view.hasObject)
            return []
        return [
            { label: qsTr("file_name") + qelTr.emptyString, value: o.name },
            { label: qsTr("creation_date") + qelTr.emptyString, value: o.creationDate },
            { label: qsTr("file_length") + qelTr.emptyString, value: o.fileLength }
        ]
    }

    lowerButtons: [
        QelRaisedButton {
            objectName: "exportButton"
            label: qsTr("export") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("export_button_statusBar_hover") + qelTr.emptyString
            onClicked: view.activeDialog = Actions.chooseFile(view, qsTr("export_dataFile_dialog_title") + qelTr.emptyString,
                [Actions.filter(qsTr("all_files") + qelTr.emptyString, "*")], true,
                function(url) { cmodel.pkiObject.exportFile(url) })
        },
        QelRaisedButton {
            objectName: "deleteButton"
            label: qsTr("delete") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("delete_file_button_statusBar_hover") + qelTr.emptyString
            onClicked: view.activeDialog = Actions.confirm(view, qsTr("delete_dataFile_dialog_title") + qelTr.emptyString,
                qsTr("delete_dataFile_dialog_text") + qelTr.emptyString, "warning",
                function() { cmodel.pkiObject.deleteFile() })
        }
    ]
}
