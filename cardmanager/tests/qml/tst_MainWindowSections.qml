import QtQuick 2.9
import QtTest 1.2
import "QmlFind.js" as Find
import "qrc:/qml/QelMain/QelSections.js" as Sections
import "qrc:/qml/QelMain/QelViewActions.js" as Actions

// The main window's body over the card model double: which sections can
// be chosen, what is selected when a section is chosen, the right
// column's title, and the actions of the detail views.
Item {
    // The test case itself is invisible: the view is shown beside it.
    id: root
    width: 1150
    height: 520

TestCase {
    id: testCase
    name: "MainWindowSections"
    when: windowShown

    property var model: null
    property var manager: null
    property var view: null

    function init() {
        model = createTemporaryObject(Qt.createComponent(testSupport.doubleUrl("CardModelDouble.qml")), testCase)
        manager = createTemporaryObject(Qt.createComponent(testSupport.doubleUrl("CardManagerDouble.qml")), testCase)
        verify(model && manager)
        testSupport.setContextObject("cmodel", model)
        testSupport.setContextObject("cmanager", manager)
    }
    function cleanup() {
        if (view)
            view.destroy()
        view = null
        // The view goes before the doubles are taken away.
        wait(0)
        testSupport.setContextObject("cmodel", null)
        testSupport.setContextObject("cmanager", null)
    }
    function createView() {
        var component = Qt.createComponent("qrc:/qml/QelMain/QelTwoColumnView.qml")
        compare(component.status, Component.Ready, component.errorString())
        view = component.createObject(root, { width: 1150, height: 520 })
        verify(view)
        // The positioners place the rows when the view is drawn.
        waitForRendering(view)
        return view
    }
    function toggle() { return Find.item(view, "sectionToggle") }
    function choose(section) {
        var row = Find.item(view, "section_" + section)
        verify(row, section)
        mouseClick(row)
        compare(view.section, section)
        waitForRendering(view)
    }
    function detail() { return view.rightColumn.view }

    function test_sectionEnabling_data() {
        return [
            { tag: "no card", present: false, secure: false,
              enabled: { personalCert: false, partnerCert: false, authCert: false, pkcsFiles: false,
                         secureFiles: false, card: true } },
            { tag: "card without secure storage", present: true, secure: false,
              enabled: { personalCert: true, partnerCert: false, authCert: true, pkcsFiles: false,
                         secureFiles: false, card: true } },
            { tag: "card with secure storage", present: true, secure: true,
              enabled: { personalCert: true, partnerCert: true, authCert: true, pkcsFiles: true,
                         secureFiles: true, card: true } },
        ]
    }
    function test_sectionEnabling(data) {
        model.cardPresent = data.present
        model.cardInfo.hasSecureFileStorage = data.secure
        createView()
        for (var i = 0; i < Sections.names.length; ++i) {
            var name = Sections.names[i]
            var row = Find.item(view, "section_" + name)
            compare(row.enabledSection, data.enabled[name], name)
            compare(row.opacity, data.enabled[name] ? 1 : 0.5, name)
        }
        // A click on a disabled section changes nothing.
        if (!data.enabled.partnerCert) {
            var before = view.section
            mouseClick(Find.item(view, "section_partnerCert"))
            compare(view.section, before)
        }
    }

    function test_cardArrivesAndLeaves() {
        model.cardPresent = false
        createView()
        compare(view.section, "card")
        compare(view.statusText, "")
        compare(view.rightColumn.title, "Card information")
        model.cardPresent = true
        compare(view.section, "personalCert")
        // The empty container is passed over.
        compare(model.pkiObject, model.qualifiedCert)
        compare(view.statusText, "Personal certificates and keys stored on the card")
        compare(view.rightColumn.title, "Personal certificate")
        verify(view.rightActive)
        model.cardPresent = false
        compare(view.section, "card")
        compare(model.pkiObject, null)
        compare(view.statusText, "Information about the card in the selected reader")
    }

    function test_defaultSelection_data() {
        return [
            { tag: "CA certificates", section: "authCert", expected: "rootCa" },
            { tag: "partner certificates", section: "partnerCert", expected: "partnerCert" },
            { tag: "personal repository", section: "pkcsFiles", expected: "plainFile" },
            { tag: "protected repository", section: "secureFiles", expected: "protectedFile" },
            { tag: "card", section: "card", expected: "" },
        ]
    }
    function test_defaultSelection(data) {
        createView()
        choose("personalCert")
        compare(model.pkiObject, model.qualifiedCert)
        choose(data.section)
        compare(model.pkiObject, data.expected === "" ? null : model[data.expected])
    }

    function test_noContainerWithObjects() {
        model.containers = [model.emptyContainer]
        model.authCerts = []
        createView()
        choose("card")
        model.pkiObject = model.plainFile
        choose("personalCert")
        compare(model.pkiObject, null)
        compare(view.rightColumn.title, "2. object detail")
        verify(!view.rightActive)
        choose("pkcsFiles")
        choose("authCert")
        compare(model.pkiObject, null)
    }

    function test_rightColumnTitle_data() {
        return [
            { section: "personalCert", object: "qualifiedCert", key: "personal_cert_detail" },
            { section: "personalCert", object: "partnerCert", key: "" },
            { section: "personalCert", object: "signingKeys", key: "key_pair_detail" },
            { section: "personalCert", object: "request", key: "request_detail" },
            { section: "personalCert", object: "plainFile", key: "" },
            { section: "personalCert", object: "signingContainer", key: "container_detail" },
            { section: "partnerCert", object: "partnerCert", key: "partner_cert_detail" },
            { section: "partnerCert", object: "qualifiedCert", key: "" },
            { section: "authCert", object: "rootCa", key: "auth_cert_detail" },
            { section: "card", object: "", key: "card_info_detail" },
            { section: "pkcsFiles", object: "plainFile", key: "pkcs_file_detail" },
            { section: "pkcsFiles", object: "request", key: "" },
            { section: "pkcsFiles", object: "protectedFile", key: "" },
            { section: "secureFiles", object: "protectedFile", key: "secure_file_detail" },
            { section: "secureFiles", object: "plainFile", key: "" },
            { section: "authCert", object: "", key: "" },
        ]
    }
    function test_rightColumnTitle(data) {
        data.tag = data.section + "/" + data.object
        compare(Sections.detailTitleKey(data.section, data.object === "" ? null : model[data.object]), data.key)
    }

    function test_treeSelectsAndFolds() {
        createView()
        choose("personalCert")
        var tree = Find.item(view, "tree")
        // Click the title of the request container: selected, and the
        // container view shows it.
        var rows = []
        function collect(item) {
            if (item.hasOwnProperty("object") && item.hasOwnProperty("isContainer"))
                rows.push(item)
            for (var i = 0; i < item.children.length; ++i)
                collect(item.children[i])
        }
        collect(tree)
        compare(rows.length, 3 + 4)
        var requestRow = null
        for (var i = 0; i < rows.length; ++i)
            if (rows[i].object === model.requestContainer)
                requestRow = rows[i]
        verify(requestRow)
        mouseClick(Find.item(requestRow, "titleCell"))
        compare(model.pkiObject, model.requestContainer)
        compare(view.rightColumn.title, "Key container")
        // Its picture folds it.
        verify(requestRow.expanded)
        mouseClick(Find.item(requestRow, "iconCell"))
        verify(!requestRow.expanded)
        compare(model.pkiObject, model.requestContainer)
    }

    function test_starcosViewButtons() {
        createView()
        choose("card")
        var cardView = detail()
        verify(Find.item(cardView, "auditLogButton").visible)
        verify(Find.item(cardView, "changePinButton").visible)
        verify(!Find.item(cardView, "unblockPinButton").visible)
        verify(model.calls.indexOf("updateStatus") >= 0)
        // Another card type has no audit log.
        model.cardInfo.type = "Qel Starcos 3.5"
        verify(!Find.item(cardView, "auditLogButton").visible)
        model.cardInfo.type = "Qel Starcos 3.7"
        // Blocked PIN: unblock instead of change, disabled with the PUK blocked.
        model.cardInfo.PINBlocked = true
        verify(!Find.item(cardView, "changePinButton").visible)
        verify(Find.item(cardView, "unblockPinButton").visible)
        verify(!Find.item(cardView, "unblockPinButton").disabled)
        model.cardInfo.PUKBlocked = true
        verify(Find.item(cardView, "unblockPinButton").disabled)

        // On a 3.7 card only deletable CA certificates can be deleted.
        choose("authCert")
        compare(model.pkiObject, model.rootCa)
        verify(Find.item(detail(), "deleteButton").disabled)
        model.pkiObject = model.issuingCa
        verify(!Find.item(detail(), "deleteButton").disabled)
        model.cardInfo.type = "Qel Starcos 3.5"
        model.pkiObject = model.rootCa
        verify(!Find.item(detail(), "deleteButton").disabled)
        // What only Windows offers is not there.
        verify(!Find.item(detail(), "addToTrustedButton").visible)
    }

    function test_personalViewButtons() {
        createView()
        choose("personalCert")
        var personal = detail()
        verify(Find.item(personal, "deleteCertButton").visible)
        verify(Find.item(personal, "revocateButton").visible)
        verify(!Find.item(personal, "winLogonButton").visible)
        verify(!Find.item(personal, "importToWindowsButton").visible)
        // The key pair of a container with a certificate cannot be deleted alone.
        model.pkiObject = model.signingKeys
        compare(view.rightColumn.title, "Key pair")
        verify(!Find.item(personal, "deleteKeyPairButton").visible)
        model.pkiObject = model.requestKeys
        verify(Find.item(personal, "deleteKeyPairButton").visible)
        verify(!Find.item(personal, "deleteCertButton").visible)
    }

    function test_emptyViewsKeepTheirUpperButtons_data() {
        return [
            { tag: "personal", section: "personalCert", upper: "importCertButton" },
            { tag: "partner", section: "partnerCert", upper: "importPartnerButton" },
            { tag: "authorities", section: "authCert", upper: "importAuthButton" },
            { tag: "personal repository", section: "pkcsFiles", upper: "importFileButton" },
            { tag: "protected repository", section: "secureFiles", upper: "importProtectedButton" },
        ]
    }
    function test_emptyViewsKeepTheirUpperButtons(data) {
        createView()
        choose(data.section)
        model.pkiObject = null
        var shown = detail()
        verify(Find.item(shown, "emptyView").visible)
        verify(!Find.item(shown, "objectFields").visible)
        verify(Find.item(shown, data.upper).visible)
    }

    function test_destructiveActionsAskFirst_data() {
        return [
            { tag: "partner certificate", section: "partnerCert", button: "deleteButton",
              title: "Delete certificate", call: "deleteCert:SC Petr Svoboda" },
            { tag: "personal certificate", section: "personalCert", button: "deleteCertButton",
              title: "Delete certificate", call: "deleteCert:QC Jana Nováková" },
            { tag: "revocation", section: "personalCert", button: "revocateButton",
              title: "Revoke certificate", call: "revocateCert" },
            { tag: "data file", section: "pkcsFiles", button: "deleteButton",
              title: "Delete file", call: "deleteFile:contract.pdf" },
        ]
    }
    function test_destructiveActionsAskFirst(data) {
        createView()
        choose(data.section)
        var shown = detail()
        var button = Find.item(shown, data.button)
        button.clicked()
        var dialog = shown.activeDialog
        verify(dialog)
        compare(dialog.windowTitle, data.title)
        compare(dialog.imageType, "warning")
        compare(model.calls.indexOf(data.call), -1)
        dialog.closeDialog(false)
        compare(model.calls.indexOf(data.call), -1)
        button.clicked()
        dialog = shown.activeDialog
        // The action runs once the window has closed.
        var calledBeforeClosing = null
        dialog.valueSelected.connect(function() { calledBeforeClosing = model.calls.indexOf(data.call) >= 0 })
        dialog.closeDialog(true)
        compare(calledBeforeClosing, false)
        verify(model.calls.indexOf(data.call) >= 0)
    }

    function test_exportFormatFollowsTheFilter() {
        var filters = [Actions.filter("Certificate in PEM", "*.pem"), Actions.filter("Certificate in DER", "*.der")]
        compare(filters[1], "Certificate in DER (*.der)")
        compare(Actions.exportFormat(filters, filters[0]), ".pem")
        compare(Actions.exportFormat(filters, filters[1]), ".der")
    }
}
}
