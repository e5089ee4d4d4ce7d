import QtQuick 2.9
import QelColors 1.0
import "../QelText"

// What the right column shows without an object.
Rectangle {
    color: QelColors.listItemBackgroundDark
    Column {
        anchors.centerIn: parent
        spacing: 10
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            height: 120
            sourceSize: Qt.size(120, 120)
            source: "qrc:/images/empty.svg"
            opacity: 0.3
        }
        QelTextBold {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("no_object_selected") + qelTr.emptyString
            font.pixelSize: 20
            color: QelColors.leftColumnMenuSeparator
        }
    }
}
