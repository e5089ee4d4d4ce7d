import QtQuick 2.9
import QtQuick.Controls 1.4
import "../QelText"

QelSubWindow {
    id: progressWindow
    property string messageText: ""

    windowTitle: busyIndicator.windowTitle + qelTr.emptyString
    width: 300

    Column {
        width: progressWindow.width - 2
        padding: 20
        spacing: 15
        QelTextRegular {
            width: parent.width - 40
            horizontalAlignment: Text.AlignHCenter
            text: progressWindow.messageText
            font.pixelSize: 15
            wrapMode: Text.Wrap
        }
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: true
        }
    }
}
