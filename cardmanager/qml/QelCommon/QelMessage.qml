import QtQuick 2.9
import "../QelText"

QelSubWindow {
    id: messageWindow
    property string messageText: ""
    property string okButtonText: qsTr("OK") + qelTr.emptyString
    property string imageType: "info"

    windowTitle: "My Dialog Window"
    width: 600

    Column {
        width: messageWindow.width - 2
        Row {
            padding: 20
            spacing: 20
            QelDialogIcon {
                id: picture
                imageType: messageWindow.imageType
            }
            QelTextRegular {
                width: messageWindow.width - 42 - picture.width - (picture.width > 0 ? 20 : 0)
                anchors.verticalCenter: parent.verticalCenter
                text: messageWindow.messageText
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
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Escape) {
                    event.accepted = true
                    messageWindow.close()
                }
            }
            QelFlatButton {
                anchors.right: parent.right
                anchors.rightMargin: 15
                anchors.verticalCenter: parent.verticalCenter
                label: messageWindow.okButtonText
                recommended: true
                onClicked: messageWindow.close()
            }
        }
    }
}
