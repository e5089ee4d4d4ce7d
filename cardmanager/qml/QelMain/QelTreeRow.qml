import QtQuick 2.9
import QelColors 1.0
import "../QelText"
import "QelObjectIcons.js" as Icons

// One row of the tree: the object's picture and its title. A click on the
// picture of a container opens or closes it, on any other picture selects
// the object; a click on the title selects the object and opens it.
Rectangle {
    id: row
    property var object: null
    property bool expanded: true
    readonly property bool isContainer: !!object && object.objectType === "container"
    readonly property bool selected: typeof cmodel !== "undefined" && !!cmodel && cmodel.pkiObject === object
    signal toggleExpanded()

    function select() {
        cmodel.pkiObject = object
    }

    height: 35
    color: hover.containsMouse && !selected ? QelColors.listItemBackgroundDark : "transparent"

    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }
    Rectangle {
        id: iconCell
        objectName: "iconCell"
        width: 35
        height: 35
        color: row.selected && !row.isContainer ? QelColors.leftColumnMenuButtonHover : "transparent"
        Image {
            anchors.centerIn: parent
            width: 25
            height: 25
            sourceSize: Qt.size(25, 25)
            source: Icons.iconFor(row.object, row.expanded)
        }
        MouseArea {
            anchors.fill: parent
            onClicked: {
                if (row.isContainer)
                    row.toggleExpanded()
                else
                    row.select()
            }
        }
    }
    Rectangle {
        objectName: "titleCell"
        anchors.left: iconCell.right
        anchors.leftMargin: 5
        width: title.implicitWidth + 10
        height: 35
        color: row.selected && row.isContainer ? QelColors.leftColumnMenuButtonHover : "transparent"
        QelTextRegular {
            id: title
            x: 5
            anchors.verticalCenter: parent.verticalCenter
            text: row.object ? row.object.objectTitle : ""
            font.pixelSize: 15
        }
        MouseArea {
            anchors.fill: parent
            onClicked: {
                row.select()
                if (row.isContainer && !row.expanded)
                    row.toggleExpanded()
            }
        }
    }
}
