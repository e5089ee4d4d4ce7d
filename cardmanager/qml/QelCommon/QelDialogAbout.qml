import QtQuick 2.9
import "../QelText"

// The product's name and version.
QelSubWindow {
    id: aboutWindow
    windowTitle: qsTr("aboutDialog_title") + qelTr.emptyString
    width: 500
    visible: true

    Column {
        width: aboutWindow.width - 2
        focus: true
        Keys.onPressed: {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Escape) {
                event.accepted = true
                aboutWindow.close()
            }
        }
        Component.onCompleted: forceActiveFocus()
        Column {
            width: parent.width
            padding: 20
            spacing: 10
            Image {
                source: "qrc:/images/logo_tarnel.png"
            }
            QelTextBold {
                objectName: "name"
                text: qsTr("NameOfApplication") + qelTr.emptyString
                font.pixelSize: 20
            }
            QelTextRegular {
                objectName: "version"
                text: qsTr("Version") + qelTr.emptyString + " " + (typeof cversion !== "undefined" ? cversion : "")
                font.pixelSize: 15
            }
            QelTextRegular {
                width: aboutWindow.width - 42
                wrapMode: Text.Wrap
                text: qsTr("CopyrightQel") + qelTr.emptyString
            }
            QelTextRegular {
                width: aboutWindow.width - 42
                wrapMode: Text.Wrap
                text: qsTr("FlatIcons") + qelTr.emptyString
            }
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
                label: qsTr("Ok") + qelTr.emptyString
                recommended: true
                onClicked: aboutWindow.close()
            }
        }
    }
}
