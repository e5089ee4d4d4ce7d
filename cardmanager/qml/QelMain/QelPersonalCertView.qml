import QtQuick 2.9
import "../QelCommon"
import "../QelCommon/QelPlatform.js" as Platform
import "QelSections.js" as Sections
import "QelViewActions.js" as Actions
import "../QelCommon/QelWindows.js" as Windows

// The selected personal certificate, key pair, certificate request or key
// container, with the imports and the removal wizard above.
QelObjectView {
    id: view
    readonly property var object: cmodel.pkiObject
    readonly property string kind: Sections.detailTitleKey("personalCert", object)
    readonly property bool cardPresent: cmodel.cardPresent
    // The window the last action opened (a question or a file dialog).
    property var activeDialog: null
    readonly property string requestPageUrl: "https://www.qel.cz/certificate-request"

    function certificateFilters() {
        return [Actions.filter(qsTr("Certificate in PEM") + qelTr.emptyString, "*.pem"),
                Actions.filter(qsTr("Certificate in DER") + qelTr.emptyString, "*.der")]
    }
    function exportCertificate() {
        var filters = certificateFilters()
        activeDialog = Actions.chooseFile(view, qsTr("export_personalCert_dialog_title") + qelTr.emptyString, filters, true,
                                          function(url, selected) {
                                              cmodel.pkiObject.exportCert(url, Actions.exportFormat(filters, selected))
                                          })
    }
    function openWizard() {
        var pairs2k = cmodel.getKeyCertPairs(2048)
        var pairs4k = cmodel.getKeyCertPairs(4096)
        activeDialog = Windows.open("qrc:/qml/QelCertDelDialogs/QelCertDelSelect.qml", view,
                                    { pairs2k: pairs2k, pairs4k: pairs4k, closeOnAccept: false, calledFromMain: false })
    }

    hasObject: kind !== ""

    upperButtons: [
        QelFlatButton {
            objectName: "createRequestButton"
            givenWidth: 145
            label: qsTr("create_certificate_application_button_label") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("create_certificate_request_button_statusBar_hover") + qelTr.emptyString
            onClicked: Qt.openUrlExternally(view.requestPageUrl)
        },
        QelFlatButton {
            objectName: "importCertButton"
            givenWidth: 100
            disabled: !view.cardPresent
            label: qsTr("import_cert") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("personal_cert_import_button_statusBar_hover") + qelTr.emptyString
            onClicked: view.activeDialog = Actions.chooseFile(view, qsTr("import_personalCert_dialog_title") + qelTr.emptyString,
                [Actions.filter(qsTr("certificate") + qelTr.emptyString, "*.pem *.der *.cer *.pfx *.p12"),
                 Actions.filter(qsTr("all_files") + qelTr.emptyString, "*")], false,
                function(url) { cmodel.importPersonalCert(url) })
        },
        QelFlatButton {
            objectName: "importKeyPairButton"
            givenWidth: 100
            disabled: !view.cardPresent
            label: qsTr("import_key+pair") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("import_keypair_button_statusBar_hover") + qelTr.emptyString
            onClicked: view.activeDialog = Actions.chooseFile(view, qsTr("import_keyPair_dialog_title") + qelTr.emptyString,
                [Actions.filter(qsTr("keyPair") + qelTr.emptyString, "*.pfx *.p12"),
                 Actions.filter(qsTr("keyPair") + qelTr.emptyString, "*.pem *.p8"),
                 Actions.filter(qsTr("all_files") + qelTr.emptyString, "*")], false,
                function(url) { cmodel.importKeyPair(url) })
        },
        QelFlatButton {
            objectName: "wizardButton"
            givenWidth: 160
            label: qsTr("eSign wizard") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("eSign_wizard_button_statusBar_hover") + qelTr.emptyString
            onClicked: view.openWizard()
        }
    ]

    rows: {
        var o = view.object
        if (!o)
            return []
        switch (view.kind) {
        case "personal_cert_detail":
            return [
                { label: qsTr("certificate_type") + qelTr.emptyString, value: o.certType },
                { label: qsTr("issued_for") + qelTr.emptyString, value: o.subject },
                { label: qsTr("issuer") + qelTr.emptyString, value: o.issuer },
                { label: qsTr("validity") + qelTr.emptyString, value: o.validFromTo },
                { label: qsTr("serial_number") + qelTr.emptyString, value: o.serialNo },
                { label: qsTr("qel_id") + qelTr.emptyString, value: o.qelId },
                { label: qsTr("brel_id") + qelTr.emptyString, value: o.brelId },
                { label: qsTr("key_type") + qelTr.emptyString, value: o.keyType },
                { label: qsTr("win_logon_default") + qelTr.emptyString,
                  value: (o.isWinLogonDefault ? qsTr("true") : qsTr("false")) + qelTr.emptyString }
            ]
        case "key_pair_detail":
            return [
                { label: qsTr("corresponding_cert_name") + qelTr.emptyString, value: o.correspondingCertName },
                { label: qsTr("containerId") + qelTr.emptyString, value: o.containerName },
                { label: qsTr("containerCreationTime") + qelTr.emptyString, value: o.containerCreationTime },
                { label: qsTr("key_origin") + qelTr.emptyString, value: o.origin },
                { label: qsTr("key_purpose") + qelTr.emptyString, value: o.purpose },
                { label: qsTr("key_type") + qelTr.emptyString, value: o.keyType }
            ]
        case "request_detail":
            return [{ label: qsTr("creation_date") + qelTr.emptyString, value: o.creationDate }]
        case "container_detail":
            return [
                { label: qsTr("containerId") + qelTr.emptyString, value: o.containerName },
                { label: qsTr("containerCreationTime") + qelTr.emptyString, value: o.containerCreationTime }
            ]
        }
        return []
    }

    lowerButtons: [
        // The certificate.
        QelRaisedButton {
            objectName: "detailButton"
            visible: view.kind === "personal_cert_detail"
            disabled: !cmanager.viewCertDetailSupported
            label: qsTr("detail") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("detail_button_statusBar_hover") + qelTr.emptyString
            onClicked: cmodel.pkiObject.detailCert()
        },
        QelRaisedButton {
            objectName: "exportButton"
            visible: view.kind === "personal_cert_detail"
            label: qsTr("export") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("export_button_statusBar_hover") + qelTr.emptyString
            onClicked: view.exportCertificate()
        },
        QelRaisedButton {
            objectName: "revocateButton"
            visible: view.kind === "personal_cert_detail"
            label: qsTr("revocate") + qelTr.emptyString
            onClicked: view.activeDialog = Actions.confirm(view, qsTr("revocate_personalCert_dialog_title") + qelTr.emptyString,
                qsTr("revocate_personalCert_dialog_text") + qelTr.emptyString, "warning",
                function() { cmodel.pkiObject.revocateCert() })
        },
        QelRaisedButton {
            objectName: "deleteCertButton"
            visible: view.kind === "personal_cert_detail"
            label: qsTr("delete") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("delete_cert_button_statusBar_hover") + qelTr.emptyString
            onClicked: view.activeDialog = Actions.confirm(view, qsTr("delete_personalCert_dialog_title") + qelTr.emptyString,
                qsTr("delete_personalCert_dialog_text") + qelTr.emptyString, "warning",
                function() { cmodel.pkiObject.deleteCert() })
        },
        QelRaisedButton {
            objectName: "winLogonButton"
            visible: view.kind === "personal_cert_detail" && Platform.windowsFeatures
            disabled: !view.object || view.kind !== "personal_cert_detail" || view.object.getCertTypeAcronym() !== "SC"
            label: qsTr("set_winlogon_cert") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("set_winlogon_cert_button_statusBar_hover") + qelTr.emptyString
            onClicked: cmodel.pkiObject.setForWinLogon()
        },
        QelRaisedButton {
            objectName: "importToWindowsButton"
            visible: view.kind === "personal_cert_detail" && Platform.windowsFeatures
            label: qsTr("import_cert_to_windows") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("import_cert_to_windows_button_statusBar_hover") + qelTr.emptyString
            onClicked: cmodel.pkiObject.importCertToWindows()
        },
        // The key pair.
        QelRaisedButton {
            objectName: "deleteKeyPairButton"
            visible: view.kind === "key_pair_detail" &&
                     !(cmodel.selectedItemContainer && cmodel.selectedItemContainer.containsCert)
            label: qsTr("delete") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("delete_keyPair_button_statusBar_hover") + qelTr.emptyString
            onClicked: view.activeDialog = Actions.confirm(view, qsTr("delete_keyPair_dialog_title") + qelTr.emptyString,
                qsTr("delete_keyPair_dialog_text") + qelTr.emptyString, "warning",
                function() { cmodel.pkiObject.deleteKeyPair() })
        },
        // The certificate request.
        QelRaisedButton {
            objectName: "exportRequestButton"
            visible: view.kind === "request_detail"
            label: qsTr("export") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("export_request_button_statusBar_hover") + qelTr.emptyString
            onClicked: view.activeDialog = Actions.chooseFile(view, qsTr("export_request_dialog_title") + qelTr.emptyString,
                [Actions.filter(qsTr("Certificate Request") + qelTr.emptyString, "*.pem")], true,
                function(url) { cmodel.pkiObject.exportFile(url) })
        },
        QelRaisedButton {
            objectName: "deleteRequestButton"
            visible: view.kind === "request_detail"
            label: qsTr("delete") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("delete_request_button_statusBar_hover") + qelTr.emptyString
            onClicked: view.activeDialog = Actions.confirm(view, qsTr("delete_request_dialog_title") + qelTr.emptyString,
                qsTr("delete_request_dialog_text") + qelTr.emptyString, "warning",
                function() { cmodel.pkiObject.deleteFile() })
        },
        // The key container.
        QelRaisedButton {
            objectName: "deleteContainerButton"
            visible: view.kind === "container_detail"
            label: qsTr("delete_container") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("delete_container_button_statusBar_hover") + qelTr.emptyString
            onClicked: view.activeDialog = Actions.confirm(view, qsTr("delete_container_dialog_title") + qelTr.emptyString,
                qsTr("delete_container_dialog_text") + qelTr.emptyString, "warning",
                function() { cmodel.pkiObject.deleteContainer() })
        }
    ]
}
