import QtQuick 2.9
import QtQuick.Controls 1.4
import "../QelCommon"
import "../QelText"

// The card's audit log as text, with a copy to the clipboard.
QelSubWindow {
    id: auditWindow
    property string textContent: ""

    windowTitle: qsTr("audit_log_content") + qelTr.emptyString
    backgroundColor: "white"
    width: 800
    visible: true

    Column {
        width: auditWindow.width - 2
        focus: true
        Keys.onEscapePressed: auditWindow.close()
        Component.onCompleted: forceActiveFocus()
        ScrollView {
            x: 10
            width: parent.width - 20
            height: 500
            verticalScrollBarPolicy: Qt.ScrollBarAlwaysOn
            horizontalScrollBarPolicy: Qt.ScrollBarAlwaysOff
            QelTextRegular {
                objectName: "content"
                width: auditWindow.width - 50
                topPadding: 10
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.pixelSize: 15
                text: auditWindow.textContent
            }
        }
        QelSeparator {}
        Item {
            width: parent.width
            height: 58
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 15
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                QelFlatButton {
                    objectName: "copyButton"
                    label: qsTr("copy_to_clipboard") + qelTr.emptyString
                    onClicked: cmodel.clipboard.text = auditWindow.textContent
                }
                QelFlatButton {
                    objectName: "closeButton"
                    label: qsTr("close") + qelTr.emptyString
                    recommended: true
                    onClicked: auditWindow.close()
                }
            }
        }
    }
}
