import QtQuick 2.9
import "../QelCommon"
import "../QelCommon/QelPlatform.js" as Platform
import "QelSections.js" as Sections
import "QelViewActions.js" as Actions

// The selected partner certificate, with the import above.
QelObjectView {
    id: view
    readonly property var object: cmodel.pkiObject
    readonly property string kind: Sections.detailTitleKey("partnerCert", object)
    property var activeDialog: null

    hasObject: kind !== ""

    upperButtons: [
        QelFlatButton {
            objectName: "importPartnerButton"
            disabled: !cmodel.cardPresent
            label: qsTr("partner_cert_import") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("partner_cert_import_button_statusBar_hover") + qelTr.emptyString
            onClicked: view.activeDialog = Actions.chooseFile(view, qsTr("import_partnerCert_dialog_title") + qelTr.emptyString,
                [Actions.filter(qsTr("certificate") + qelTr.emptyString, "*.pem *.der *.cer"),
                 Actions.filter(qsTr("all_files") + qelTr.emptyString, "*")], false,
                function(url) { cmodel.importPartnerCert(url) })
        }
    ]

    rows: {
        var o = view.object
        if (!o || !view.hasObject)
            return []
        return [
            { label: qsTr("certificate_type") + qelTr.emptyString, value: o.certType },
            { label: qsTr("issued_for") + qelTr.emptyString, value: o.subject },
            { label: qsTr("issuer") + qelTr.emptyString, value: o.issuer },
            { label: qsTr("validity") + qelTr.emptyString, value: o.validFromTo },
            { label: qsTr("serial_number") + qelTr.emptyString, value: o.serialNo },
            { label: qsTr("qel_id") + qelTr.emptyString, value: o.qelId },
            { label: qsTr("brel_id") + qelTr.emptyString, value: o.brelId },
            { label: qsTr("key_type") + qelTr.emptyString, value: o.keyType }
        ]
    }

    lowerButtons: [
        QelRaisedButton {
            objectName: "detailButton"
            disabled: !cmanager.viewCertDetailSupported
            label: qsTr("detail") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("detail_button_statusBar_hover") + qelTr.emptyString
            onClicked: cmodel.pkiObject.detailCert()
        },
        QelRaisedButton {
            objectName: "exportButton"
            label: qsTr("export") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("export_button_statusBar_hover") + qelTr.emptyString
            onClicked: {
                var filters = [Actions.filter(qsTr("Certificate in PEM") + qelTr.emptyString, "*.pem"),
                               Actions.filter(qsTr("Certificate in DER") + qelTr.emptyString, "*.der")]
                view.activeDialog = Actions.chooseFile(view, qsTr("export_partnerCert_dialog_title") + qelTr.emptyString,
                    filters, true, function(url, selected) {
                        cmodel.pkiObject.exportCert(url, Actions.exportFormat(filters, selected))
                    })
            }
        },
        QelRaisedButton {
            objectName: "deleteButton"
            label: qsTr("delete") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("delete_cert_button_statusBar_hover") + qelTr.emptyString
            onClicked: view.activeDialog = Actions.confirm(view, qsTr("delete_partnerCert_dialog_title") + qelTr.emptyString,
                qsTr("delete_partnerCert_dialog_text") + qelTr.emptyString, "warning",
                function() { cmodel.pkiObject.deleteCert() })
        },
        QelRaisedButton {
            objectName: "importToWindowsButton"
            visible: Platform.windowsFeatures
            label: qsTr("import_cert_to_windows") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("import_cert_to_windows_button_statusBar_hover") + qelTr.emptyString
            onClicked: cmodel.pkiObject.importCertToWindows()
        }
    ]
}
