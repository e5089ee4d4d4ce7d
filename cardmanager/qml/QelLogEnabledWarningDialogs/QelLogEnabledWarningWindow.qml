import QtQuick 2.9
import "../QelCommon"
import "../QelText"

// What enabling the log means, shown before the settings are saved with
// logging turned on.
QelSubWindow {
    id: warningWindow
    windowTitle: qsTr("logEnabledWarningWindow_title") + qelTr.emptyString
    backgroundColor: "white"
    width: 500
    visible: true

    Column {
        width: warningWindow.width - 2
        focus: true
        Keys.onPressed: {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Escape) {
                event.accepted = true
                warningWindow.close()
            }
        }
        Component.onCompleted: forceActiveFocus()
        QelTextRegular {
            objectName: "question"
            x: 20
            topPadding: 20
            bottomPadding: 20
            width: parent.width - 40
            wrapMode: Text.Wrap
            font.pixelSize: 15
            text: qsTr("logEnabledWarningWindow_question") + qelTr.emptyString
        }
        QelSeparator {}
        Item {
            width: parent.width
            height: 58
            QelFlatButton {
                objectName: "okButton"
                anchors.right: parent.right
                anchors.rightMargin: 15
                anchors.verticalCenter: parent.verticalCenter
                label: qsTr("OK") + qelTr.emptyString
                recommended: true
                onClicked: warningWindow.close()
            }
        }
    }
}
