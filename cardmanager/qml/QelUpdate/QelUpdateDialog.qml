import QtQuick 2.9
import "../QelCommon"
import "../QelText"

// The offer of a new version: the update button downloads and hands the
// installer over; the cancel button and Escape refuse it.
QelSubWindow {
    id: updateWindow
    signal canceled()
    // 1: the update button has the focus, 2: the cancel button.
    property int focusedButton: 1

    function onError() {
        errorLine.visible = true
        waitLine.visible = false
        progressLine.visible = false
    }
    function onProgress(msg) {
        progressLine.text = msg
    }
    function startUpdate() {
        offer.visible = false
        waitLine.visible = true
        progressLine.visible = true
        updateButton.visible = false
        focusedButton = 2
        cupdate.startDownload()
    }
    function cancel() {
        canceled()
        close()
    }

    windowTitle: qsTr("updateDialog_title") + qelTr.emptyString
    width: 500

    Column {
        width: updateWindow.width - 2
        focus: true
        Keys.onPressed: {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                if (updateWindow.focusedButton === 1 && updateButton.visible)
                    updateWindow.startUpdate()
                else
                    updateWindow.cancel()
            } else if (event.key === Qt.Key_Escape) {
                event.accepted = true
                updateWindow.cancel()
            } else if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
                event.accepted = true
                if (updateButton.visible)
                    updateWindow.focusedButton = updateWindow.focusedButton === 1 ? 2 : 1
            }
        }
        Column {
            padding: 20
            spacing: 10
            width: parent.width
            QelTextRegular {
                id: offer
                width: parent.width - 40
                wrapMode: Text.Wrap
                text: qsTr("NewVersion %1").arg(cupdate ? cupdate.newVersion : "") + qelTr.emptyString
                font.pixelSize: 15
            }
            QelTextRegular {
                id: errorLine
                objectName: "errorLine"
                visible: false
                width: parent.width - 40
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("DownloadError") + qelTr.emptyString
                font.pixelSize: 12
                onLinkActivated: Qt.openUrlExternally(link)
            }
            QelTextRegular {
                id: waitLine
                objectName: "waitLine"
                visible: false
                width: parent.width - 40
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("PleaseWait") + qelTr.emptyString
                font.pixelSize: 12
            }
            QelTextRegular {
                id: progressLine
                objectName: "progressLine"
                visible: false
                width: parent.width - 40
                horizontalAlignment: Text.AlignHCenter
                text: ""
                font.pixelSize: 48
            }
        }
        QelSeparator {}
        Item {
            width: parent.width
            height: 58
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 15
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                QelFlatButton {
                    id: updateButton
                    objectName: "updateButton"
                    label: qsTr("Aktualizovat") + qelTr.emptyString
                    recommended: true
                    border.color: updateWindow.focusedButton === 1 ? "grey" : "transparent"
                    onClicked: updateWindow.startUpdate()
                }
                QelFlatButton {
                    id: cancelButton
                    objectName: "cancelButton"
                    label: qsTr("Storno") + qelTr.emptyString
                    border.color: updateWindow.focusedButton === 2 ? "grey" : "transparent"
                    onClicked: updateWindow.cancel()
                }
            }
        }
    }
}
