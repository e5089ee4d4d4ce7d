import QtQuick 2.9
import QelColors 1.0
import cz.qel.notifications 1.0
import "../QelCommon"
import "../QelText"
import "QelCertDelPairs.js" as Pairs

// One pair in the removal wizard's list: its table, what it is, and the
// removal buttons.
Item {
    id: entry
    property var pair: null
    property bool recommended: false
    signal removeRequested(var pair, int removalType)

    height: Math.max(table.height, actions.height) + 10

    QelCertDelPairTable {
        id: table
        width: entry.width - 230
        pair: entry.pair
        notAvailable: qsTr("cert_not_available") + qelTr.emptyString
        labels: [qsTr("containerId") + qelTr.emptyString, qsTr("containerCreationTime") + qelTr.emptyString,
                 qsTr("cert_for") + qelTr.emptyString, qsTr("cert_sn") + qelTr.emptyString,
                 qsTr("cert_validity_period") + qelTr.emptyString, qsTr("certValidityCurrent") + qelTr.emptyString]
    }
    Column {
        id: actions
        anchors.left: table.right
        anchors.leftMargin: 10
        width: 210
        spacing: 6
        QelTextBold {
            objectName: "qualified"
            width: parent.width
            wrapMode: Text.Wrap
            visible: !!entry.pair && !!entry.pair.keyPair && entry.pair.keyPair.isQualifiedSignatureKey()
            color: "green"
            text: qsTr("qualified_signature_key") + qelTr.emptyString
        }
        QelTextRegular {
            objectName: "recommendedText"
            width: parent.width
            wrapMode: Text.Wrap
            visible: entry.recommended
            text: qsTr("certDel_recommended") + qelTr.emptyString
        }
        QelRaisedButtonWithWarningIcon {
            objectName: "deletePairButton"
            showWarning: !entry.recommended
            label: qsTr("certDel_deletePair") + qelTr.emptyString
            onClicked: entry.removeRequested(entry.pair, CertDelDialogType.CertAndKey)
        }
        QelRaisedButtonWithWarningIcon {
            objectName: "deleteCertButton"
            visible: !!entry.pair && Pairs.offersCertOnly(entry.pair)
            showWarning: !entry.recommended
            label: qsTr("certDel_deleteCert") + qelTr.emptyString
            onClicked: entry.removeRequested(entry.pair, CertDelDialogType.CertOnly)
        }
    }
}
