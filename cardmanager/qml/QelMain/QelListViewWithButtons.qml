import QtQuick 2.9
import QtQuick.Controls 1.4
import "../QelCommon"

// The field list of an object, scrolling when it is long, above a row of
// the actions on it.
Column {
    id: listWithButtons
    property alias rows: fields.rows
    property alias buttons: buttonRow.data
    property int maximumHeight: 400

    ScrollView {
        width: listWithButtons.width
        height: Math.min(fields.height, listWithButtons.maximumHeight - 50)
        horizontalScrollBarPolicy: Qt.ScrollBarAlwaysOff
        QelListView {
            id: fields
            objectName: "fields"
            width: listWithButtons.width - 2
        }
    }
    QelSeparator {}
    Item {
        width: listWithButtons.width
        height: 50
        Row {
            id: buttonRow
            objectName: "lowerButtons"
            x: 15
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
        }
    }
}
