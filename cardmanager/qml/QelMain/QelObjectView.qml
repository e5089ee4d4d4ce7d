import QtQuick 2.9
import QelColors 1.0
import "../QelCommon"

// The frame of every detail view: the actions that need no object above,
// the selected object's fields with their actions below them, or the empty
// view without an object.
Rectangle {
    id: objectView
    property alias upperButtons: upperRow.data
    property alias rows: list.rows
    property alias lowerButtons: list.buttons
    property bool hasObject: false
    color: QelColors.listItemBackgroundLight

    Rectangle {
        id: upper
        width: parent.width
        height: 60
        color: QelColors.listItemBackgroundLight
        z: 1
        Row {
            id: upperRow
            objectName: "upperButtons"
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
        }
        Rectangle {
            anchors.top: parent.bottom
            width: parent.width
            height: 5
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#40000000" }
                GradientStop { position: 1.0; color: "#00000000" }
            }
        }
    }
    QelEmptyView {
        objectName: "emptyView"
        anchors.top: upper.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: !objectView.hasObject
    }
    QelListViewWithButtons {
        id: list
        objectName: "objectFields"
        anchors.top: upper.bottom
        width: parent.width
        maximumHeight: objectView.height - 60
        visible: objectView.hasObject
    }
}
