import QtQuick 2.9
import QtQuick.Controls 1.4
import QtQuick.Layouts 1.1
import QelColors 1.0
import "../QelText"

// The body of the main window: sections and objects on the left, the
// chosen object's detail on the right; the active column's title is
// highlighted.
Item {
    id: twoColumns
    readonly property alias section: leftColumn.section
    readonly property alias statusText: leftColumn.statusText
    readonly property alias rightColumn: rightColumn
    readonly property bool rightActive: rightColumn.isObjectViewVisible

    Row {
        id: titles
        width: parent.width
        height: 60
        Rectangle {
            id: leftTitle
            objectName: "leftTitle"
            width: leftColumn.width + 2
            height: parent.height
            color: twoColumns.rightActive ? QelColors.columnTitleNotSelected : QelColors.columnTitleSelected
            QelTextBold {
                anchors.centerIn: parent
                text: qsTr("left_column_title") + qelTr.emptyString
                font.pixelSize: 22
                color: twoColumns.rightActive ? QelColors.columnTitleTextNotSelected : QelColors.columnTitleTextSelected
            }
            // The chevron pointing to the detail.
            Canvas {
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 21
                height: 40
                onPaint: {
                    var ctx = getContext("2d")
                    ctx.reset()
                    ctx.lineWidth = 4
                    ctx.strokeStyle = "grey"
                    ctx.beginPath()
                    ctx.moveTo(3, 3)
                    ctx.lineTo(18, 20)
                    ctx.lineTo(3, 37)
                    ctx.stroke()
                }
            }
        }
        Rectangle {
            objectName: "rightTitle"
            width: parent.width - leftTitle.width
            height: parent.height
            color: twoColumns.rightActive ? QelColors.columnTitleSelected : QelColors.columnTitleNotSelected
            QelTextBold {
                objectName: "rightTitleText"
                anchors.centerIn: parent
                text: rightColumn.title
                font.pixelSize: 22
                color: twoColumns.rightActive ? QelColors.columnTitleTextSelected : QelColors.columnTitleTextNotSelected
            }
        }
    }
    SplitView {
        anchors.top: titles.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        orientation: Qt.Horizontal
        handleDelegate: Rectangle {
            width: 4
            color: QelColors.leftColumnMenuSeparator
        }
        QelLeftColumn {
            id: leftColumn
            objectName: "leftColumn"
            width: twoColumns.width * 0.3
            Layout.minimumWidth: Math.max(buttonsWidth, twoColumns.width * 0.25)
            height: parent.height
        }
        QelRightColumn {
            id: rightColumn
            objectName: "rightColumn"
            section: leftColumn.section
            Layout.minimumWidth: Math.max(250, twoColumns.width * 0.5)
            Layout.fillWidth: true
            height: parent.height
        }
    }
}
