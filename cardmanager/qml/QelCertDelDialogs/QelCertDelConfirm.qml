import QtQuick 2.9
import cz.qel.notifications 1.0
import "../QelCommon"
import "../QelText"
import "QelCertDelPairs.js" as Pairs

// The question before a pair, or only its certificate, is removed.
QelSubWindow {
    id: confirmWindow
    property var pair: null
    property int removalType: CertDelDialogType.CertAndKey
    property bool recommended: true
    readonly property string questionKey: Pairs.questionKey(removalType === CertDelDialogType.CertOnly, recommended,
                                                            !!pair && !!pair.certificate)
    signal accepted()

    function questionText(key) {
        switch (key) {
        case "certDel_question_certOnly": return qsTr("certDel_question_certOnly") + qelTr.emptyString
        case "certDel_warning_certOnly": return qsTr("certDel_warning_certOnly") + qelTr.emptyString
        case "certDel_question_certAndKey": return qsTr("certDel_question_certAndKey") + qelTr.emptyString
        case "certDel_question_key": return qsTr("certDel_question_key") + qelTr.emptyString
        case "certDel_warning_certAndKey": return qsTr("certDel_warning_certAndKey") + qelTr.emptyString
        }
        return qsTr("certDel_warning_key") + qelTr.emptyString
    }
    function answer(yes) {
        close()
        if (!yes)
            return
        if (removalType === CertDelDialogType.CertOnly)
            pair.deleteCert()
        else
            pair.deleteKeyCertPair()
        accepted()
    }

    windowTitle: qsTr("certDelConfirm_title") + qelTr.emptyString
    backgroundColor: "white"
    width: 720
    visible: true

    Column {
        width: confirmWindow.width - 2
        focus: true
        Keys.onPressed: {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                confirmWindow.answer(true)
            } else if (event.key === Qt.Key_Escape) {
                event.accepted = true
                confirmWindow.answer(false)
            }
        }
        Component.onCompleted: forceActiveFocus()
        QelTextRegular {
            objectName: "question"
            x: 20
            topPadding: 20
            bottomPadding: 15
            width: parent.width - 40
            wrapMode: Text.Wrap
            textFormat: Text.StyledText
            font.pixelSize: 15
            text: confirmWindow.questionText(confirmWindow.questionKey)
        }
        QelCertDelPairTable {
            x: (parent.width - width) / 2
            width: 610
            pair: confirmWindow.pair
            notAvailable: qsTr("cert_not_available") + qelTr.emptyString
            labels: [qsTr("containerId") + qelTr.emptyString, qsTr("containerCreationTime") + qelTr.emptyString,
                     qsTr("cert_for") + qelTr.emptyString, qsTr("cert_sn") + qelTr.emptyString,
                     qsTr("cert_validity_period") + qelTr.emptyString, qsTr("certValidityCurrent") + qelTr.emptyString]
        }
        Item { width: 1; height: 15 }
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
                    objectName: "yesButton"
                    label: qsTr("YES") + qelTr.emptyString
                    onClicked: confirmWindow.answer(true)
                }
                QelFlatButton {
                    objectName: "noButton"
                    label: qsTr("NO") + qelTr.emptyString
                    recommended: true
                    onClicked: confirmWindow.answer(false)
                }
            }
        }
    }
}
