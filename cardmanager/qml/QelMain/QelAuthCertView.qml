import QtQuick 2.9
import "../QelCommon"
import "../QelCommon/QelPlatform.js" as Platform
import "QelSections.js" as Sections
import "QelViewActions.js" as Actions

// The selected certificate of a certification authority, with the import
// above.
QelObjectView {
    id: view
    readonly property var object: cmodel.pkiObject
    readonly property string kind: Sections.detailTitleKey("authCert", object)
    property var activeDialog: null
    // On a Starcos 3.7 card only the certificates marked deletable can go.
    readonly property bool deletable: hasObject && (!cmodel.cardInfo || cmodel.cardInfo.type !== "Qel Starcos 3.7" ||
                                                    object.isDeletable === true)

    hasObject: kind !== ""

    upperButtons: [
        QelFlatButton {
            objectName: "importAuthButton"
            disabled: !cmodel.cardPresent
            label: qsTr("auth_cert_import") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("auth_cert_import_button_statusBar_hover") + qelTr.emptyString
            onClicked: view.activeDialog = Actions.chooseFile(view, qsTr("import_authCert_dialog_title") + qelTr.emptyString,
                [Actions.filter(qsTr("certificate") + qelTr.emptyString, "*.cmf *.oxb"),
                 Actions.filter(qsTr("all_files") + qelTr.emptyString, "*")], false,
                function(url) { cmodel.importAuthCert(url) })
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
                view.activeDialog = Actions.chooseFile(view, qsTr("export_authCert_dialog_title") + qelTr.emptyString,
                    filters, true, function(url, selected) {
                        cmodel.pkiObject.exportCert(url, Actions.exportFormat(filters, selected))
                    })
            }
        },
        QelRaisedButton {
            objectName: "addToTrustedButton"
            visible: Platform.windowsFeatures
            label: qsTr("add_to_trusted") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("add_to_trusted_button_statusBar_hover") + qelTr.emptyString
            onClicked: view.activeDialog = Actions.confirm(view, qsTr("addToTrusted_dialog_title") + qelTr.emptyString,
                qsTr("addToTrusted_dialog_text") + qelTr.emptyString, "info",
                function() { cmodel.pkiObject.addToTrusted() })
        },
        QelRaisedButton {
            objectName: "deleteButton"
            disabled: !view.deletable
            label: qsTr("delete") + qelTr.emptyString
            mouseOverStatusBarText: qsTr("delete_cert_button_statusBar_hover") + qelTr.emptyString
            onClicked: view.activeDialog = Actions.confirm(view, qsTr("delete_authCert_dialog_title") + qelTr.emptyString,
                qsTr("delete_authCert_dialog_text") + qelTr.emptyString, "warning",
                function() { cmodel.pkiObject.deleteCert() })
        }
    ]
}
