import QtQuick 2.9
import "../QelText"

QelSubWindow {
    id: dialogWindow
    property string dialogText: ""
    property string okButtonText: qsTr("OK") + qelTr.emptyString
    property string stornoButtonText: qsTr("Storno") + qelTr.emptyString
    property bool returnValue: false
    property bool useYesNoLabel: false
    property string imageType: "info"
    signal valueSelected()

    function closeDialog(retval) {
        returnValue = retval
        valueSelected()
        close()
    }

    width: 600

    Column {
        width: dialogWindow.width - 2
        Row {
            padding: 20
            spacing: 20
            QelDialogIcon {
                id: picture
                imageType: dialogWindow.imageType === "none" ? "help" : dialogWindow.imageType
            }
            QelTextRegular {
                width: dialogWindow.width - 62 - picture.width
                anchors.verticalCenter: parent.verticalCenter
                text: dialogWindow.dialogText
                font.pixelSize: 15
                wrapMode: Text.Wrap
            }
        }
        QelSeparator {}
        Item {
            width: parent.width
            height: 58
            focus: true
            Keys.onPressed: {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    event.accepted = true
                    dialogWindow.closeDialog(true)
                } else if (event.key === Qt.Key_Escape) {
                    event.accepted = true
                    dialogWindow.closeDialog(false)
                }
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 15
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                QelFlatButton {
                    objectName: "cancelButton"
                    label: dialogWindow.useYesNoLabel ? qsTr("NO") + qelTr.emptyString : dialogWindow.stornoButtonText
                    onClicked: dialogWindow.closeDialog(false)
                }
                QelFlatButton {
                    objectName: "okButton"
                    label: dialogWindow.useYesNoLabel ? qsTr("YES") + qelTr.emptyString : dialogWindow.okButtonText
                    recommended: true
                    onClicked: dialogWindow.closeDialog(true)
                }
            }
        }
    }
}
