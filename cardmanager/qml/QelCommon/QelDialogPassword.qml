import QtQuick 2.9
import "../QelText"

QelSubWindow {
    id: passwordWindow
    property string dialogText: qsTr("passwordDialog_label") + qelTr.emptyString
    property alias password: input.text
    signal givenPassword(string password)

    function accept() {
        close()
        givenPassword(input.text)
    }

    windowTitle: qsTr("passwordDialog_title") + qelTr.emptyString
    width: 600

    Column {
        width: passwordWindow.width - 2
        Column {
            padding: 20
            spacing: 10
            width: parent.width
            QelTextRegular {
                text: passwordWindow.dialogText
                font.pixelSize: 15
            }
            QelPasswordInput {
                id: input
                width: passwordWindow.width - 42
                focus: true
                Keys.onPressed: {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        event.accepted = true
                        passwordWindow.accept()
                    } else if (event.key === Qt.Key_Escape) {
                        event.accepted = true
                        passwordWindow.close()
                    }
                }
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
                    label: qsTr("Storno") + qelTr.emptyString
                    onClicked: passwordWindow.close()
                }
                QelFlatButton {
                    label: qsTr("Ok") + qelTr.emptyString
                    recommended: true
                    onClicked: passwordWindow.accept()
                }
            }
        }
    }
}
