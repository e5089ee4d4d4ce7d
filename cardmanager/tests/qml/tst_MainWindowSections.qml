import QtQuick 2.9
import QtTest 1.2
import "QmlFind.js" as Find
import "qrc:/qml/QelMain/QelSections.js" as Sections
import "qrc:/qml/QelMain/QelViewActions.js" as Actions

// The main window's body over the program's model on our module with the
// simulated cards of the pcscd test (reader 1: a Starcos 3.7 card in use
// whose eSign slots all hold keys without certificates, 2: a 3.5 card in use, 3: a 3.7 card with its PIN blocked, 4: a 3.0 card
// in use whose lists a case empties): which sections
// can be chosen, what is selected when a section is chosen, the right
// column's title, and the actions of the detail views. Cases that need no
// card run in the plain QML test too.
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
    property var view: null

    function cleanup() {
        if (view)
            view.destroy()
        view = null
        wait(0)
        // A case that took the card away puts it back.
        if (model && !model.cardPresent)
            model.cardPresent = true
        compare(testSupport.takeWarnings(), [])
    }
    // The selected object, null for none (the model then gives an empty
    // object).
    function selected() {
        var object = model.pkiObject
        return object && object.objectType !== "" ? object : null
    }
    // The program's model with the card of the reader loaded; skips the
    // case outside the pcscd test.
    function useCard(reader) {
        if (!testSupport.hasSimulatedCards())
            skip("runs in the pcscd test over the simulated cards")
        testSupport.takeWarnings()
        model = testSupport.useSimulatedCard(reader)
        verify(model, "the card of reader " + reader + " loaded")
        return model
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
    function choose(section) {
        var row = Find.item(view, "section_" + section)
        verify(row, section)
        mouseClick(row)
        compare(view.section, section)
        waitForRendering(view)
    }
    function detail() { return view.rightColumn.view }
    // The card's objects of one kind.
    function containerWith(objectType) {
        for (var i = 0; i < model.containers.length; ++i) {
            var objects = model.containers[i].pkiObjects
            for (var j = 0; j < objects.length; ++j)
                if (objects[j].objectType === objectType)
                    return { container: model.containers[i], object: objects[j] }
        }
        return null
    }
    function firstObject() {
        for (var i = 0; i < model.containers.length; ++i)
            if (model.containers[i].pkiObjects.length > 0)
                return model.containers[i].pkiObjects[0]
        return null
    }

    function test_sectionEnabling_data() {
        return [
            { tag: "no card", present: false,
              enabled: { personalCert: false, partnerCert: false, authCert: false, pkcsFiles: false,
                         secureFiles: false, card: true } },
            { tag: "card with secure storage", present: true,
              enabled: { personalCert: true, partnerCert: true, authCert: true, pkcsFiles: true,
                         secureFiles: true, card: true } },
        ]
    }
    function test_sectionEnabling(data) {
        useCard(1)
        verify(model.cardInfo.hasSecureFileStorage)
        if (!data.present)
            model.cardPresent = false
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
        useCard(1)
        model.cardPresent = false
        createView()
        compare(view.section, "card")
        compare(view.statusText, "")
        compare(view.rightColumn.title, "Card information")
        model.cardPresent = true
        compare(view.section, "personalCert")
        // The first object of the first container that has any.
        verify(firstObject())
        compare(selected(), firstObject())
        compare(view.statusText, "Personal certificates and keys stored on the card")
        compare(view.rightColumn.title, "Personal certificate")
        verify(view.rightActive)
        model.cardPresent = false
        compare(view.section, "card")
        compare(selected(), null)
        compare(view.statusText, "Information about the card in the selected reader")
        model.cardPresent = true
    }

    function test_defaultSelection_data() {
        return [
            { tag: "CA certificates", section: "authCert", list: "authCerts" },
            { tag: "partner certificates", section: "partnerCert", list: "partnerCerts" },
            { tag: "personal repository", section: "pkcsFiles", list: "pkcsDataFiles" },
            { tag: "protected repository", section: "secureFiles", list: "secureDataFiles" },
            { tag: "card", section: "card", list: "" },
        ]
    }
    function test_defaultSelection(data) {
        useCard(1)
        createView()
        choose("personalCert")
        compare(selected(), firstObject())
        choose(data.section)
        var list = data.list === "" ? [] : model[data.list]
        compare(selected(), list.length > 0 ? list[0] : null)
        // The card's authorities and personal repository are not empty.
        if (data.section === "authCert" || data.section === "pkcsFiles")
            verify(model.pkiObject)
    }

    function test_noContainerWithObjects() {
        useCard(4)
        var file = model.pkcsDataFiles[0]
        verify(file)
        // The card's lists as the model holds them after a load of a card
        // without personal objects and authorities.
        model.containers = []
        model.authCerts = []
        createView()
        choose("card")
        model.pkiObject = file
        choose("personalCert")
        compare(selected(), null)
        compare(view.rightColumn.title, "2. object detail")
        verify(!view.rightActive)
        choose("pkcsFiles")
        choose("authCert")
        compare(selected(), null)
    }

    function test_rightColumnTitle_data() {
        // What the title depends on: the object's type and kind.
        var qualified = { objectType: "personalCert", isPartner: false }
        var partner = { objectType: "personalCert", isPartner: true }
        var keys = { objectType: "keyPair" }
        var request = { objectType: "dataFile", isCertRequest: true, isProtected: false }
        var plain = { objectType: "dataFile", isCertRequest: false, isProtected: false }
        var protectedFile = { objectType: "dataFile", isCertRequest: false, isProtected: true }
        var container = { objectType: "container" }
        var ca = { objectType: "authCert" }
        return [
            { tag: "personalCert/qualifiedCert", section: "personalCert", object: qualified, key: "personal_cert_detail" },
            { tag: "personalCert/partnerCert", section: "personalCert", object: partner, key: "" },
            { tag: "personalCert/signingKeys", section: "personalCert", object: keys, key: "key_pair_detail" },
            { tag: "personalCert/request", section: "personalCert", object: request, key: "request_detail" },
            { tag: "personalCert/plainFile", section: "personalCert", object: plain, key: "" },
            { tag: "personalCert/signingContainer", section: "personalCert", object: container, key: "container_detail" },
            { tag: "partnerCert/partnerCert", section: "partnerCert", object: partner, key: "partner_cert_detail" },
            { tag: "partnerCert/qualifiedCert", section: "partnerCert", object: qualified, key: "" },
            { tag: "authCert/rootCa", section: "authCert", object: ca, key: "auth_cert_detail" },
            { tag: "card/", section: "card", object: null, key: "card_info_detail" },
            { tag: "pkcsFiles/plainFile", section: "pkcsFiles", object: plain, key: "pkcs_file_detail" },
            { tag: "pkcsFiles/request", section: "pkcsFiles", object: request, key: "" },
            { tag: "pkcsFiles/protectedFile", section: "pkcsFiles", object: protectedFile, key: "" },
            { tag: "secureFiles/protectedFile", section: "secureFiles", object: protectedFile, key: "secure_file_detail" },
            { tag: "secureFiles/plainFile", section: "secureFiles", object: plain, key: "" },
            { tag: "authCert/", section: "authCert", object: null, key: "" },
        ]
    }
    function test_rightColumnTitle(data) {
        compare(Sections.detailTitleKey(data.section, data.object), data.key)
    }

    // The card's own objects give the keys the plain ones above give.
    function test_rightColumnTitleOfTheCardsObjects() {
        useCard(1)
        var pair = containerWith("personalCert")
        verify(pair)
        compare(Sections.detailTitleKey("personalCert", pair.object), "personal_cert_detail")
        compare(Sections.detailTitleKey("partnerCert", pair.object), "")
        compare(Sections.detailTitleKey("personalCert", pair.container), "container_detail")
        compare(Sections.detailTitleKey("personalCert", containerWith("keyPair").object), "key_pair_detail")
        compare(Sections.detailTitleKey("authCert", model.authCerts[0]), "auth_cert_detail")
        compare(Sections.detailTitleKey("pkcsFiles", model.pkcsDataFiles[0]), "pkcs_file_detail")
        compare(Sections.detailTitleKey("secureFiles", model.pkcsDataFiles[0]), "")
        compare(Sections.detailTitleKey("personalCert", model.pkcsDataFiles[0]), "")
    }

    function test_treeSelectsAndFolds() {
        useCard(1)
        createView()
        choose("personalCert")
        var tree = Find.item(view, "tree")
        // Click the title of a container: selected, and the container view
        // shows it.
        var rows = []
        function collect(item) {
            if (item.hasOwnProperty("object") && item.hasOwnProperty("isContainer"))
                rows.push(item)
            for (var i = 0; i < item.children.length; ++i)
                collect(item.children[i])
        }
        collect(tree)
        var expected = model.containers.length
        for (var c = 0; c < model.containers.length; ++c)
            expected += model.containers[c].pkiObjects.length
        compare(rows.length, expected)
        var container = model.containers[0]
        var containerRow = null
        for (var i = 0; i < rows.length; ++i)
            if (rows[i].object === container)
                containerRow = rows[i]
        verify(containerRow)
        mouseClick(Find.item(containerRow, "titleCell"))
        compare(selected(), container)
        compare(view.rightColumn.title, "Key container")
        // Its picture folds it.
        verify(containerRow.expanded)
        mouseClick(Find.item(containerRow, "iconCell"))
        verify(!containerRow.expanded)
        compare(selected(), container)
    }

    function test_starcosViewButtons_data() {
        return [
            { tag: "Starcos 3.7 in use", reader: 1, audit: true, change: true, unblock: false },
            { tag: "Starcos 3.5 in use", reader: 2, audit: false, change: true, unblock: false },
            { tag: "Starcos 3.7, PIN blocked", reader: 3, audit: true, change: false, unblock: true },
        ]
    }
    function test_starcosViewButtons(data) {
        useCard(data.reader)
        createView()
        choose("card")
        var cardView = detail()
        compare(Find.item(cardView, "auditLogButton").visible, data.audit)
        compare(Find.item(cardView, "changePinButton").visible, data.change)
        compare(Find.item(cardView, "unblockPinButton").visible, data.unblock)
        // Blocked PIN: unblock instead of change, enabled while the PUK is not
        // blocked.
        compare(model.cardInfo.PINBlocked, data.unblock)
        verify(!model.cardInfo.PUKBlocked)
        if (data.unblock)
            verify(!Find.item(cardView, "unblockPinButton").disabled)
        // The view shows the states the card reports.
        tryVerify(function() { return model.cardInfo.PINStatus !== "" && model.cardInfo.PUKStatus !== "" }, 5000)

        // On a 3.7 card only deletable CA certificates can be deleted; the
        // card's root is not one. On other cards any can.
        choose("authCert")
        compare(selected(), model.authCerts[0])
        verify(!model.authCerts[0].isDeletable)
        compare(Find.item(detail(), "deleteButton").disabled, data.audit)
        // What only Windows offers is not there.
        verify(!Find.item(detail(), "addToTrustedButton").visible)
    }

    function test_personalViewButtons() {
        useCard(1)
        createView()
        choose("personalCert")
        var pair = containerWith("personalCert")
        verify(pair)
        compare(selected(), pair.object)
        var personal = detail()
        verify(Find.item(personal, "deleteCertButton").visible)
        verify(Find.item(personal, "revocateButton").visible)
        verify(!Find.item(personal, "winLogonButton").visible)
        verify(!Find.item(personal, "importToWindowsButton").visible)
        // The key pair of a container with a certificate cannot be deleted alone.
        var keys = containerWith("keyPair")
        verify(keys && keys.container === pair.container)
        model.pkiObject = keys.object
        compare(view.rightColumn.title, "Key pair")
        verify(!Find.item(personal, "deleteKeyPairButton").visible)
        // One of a container without certificate can.
        var lone = null
        for (var i = 0; i < model.containers.length && !lone; ++i)
            if (!model.containers[i].containsCert && model.containers[i].pkiObjects.length > 0)
                lone = model.containers[i].pkiObjects[0]
        verify(lone)
        compare(lone.objectType, "keyPair")
        model.pkiObject = lone
        compare(view.rightColumn.title, "Key pair")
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
        useCard(1)
        createView()
        choose(data.section)
        model.pkiObject = null
        var shown = detail()
        verify(Find.item(shown, "emptyView").visible)
        verify(!Find.item(shown, "objectFields").visible)
        verify(Find.item(shown, data.upper).visible)
    }

    // Each asks first; its No leaves the card as it was: the model's lists,
    // and (after the last, pkcs11-tool over our module being slow on the
    // simulated cards) what pkcs11-tool lists: the certificate and the file.
    function test_destructiveActionsAskFirst_data() {
        return [
            { tag: "personal certificate", section: "personalCert", button: "deleteCertButton",
              title: "Delete certificate", list: false },
            { tag: "revocation", section: "personalCert", button: "revocateButton",
              title: "Revoke certificate", list: false },
            { tag: "data file", section: "pkcsFiles", button: "deleteButton",
              title: "Delete file", list: true },
        ]
    }
    function test_destructiveActionsAskFirst(data) {
        useCard(1)
        var containers = model.containers.length
        var files = model.pkcsDataFiles.length
        createView()
        choose(data.section)
        var shown = detail()
        var chosen = selected()
        verify(chosen)
        var button = Find.item(shown, data.button)
        verify(button.visible)
        button.clicked()
        var dialog = shown.activeDialog
        verify(dialog)
        compare(dialog.windowTitle, data.title)
        compare(dialog.imageType, "warning")
        dialog.closeDialog(false)
        testSupport.waitForWorker()
        wait(50)
        compare(selected(), chosen)
        compare(model.containers.length, containers)
        compare(model.pkcsDataFiles.length, files)
        if (data.list) {
            var listed = testSupport.listSimulatedCard(1)
            var certificate = containerWith("personalCert")
            verify(certificate)
            verify(listed.indexOf("Certificate Object") >= 0, listed)
            verify(listed.indexOf("Data object") >= 0, listed)
            compare(model.pkcsDataFiles.length, 1)
            verify(listed.indexOf(model.pkcsDataFiles[0].objectTitle) >= 0, listed)
        }
    }

    function test_exportFormatFollowsTheFilter() {
        var filters = [Actions.filter("Certificate in PEM", "*.pem"), Actions.filter("Certificate in DER", "*.der")]
        compare(filters[1], "Certificate in DER (*.der)")
        compare(Actions.exportFormat(filters, filters[0]), ".pem")
        compare(Actions.exportFormat(filters, filters[1]), ".der")
    }
}
}
