import QtQuick 2.9
import QelColors 1.0
import "../QelCommon"
import "QelSections.js" as Sections

// The section toggle above the tree of the chosen section.
Item {
    id: leftColumn
    property alias section: toggle.section
    readonly property alias statusText: toggle.statusText
    readonly property real buttonsWidth: 10 + 40 + 12 + 260

    Rectangle {
        anchors.fill: parent
        color: QelColors.leftColumnMenuButton
    }
    Column {
        anchors.fill: parent
        QelLeftColumnToggle {
            id: toggle
            objectName: "sectionToggle"
            width: parent.width
            height: 250
        }
        QelSeparator {}
        Item {
            width: parent.width
            height: parent.height - 252
            QelLeftColumnTreeView {
                objectName: "tree"
                anchors.fill: parent
                visible: toggle.section !== "card"
                objects: Sections.objectsOf(toggle.section, typeof cmodel !== "undefined" ? cmodel : null)
            }
            Image {
                anchors.centerIn: parent
                width: 120
                height: 120
                sourceSize: Qt.size(120, 120)
                visible: toggle.section === "card"
                source: "qrc:/images/empty.svg"
                opacity: 0.3
            }
        }
    }
}
