import QtQuick 2.9
import QtTest 1.2
import cz.qel.notifications 1.0
import "QmlFind.js" as Find
import "qrc:/qml/QelCertDelDialogs/QelCertDelPairs.js" as Pairs

// The key and certificate removal wizard over the program's model with the
// test card loaded (TestCard.h: an expired "Old Holder" pair, a key without
// certificate, a "Qualified Holder" pair the lookup service confirms, a
// 4096-bit key): the recommended and other pairs, the confirmation texts,
// what a removal takes off the token, and the wizard mode's start document.
TestCase {
    id: testCase
    name: "RemovalWizard"

    property var model: null
    property var windows: []
    // The pairs of the lists the case got, gone when it ends.
    property var createdPairs: []

    function init() {
        model = testSupport.useLoadedCard()
        verify(model, "the test card loads")
    }
    function cleanup() {
        // A box the case left (the program's own, which no case holds)
        // would keep the next case's windows from closing.
        var boxes = testSupport.closeBoxes()
        Find.closeAll(windows)
        windows = []
        wait(0)
        // The lookups the pairs queued run on their own thread, and their
        // answers are the pairs' to delete: they end and are delivered
        // before the pairs and the card go.
        testSupport.waitForLookups()
        testSupport.waitForWorker()
        wait(0)
        // The pairs are their lists' own: the windows gave the lists back,
        // and the pairs go with them.
        var created = createdPairs
        createdPairs = []
        tryVerify(function() { return testSupport.aliveCount(created) === 0 }, 5000, "the lists took their pairs along")
        testSupport.waitForWorker()
        testSupport.dropCard()
        compare(boxes, [], "no box was left open")
    }
    function createSelect(closeOnAccept) {
        var component = Qt.createComponent("qrc:/qml/QelCertDelDialogs/QelCertDelSelect.qml")
        compare(component.status, Component.Ready, component.errorString())
        var window = createTemporaryObject(component, null, { pairs2k: keepPairs(model.getKeyCertPairs(2048)),
                                                              pairs4k: keepPairs(model.getKeyCertPairs(4096)),
                                                              closeOnAccept: closeOnAccept })
        verify(window)
        windows.push(window)
        // The lookup service has confirmed the qualified certificate.
        tryVerify(function() { return names(window.otherPairs).indexOf("Qualified Holder") >= 0 }, 5000)
        return window
    }
    function keepPairs(wrapper) {
        if (wrapper)
            createdPairs = createdPairs.concat(wrapper.pairs)
        return wrapper
    }
    function name(pair) { return pair.certificate ? pair.certificate.subjectCN : "no certificate" }
    function names(pairs) {
        var list = []
        for (var i = 0; i < pairs.length; ++i)
            list.push(name(pairs[i]))
        return list.sort().join(",")
    }
    function pairNamed(pairs, wanted) {
        for (var i = 0; i < pairs.length; ++i)
            if (name(pairs[i]) === wanted)
                return pairs[i]
        return null
    }
    function count(text, part) { return text.split(part).length - 1 }
    // Waits for the condition, logging in with the card's PIN when asked.
    function waitAnswering(condition) {
        tryVerify(function() { testSupport.answerPinWindows(); return condition() }, 5000)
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
        compare(names(select.recommendedPairs), "Old Holder")
        compare(names(select.otherPairs), "Qualified Holder,no certificate")
        // A score that changes moves its pair: the service no longer knows
        // the qualified certificate.
        testSupport.answerLookup(false)
        testSupport.checkValidity(pairNamed(select.pairs2k.pairs, "Qualified Holder"))
        tryVerify(function() { return names(select.recommendedPairs) === "Old Holder,Qualified Holder" }, 5000)
        compare(select.pairs2k.pairs.length, 3)
        var keyType = Find.item(select.contentItem, "keyTypeButton")
        compare(keyType.label, "SHOW RSA 4096 KEYS")
        keyType.clicked()
        compare(names(select.recommendedPairs), "")
        compare(names(select.otherPairs), "no certificate")
        compare(select.pairs4k.pairs.length, 1)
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
            byName[name(entries[i].pair)] = entries[i]
        // A commercial certificate not fetched online can go alone.
        verify(Find.item(byName["Old Holder"], "deleteCertButton").visible)
        // Without a certificate only the pair can go.
        verify(!Find.item(byName["no certificate"], "deleteCertButton").visible)
        verify(Find.item(byName["no certificate"], "deletePairButton").visible)
        // A qualified certificate is never removed alone; the buttons of a
        // pair still in use carry the warning.
        verify(!Find.item(byName["Qualified Holder"], "deleteCertButton").visible)
        verify(Find.item(byName["Qualified Holder"], "deletePairButton").iconVisible)
        verify(!Find.item(byName["Old Holder"], "deletePairButton").iconVisible)
    }

    function test_removalAfterYes() {
        var select = createSelect(true)
        var results = []
        select.finished.connect(function(result) { results.push(result) })
        var pairs2k = select.pairs2k
        var pair = pairNamed(pairs2k.pairs, "Old Holder")
        var before = testSupport.listCard()
        compare(count(before, "Public Key Object"), 4)
        compare(count(before, "Certificate Object"), 2)
        select.confirm(pair, CertDelDialogType.CertAndKey)
        var confirmation = select.confirmation
        compare(confirmation.windowTitle, "Confirm removal")
        compare(Find.item(confirmation.contentItem, "question").text,
                "Do you really want to remove the key and its certificate?")
        confirmation.answer(false)
        compare(testSupport.listCard(), before)
        verify(select.visible)

        select.confirm(pair, CertDelDialogType.CertAndKey)
        select.confirmation.answer(true)
        // Closing on accept gives the lists back.
        verify(!select.visible)
        // The pair reports the removal: it leaves the list, and the token
        // holds neither its key nor its certificate.
        waitAnswering(function() { return results.length === 1 })
        compare(results, [OperationResult.Success])
        compare(names(select.recommendedPairs), "")
        var after = testSupport.listCard()
        compare(count(after, "Public Key Object"), 3)
        compare(count(after, "Certificate Object"), 1)
        compare(after.indexOf("label:      old"), -1, after)
        verify(after.indexOf("label:      qualified") >= 0, after)
    }

    function test_certificateOnly() {
        var select = createSelect(false)
        var pair = pairNamed(select.pairs2k.pairs, "Old Holder")
        select.confirm(pair, CertDelDialogType.CertOnly)
        windows.push(select.confirmation)
        compare(Find.item(select.confirmation.contentItem, "question").text,
                "Do you really want to remove the certificate?")
        select.confirmation.answer(true)
        verify(select.visible)
        // The certificate goes off the token, its key stays.
        waitAnswering(function() { return count(testSupport.listCard(), "Certificate Object") === 1 })
        var after = testSupport.listCard()
        compare(count(after, "Public Key Object"), 4)
        verify(after.indexOf("label:      old") >= 0, after)
    }

    function test_pairsOutliveTheWindow() {
        testSupport.takeWarnings()
        var select = createSelect(false)
        var pairs2k = select.pairs2k
        // Another holder of the list keeps its pairs after the window.
        pairs2k.addOwner()
        var pair = pairNamed(pairs2k.pairs, "Qualified Holder")
        select.close()
        select.destroy()
        wait(0)
        // A score that changes after the window has gone is nobody's
        // business: no script of the window runs.
        testSupport.answerLookup(false)
        testSupport.checkValidity(pair)
        tryVerify(function() { return pair.usefulnessScore < 0 }, 5000)
        wait(50)
        pairs2k.markToDel()
        wait(50)
        compare(testSupport.takeWarnings(), [])
    }

    // Each opening's pairs go with the window that let its lists go: after
    // twenty, none is left, and the closed windows' scripts ran no more.
    function test_openedAndClosedTwentyTimes() {
        testSupport.takeWarnings()
        var component = Qt.createComponent("qrc:/qml/QelCertDelDialogs/QelCertDelSelect.qml")
        compare(component.status, Component.Ready, component.errorString())
        var all = []
        for (var i = 0; i < 20; ++i) {
            var held = []
            var window = component.createObject(null, { pairs2k: model.getKeyCertPairs(2048),
                                                        pairs4k: model.getKeyCertPairs(4096) })
            verify(window)
            held = held.concat(window.pairs2k.pairs, window.pairs4k.pairs)
            compare(testSupport.aliveCount(held), 4)
            wait(0)
            // Storno, as the user ends it.
            Find.item(window.contentItem, "stornoButton").clicked()
            window.destroy()
            wait(0)
            all = all.concat(held)
        }
        compare(all.length, 80)
        tryVerify(function() { return testSupport.aliveCount(all) === 0 }, 5000, "every pair has gone")
        // The lookups they asked for answer into nothing.
        testSupport.waitForLookups()
        wait(50)
        compare(testSupport.takeWarnings(), [])
    }

    function test_pairsOutliveTheCard() {
        var pairs2k = keepPairs(model.getKeyCertPairs(2048))
        compare(pairs2k.pairs.length, 3)
        // The card goes while the pairs' lookups' answers are on their way:
        // they find the pairs without the model's items.
        testSupport.waitForLookups()
        testSupport.dropCard()
        wait(0)
        for (var i = 0; i < pairs2k.pairs.length; ++i) {
            var pair = pairs2k.pairs[i]
            compare(pair.keyPair, null)
            compare(pair.certificate, null)
            compare(pair.usefulnessScore, 0)
        }
        pairs2k.markToDel()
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
        cmanager.loadingFinished(data.result)
        compare(!!wizard.selection, data.shows)
        if (data.shows) {
            keepPairs(wizard.selection.pairs2k)
            keepPairs(wizard.selection.pairs4k)
            verify(wizard.selection.visible)
            // Cancelling ends the wizard without a message.
            wizard.selection.cancel()
            compare(wizard.message, null)
        }
        tryCompare(wizard, "visible", false, 5000)
    }

    function test_wizardModeSuccessMessage() {
        var component = Qt.createComponent("qrc:/qml/main_CertDelWizard.qml")
        var wizard = createTemporaryObject(component, null)
        windows.push(wizard)
        cmanager.loadingFinished(CardLoadResult.Success)
        keepPairs(wizard.selection.pairs2k)
        keepPairs(wizard.selection.pairs4k)
        var pair = pairNamed(wizard.selection.pairs2k.pairs, "no certificate")
        wizard.selection.confirm(pair, CertDelDialogType.CertAndKey)
        wizard.selection.confirmation.answer(true)
        waitAnswering(function() { return !!wizard.message })
        compare(wizard.message.windowTitle, "Key removal wizard")
        compare(wizard.message.messageText, "The key was successfully deleted.")
        var after = testSupport.listCard()
        compare(count(after, "Public Key Object"), 3)
        compare(after.indexOf("label:      lone"), -1, after)
        // The program ends only once the message is closed.
        wait(300)
        verify(wizard.visible)
        wizard.message.close()
        tryCompare(wizard, "visible", false, 5000)
    }
}
