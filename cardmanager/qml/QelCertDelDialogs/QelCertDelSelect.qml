import QtQuick 2.9
import QtQuick.Controls 1.4
import QelColors 1.0
import cz.qel.notifications 1.0
import "../QelCommon"
import "../QelText"
import "../QelMain"
import "QelCertDelPairs.js" as Pairs
import "../QelCommon/QelWindows.js" as Windows

// The removal wizard's choice: the card's qualified key slots for RSA 2048
// or RSA 4096 keys, the pairs recommended for removal first.
QelSubWindow {
    id: selectWindow
    property var pairs2k: null
    property var pairs4k: null
    property bool closeOnAccept: false
    property bool calledFromMain: false
    property bool show4k: false
    // Pairs removed while the window is open.
    property var removed: []
    // Raised whenever a usefulness score changes, to group again.
    property int scoreRevision: 0
    property var confirmation: null
    readonly property var shownList: show4k ? (pairs4k ? pairs4k.pairs : []) : (pairs2k ? pairs2k.pairs : [])
    readonly property var recommendedPairs: { scoreRevision; return Pairs.group(shownList, true, removed) }
    readonly property var otherPairs: { scoreRevision; return Pairs.group(shownList, false, removed) }
    signal finished(int result)

    // The window's handlers on the pairs' signals, taken off when the window
    // goes (the pairs may outlive it).
    property var pairConnections: []
    function connectPairs(wrapper) {
        if (!wrapper)
            return
        wrapper.addOwner()
        var list = wrapper.pairs
        var connections = pairConnections.slice()
        for (var i = 0; i < list.length; ++i) {
            var pair = list[i]
            var connection = { pair: pair, scoreChanged: function() { selectWindow.scoreRevision++ },
                               removed: pairRemoved.bind(null, pair) }
            pair.usefulnessScoreChanged.connect(connection.scoreChanged)
            pair.removalFinished.connect(connection.removed)
            connections.push(connection)
        }
        pairConnections = connections
    }
    function disconnectPairs() {
        for (var i = 0; i < pairConnections.length; ++i) {
            var connection = pairConnections[i]
            // A pair deleted already has no signals left.
            if (!connection.pair || !connection.pair.usefulnessScoreChanged)
                continue
            connection.pair.usefulnessScoreChanged.disconnect(connection.scoreChanged)
            connection.pair.removalFinished.disconnect(connection.removed)
        }
        pairConnections = []
    }
    function pairRemoved(pair, result) {
        if (result === OperationResult.Success) {
            var next = removed.slice()
            next.push(pair)
            removed = next
        }
        finished(result)
    }
    function confirm(pair, removalType) {
        confirmation = Windows.open("qrc:/qml/QelCertDelDialogs/QelCertDelConfirm.qml", selectWindow,
                                    { pair: pair, removalType: removalType, recommended: Pairs.isRecommended(pair) })
        if (closeOnAccept)
            confirmation.accepted.connect(function() {
                selectWindow.close()
                selectWindow.releaseLists()
            })
    }
    // The lists go back once, however the window ends (a close() of the
    // program's own sends no close event).
    property bool listsReleased: false
    function releaseLists() {
        if (listsReleased)
            return
        listsReleased = true
        if (pairs2k)
            pairs2k.markToDel()
        if (pairs4k)
            pairs4k.markToDel()
    }
    function cancel() {
        close()
        releaseLists()
        finished(OperationResult.Cancelled)
    }

    windowTitle: qsTr("certDelSelect_title") + qelTr.emptyString
    backgroundColor: "white"
    width: 800
    visible: true
    Component.onCompleted: {
        connectPairs(pairs2k)
        connectPairs(pairs4k)
    }
    Component.onDestruction: {
        disconnectPairs()
        releaseLists()
    }
    onClosing: releaseLists()

    Column {
        width: selectWindow.width - 2
        focus: true
        Keys.onEscapePressed: selectWindow.cancel()
        Component.onCompleted: forceActiveFocus()
        QelListView {
            objectName: "header"
            width: parent.width
            labelWidth: 250
            rows: [
                { label: qsTr("reader") + qelTr.emptyString, value: cmodel.readerName },
                { label: qsTr("card_number") + qelTr.emptyString, value: cmodel.cardInfo ? cmodel.cardInfo.number : "" },
                { label: qsTr("freeEsignRsa2kSlots") + qelTr.emptyString, value: cmodel.freeESignRsa2kSlots },
                { label: qsTr("freeEsignRsa4kSlots") + qelTr.emptyString, value: cmodel.freeESignRsa4kSlots }
            ]
        }
        Item {
            width: parent.width
            height: 50
            QelRaisedButton {
                objectName: "keyTypeButton"
                x: 15
                anchors.verticalCenter: parent.verticalCenter
                label: (selectWindow.show4k ? qsTr("switch_to_RSA_2k") : qsTr("switch_to_RSA_4k")) + qelTr.emptyString
                onClicked: selectWindow.show4k = !selectWindow.show4k
            }
        }
        ScrollView {
            width: parent.width
            height: Qt.platform.os === "osx" ? 330 : 550
            horizontalScrollBarPolicy: Qt.ScrollBarAlwaysOff
            Column {
                objectName: "pairGroups"
                width: selectWindow.width - 22
                padding: 10
                spacing: 8
                QelTextBold {
                    text: qsTr("certDel_containers_recommended_to_delete") + qelTr.emptyString
                    font.pixelSize: 16
                }
                Repeater {
                    model: selectWindow.recommendedPairs
                    QelCertDelList {
                        objectName: "recommendedEntry"
                        width: selectWindow.width - 42
                        pair: modelData
                        recommended: true
                        onRemoveRequested: selectWindow.confirm(pair, removalType)
                    }
                }
                QelTextBold {
                    text: qsTr("certDel_containers_not_recommended_to_delete") + qelTr.emptyString
                    font.pixelSize: 16
                }
                QelTextRegular {
                    width: selectWindow.width - 42
                    wrapMode: Text.Wrap
                    textFormat: Text.StyledText
                    color: QelColors.pinkButton
                    text: qsTr("certDel_containers_not_recommended_to_delete_warning") + qelTr.emptyString
                }
                Repeater {
                    model: selectWindow.otherPairs
                    QelCertDelList {
                        objectName: "otherEntry"
                        width: selectWindow.width - 42
                        pair: modelData
                        recommended: false
                        onRemoveRequested: selectWindow.confirm(pair, removalType)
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
                label: qsTr("STORNO") + qelTr.emptyString
                onClicked: selectWindow.cancel()
            }
        }
    }
}
