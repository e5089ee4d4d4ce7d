import QtQuick 2.9
import QtTest 1.2
import cz.qel.notifications 1.0
import "QmlFind.js" as Find
import "qrc:/qml/QelCertDelDialogs/QelCertDelPairs.js" as Pairs

// The key and certificate removal wizard over the card model double: the
// recommended and other pairs, the confirmation texts, what a removal
// calls, and the wizard mode's start document.
TestCase {
    id: testCase
    name: "RemovalWizard"

    property var model: null
    property var manager: null
    property var windows: []

    function init() {
        model = createTemporaryObject(Qt.createComponent(testSupport.doubleUrl("CardModelDouble.qml")), testCase)
        manager = createTemporaryObject(Qt.createComponent(testSupport.doubleUrl("CardManagerDouble.qml")), testCase)
        testSupport.setContextObject("cmodel", model)
        testSupport.setContextObject("cmanager", manager)
    }
    function cleanup() {
        Find.closeAll(windows)
        windows = []
        wait(0)
    }
    function createSelect(closeOnAccept) {
        var component = Qt.createComponent("qrc:/qml/QelCertDelDialogs/QelCertDelSelect.qml")
        compare(component.status, Component.Ready, component.errorString())
        var window = createTemporaryObject(component, null, { pairs2k: model.getKeyCertPairs(2048),
                                                              pairs4k: model.getKeyCertPairs(4096),
                                                              closeOnAccept: closeOnAccept })
        verify(window)
        windows.push(window)
        return window
    }
    function names(pairs) {
        var list = []
        for (var i = 0; i < pairs.length; ++i)
            list.push(pairs[i].containerName)
        return list.join(",")
    }

    function test_questionKeys_data() {
        return [
            { tag: "certificate, recommended", certOnly: true, recommended: true, cert: true, key: "certDel_question_certOnly" },
            { tag: "certificate, not recommended", certOnly: true, recommended: false, cert: true, key: "certDel_warning_certOnly" },
            { tag: "pair, recommended", certOnly: false, recommended: true, cert: true, key: "certDel_question_certAndKey" },
            { tag: "key, recommended", certOnly: false, recommended: true, cert: false, key: "certDel_question_key" },
            { tag: "pair, not recommended", certOnly: false, recommended: false, cert: true, key: "certDel_warning_certAndKey" },
            { tag: "key, not recommended", certOnly: false, recommended: false, cert: false, key: "certDel_warning_key" },
        ]
    }
    function test_questionKeys(data) {
        compare(Pairs.questionKey(data.certOnly, data.recommended, data.cert), data.key)
    }

    function test_groupsFollowTheScores() {
        var select = createSelect(false)
        compare(select.windowTitle, "Key and certificate removal wizard")
        compare(names(select.recommendedPairs), "c-old-2021,c-nocert")
        compare(names(select.otherPairs), "c-sign-2024")
        // A score that changes moves its pair.
        select.pairs2k.pairs[2].usefulnessScore = 0
        compare(names(select.recommendedPairs), "c-old-2021,c-nocert,c-sign-2024")
        compare(select.pairs2k.owners, 1)
        var keyType = Find.item(select.contentItem, "keyTypeButton")
        compare(keyType.label, "SHOW RSA 4096 KEYS")
        keyType.clicked()
        compare(names(select.recommendedPairs), "")
        compare(names(select.otherPairs), "c-request")
        compare(keyType.label, "SHOW RSA 2048 KEYS")
    }

    function test_entryButtons() {
        var select = createSelect(false)
        waitForRendering(select.contentItem)
        var entries = []
        function collect(item) {
            if (item.objectName === "recommendedEntry" || item.objectName === "otherEntry")
                entries.push(item)
            for (var i = 0; i < item.children.length; ++i)
                collect(item.children[i])
        }
        collect(select.contentItem)
        compare(entries.length, 3)
        var byName = {}
        for (var i = 0; i < entries.length; ++i)
            byName[entries[i].pair.containerName] = entries[i]
        // A commercial certificate not fetched online can go alone.
        verify(Find.item(byName["c-old-2021"], "deleteCertButton").visible)
        // Without a certificate only the pair can go.
        verify(!Find.item(byName["c-nocert"], "deleteCertButton").visible)
        verify(Find.item(byName["c-nocert"], "deletePairButton").visible)
        // A qualified certificate is never removed alone; the buttons of a
        // pair still in use carry the warning.
        verify(!Find.item(byName["c-sign-2024"], "deleteCertButton").visible)
        verify(Find.item(byName["c-sign-2024"], "deletePairButton").iconVisible)
        verify(!Find.item(byName["c-nocert"], "deletePairButton").iconVisible)
    }

    function test_removalAfterYes() {
        var select = createSelect(true)
        var results = []
        select.finished.connect(function(result) { results.push(result) })
        var pair = select.pairs2k.pairs[1]
        select.confirm(pair, CertDelDialogType.CertAndKey)
        var confirmation = select.confirmation
        compare(confirmation.windowTitle, "Confirm removal")
        compare(Find.item(confirmation.contentItem, "question").text, "Do you really want to remove the key?")
        confirmation.answer(false)
        compare(model.calls.indexOf("deleteKeyCertPair:c-nocert"), -1)
        verify(select.visible)

        select.confirm(pair, CertDelDialogType.CertAndKey)
        select.confirmation.answer(true)
        verify(model.calls.indexOf("deleteKeyCertPair:c-nocert") >= 0)
        // Closing on accept gives the lists back.
        verify(!select.visible)
        compare(model.calls.filter(function(call) { return call === "markToDel" }).length, 2)
        // The pair reports the removal: it leaves the list.
        pair.removalFinished(OperationResult.Success)
        compare(results, [OperationResult.Success])
        compare(names(select.recommendedPairs), "c-old-2021")
    }

    function test_certificateOnly() {
        var select = createSelect(false)
        var pair = select.pairs2k.pairs[0]
        select.confirm(pair, CertDelDialogType.CertOnly)
        windows.push(select.confirmation)
        compare(Find.item(select.confirmation.contentItem, "question").text,
                "Do you really want to remove the certificate?")
        select.confirmation.answer(true)
        verify(model.calls.indexOf("deleteCertOfPair:c-old-2021") >= 0)
        verify(select.visible)
    }

    function test_stornoCancels() {
        var select = createSelect(false)
        var results = []
        select.finished.connect(function(result) { results.push(result) })
        Find.item(select.contentItem, "stornoButton").clicked()
        compare(results, [OperationResult.Cancelled])
        verify(!select.visible)
    }

    function test_wizardMode_data() {
        return [
            { tag: "no reader", result: CardLoadResult.NoReaderFound, shows: false },
            { tag: "no card", result: CardLoadResult.NoCardInserted, shows: false },
            { tag: "card", result: CardLoadResult.Success, shows: true },
        ]
    }
    function test_wizardMode(data) {
        var component = Qt.createComponent("qrc:/qml/main_CertDelWizard.qml")
        compare(component.status, Component.Ready, component.errorString())
        var wizard = createTemporaryObject(component, null)
        windows.push(wizard)
        verify(wizard.visible)
        manager.loadingFinished(data.result)
        compare(!!wizard.selection, data.shows)
        if (data.shows) {
            verify(wizard.selection.visible)
            // Cancelling ends the wizard without a message.
            wizard.selection.cancel()
            compare(wizard.message, null)
        }
        tryCompare(wizard, "visible", false, 2000)
    }

    function test_wizardModeSuccessMessage() {
        var component = Qt.createComponent("qrc:/qml/main_CertDelWizard.qml")
        var wizard = createTemporaryObject(component, null)
        windows.push(wizard)
        manager.loadingFinished(CardLoadResult.Success)
        var pair = wizard.selection.pairs2k.pairs[0]
        wizard.selection.confirm(pair, CertDelDialogType.CertAndKey)
        wizard.selection.confirmation.answer(true)
        pair.removalFinished(OperationResult.Success)
        verify(wizard.message)
        compare(wizard.message.windowTitle, "Key removal wizard")
        compare(wizard.message.messageText, "The key was successfully deleted.")
        // The program ends only once the message is closed.
        wait(300)
        verify(wizard.visible)
        wizard.message.close()
        tryCompare(wizard, "visible", false, 2000)
    }
}
