import QtQuick 2.9
import QtQuick.Controls 1.4
import QelColors 1.0

// The objects of one section as a tree: containers with their objects
// hanging below them, connected by lines; containers start open.
ScrollView {
    id: tree
    property var objects: []

    flickableItem.interactive: false
    horizontalScrollBarPolicy: Qt.ScrollBarAlwaysOff

    Item {
        width: tree.viewport.width
        height: rows.height + 10 + 25
        Column {
            id: rows
            x: 25
            y: 10
            width: parent.width - 50
            Repeater {
                model: tree.objects
                Column {
                    id: node
                    property bool expanded: true
                    readonly property var children_: modelData.pkiObjects || []
                    width: rows.width
                    QelTreeRow {
                        width: parent.width
                        object: modelData
                        expanded: node.expanded
                        onToggleExpanded: node.expanded = !node.expanded
                    }
                    Item {
                        width: parent.width
                        height: node.expanded ? childRows.height : 0
                        visible: node.expanded && node.children_.length > 0
                        // The line joining the children to their container.
                        Rectangle {
                            x: 16
                            width: 2
                            height: Math.max(0, childRows.height - 17)
                            color: QelColors.leftColumnMenuSeparator
                        }
                        Column {
                            id: childRows
                            x: 13 + 16
                            width: parent.width - x
                            Repeater {
                                model: node.children_
                                Item {
                                    width: childRows.width
                                    height: 35
                                    Rectangle {
                                        x: -13
                                        y: 17
                                        width: 13
                                        height: 2
                                        color: QelColors.leftColumnMenuSeparator
                                    }
                                    QelTreeRow {
                                        width: parent.width
                                        object: modelData
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
