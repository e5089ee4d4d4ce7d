import QtQuick 2.9
import "../QelText"

// The choice among the card readers ("cReaders": one label per reader).
QelSubWindow {
    id: chooseWindow
    signal selectedReader(int index)

    windowTitle: qsTr("chooseReaderDialog_title") + qelTr.emptyString
    width: 500
    visible: true

    Column {
        width: chooseWindow.width - 2
        focus: true
        Keys.onEscapePressed: chooseWindow.close()
        Component.onCompleted: forceActiveFocus()
        Column {
            objectName: "readerButtons"
            width: parent.width
            padding: 10
            spacing: 4
            Repeater {
                model: cReaders
                QelFlatButton {
                    objectName: "readerButton" + index
                    givenWidth: chooseWindow.width - 22
                    givenHeight: modelData.indexOf("\n") >= 0 ? 52 : 38
                    label: modelData
                    onClicked: {
                        chooseWindow.selectedReader(index)
                        chooseWindow.hide()
                        chooseWindow.close()
                    }
                }
            }
        }
        QelSeparator {}
        Item {
            width: parent.width
            height: 58
            QelFlatButton {
                objectName: "stornoButton"
                anchors.right: parent.right
                anchors.rightMargin: 15
                anchors.verticalCenter: parent.verticalCenter
                label: qsTr("Storno") + qelTr.emptyString
                onClicked: chooseWindow.close()
            }
        }
    }
}
