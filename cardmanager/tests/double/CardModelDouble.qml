import QtQuick 2.9
import cz.qel.notifications 1.0
import QelTestDoubles 1.0

// A card model ("cmodel") for the window tests: a Starcos 3.7 card with
// every kind of object, whose actions only note that they were called
// (`calls`, "name" or "name:argument" each).
QtObject {
    id: model
    property var calls: []
    function record(call) {
        var next = calls.slice()
        next.push(call)
        calls = next
    }

    property bool cardPresent: true
    property string readerName: "Cardsim Manager Reader 00 00"
    property var pkiObject: null
    property var selectedItemContainer: pkiObject && pkiObject.container ? pkiObject.container : null
    property int freeESignRsa2kSlots: 0
    property int freeESignRsa4kSlots: 1
    property int freeESignEccSlots: 2

    property QtObject cardInfo: CardInfoDouble {
        reader: model.readerName
        number: "0001 2345 6789 ABCD"
        type: "Qel Starcos 3.7"
        freeCapacity: "41 kB"
        freeContainers: "3"
        userPINStatus: "initialised (3 attempts left)"
        cardHolder: "Jana Nováková"
        cardHolderCompany: "Qel a.s."
        issueDate: "12.03.2024"
        appVersion: "3.7.2"
        userPINInitialized: true
        hasSecureFileStorage: true
        onCalled: model.record(name)
        // A binding to a name with a capital would be read as an attached
        // property.
        Component.onCompleted: {
            PINStatus = "initialised (3 attempts left)"
            PUKStatus = "initialised (10 attempts left)"
            PINInitialized = true
            PUKInitialized = true
        }
    }
    property QtObject auditLog: QtObject {
        property string auditLogString: "2024-03-12 10:15:02 PIN verified\n2024-03-12 10:15:09 signature (key 1)\n" +
                                        "2024-03-13 08:01:44 PIN verification failed\n"
    }
    property QtObject clipboard: QtObject { property string text: "" }

    // The objects of the card.
    property QtObject emptyContainer: QtObject {
        property string objectType: "container"
        property string objectTitle: "Empty container"
        property string containerName: "c-empty"
        property string containerCreationTime: "01.02.2024 09:00"
        property bool containsCert: false
        property var pkiObjects: []
        function deleteContainer() { model.record("deleteContainer:" + containerName) }
    }
    property QtObject signingContainer: QtObject {
        id: signingContainer
        property string objectType: "container"
        property string objectTitle: "Signing key 2024"
        property string containerName: "c-sign-2024"
        property string containerCreationTime: "12.03.2024 10:14"
        property bool containsCert: true
        property var pkiObjects: [model.qualifiedCert, model.signingKeys]
        function deleteContainer() { model.record("deleteContainer:" + containerName) }
    }
    property QtObject requestContainer: QtObject {
        property string objectType: "container"
        property string objectTitle: "Request 2025"
        property string containerName: "c-request"
        property string containerCreationTime: "02.01.2025 14:30"
        property bool containsCert: false
        property var pkiObjects: [model.request, model.requestKeys]
        function deleteContainer() { model.record("deleteContainer:" + containerName) }
    }
    property QtObject qualifiedCert: QtObject {
        property var container: model.signingContainer
        property string objectType: "personalCert"
        property string objectTitle: "QC Jana Nováková"
        property string certTypeAcro: "QC"
        property bool isPartner: false
        property string certType: "qualified certificate"
        property string subject: "CN=Jana Nováková,O=Qel a.s.,C=CZ"
        property string issuer: "CN=Qel Qualified CA 2023,O=Qel a.s.,C=CZ"
        property string validFromTo: "12.03.2024 - 12.03.2025"
        property string serialNo: "1A2B3C"
        property string qelId: "QEL-000123"
        property string brelId: "BREL-42"
        property string keyType: "RSA 2048"
        property bool isWinLogonDefault: false
        function getCertTypeAcronym() { return certTypeAcro }
        function detailCert() { model.record("detailCert") }
        function exportCert(url, format) { model.record("exportCert:" + format) }
        function revocateCert() { model.record("revocateCert") }
        function deleteCert() { model.record("deleteCert:" + objectTitle) }
        function setForWinLogon() { model.record("setForWinLogon") }
        function importCertToWindows() { model.record("importCertToWindows") }
    }
    property QtObject signingKeys: QtObject {
        property var container: model.signingContainer
        property string objectType: "keyPair"
        property string objectTitle: "Key pair"
        property string correspondingCertName: "QC Jana Nováková"
        property string containerName: "c-sign-2024"
        property string containerCreationTime: "12.03.2024 10:14"
        property string origin: "generated on the card"
        property string purpose: "signature"
        property string keyType: "RSA 2048"
        function deleteKeyPair() { model.record("deleteKeyPair:" + containerName) }
    }
    property QtObject request: QtObject {
        property var container: model.requestContainer
        property string objectType: "dataFile"
        property string objectTitle: "Certificate request"
        property bool isProtected: false
        property bool isCertRequest: true
        property string creationDate: "02.01.2025"
        function exportFile(url) { model.record("exportFile") }
        function deleteFile() { model.record("deleteFile:request") }
    }
    property QtObject requestKeys: QtObject {
        property var container: model.requestContainer
        property string objectType: "keyPair"
        property string objectTitle: "Key pair"
        property string correspondingCertName: ""
        property string containerName: "c-request"
        property string containerCreationTime: "02.01.2025 14:30"
        property string origin: "generated on the card"
        property string purpose: "signature"
        property string keyType: "RSA 4096"
        function deleteKeyPair() { model.record("deleteKeyPair:" + containerName) }
    }
    property QtObject partnerCert: QtObject {
        property string objectType: "personalCert"
        property string objectTitle: "SC Petr Svoboda"
        property string certTypeAcro: "SC"
        property bool isPartner: true
        property string certType: "commercial certificate"
        property string subject: "CN=Petr Svoboda,O=Partner s.r.o.,C=CZ"
        property string issuer: "CN=Qel Commercial CA 2023,O=Qel a.s.,C=CZ"
        property string validFromTo: "01.06.2024 - 01.06.2025"
        property string serialNo: "77AA01"
        property string qelId: "QEL-000777"
        property string brelId: ""
        property string keyType: "RSA 2048"
        function detailCert() { model.record("detailCert") }
        function exportCert(url, format) { model.record("exportCert:" + format) }
        function deleteCert() { model.record("deleteCert:" + objectTitle) }
        function importCertToWindows() { model.record("importCertToWindows") }
    }
    property QtObject rootCa: QtObject {
        property string objectType: "authCert"
        property string objectTitle: "Qel Root CA"
        property string certType: "root certificate"
        property string subject: "CN=Qel Root CA,O=Qel a.s.,C=CZ"
        property string issuer: "CN=Qel Root CA,O=Qel a.s.,C=CZ"
        property string validFromTo: "01.01.2020 - 01.01.2040"
        property string serialNo: "01"
        property string keyType: "RSA 4096"
        property bool isDeletable: false
        function detailCert() { model.record("detailCert") }
        function exportCert(url, format) { model.record("exportCert:" + format) }
        function addToTrusted() { model.record("addToTrusted") }
        function deleteCert() { model.record("deleteCert:" + objectTitle) }
    }
    property QtObject issuingCa: QtObject {
        property string objectType: "authCert"
        property string objectTitle: "Qel Qualified CA 2023"
        property string certType: "CA certificate"
        property string subject: "CN=Qel Qualified CA 2023,O=Qel a.s.,C=CZ"
        property string issuer: "CN=Qel Root CA,O=Qel a.s.,C=CZ"
        property string validFromTo: "01.01.2023 - 01.01.2033"
        property string serialNo: "0A"
        property string keyType: "RSA 4096"
        property bool isDeletable: true
        function detailCert() { model.record("detailCert") }
        function exportCert(url, format) { model.record("exportCert:" + format) }
        function addToTrusted() { model.record("addToTrusted") }
        function deleteCert() { model.record("deleteCert:" + objectTitle) }
    }
    property QtObject plainFile: QtObject {
        property string objectType: "dataFile"
        property string objectTitle: "contract.pdf"
        property bool isProtected: false
        property bool isCertRequest: false
        property string name: "contract.pdf"
        property string creationDate: "05.05.2024"
        property string fileLength: "18 kB"
        function exportFile(url) { model.record("exportFile") }
        function deleteFile() { model.record("deleteFile:" + name) }
    }
    property QtObject protectedFile: QtObject {
        property string objectType: "dataFile"
        property string objectTitle: "passwords.kdbx"
        property bool isProtected: true
        property bool isCertRequest: false
        property string name: "passwords.kdbx"
        property string creationDate: "06.05.2024"
        property string fileLength: "4 kB"
        function exportFile(url) { model.record("exportFile") }
        function deleteFile() { model.record("deleteFile:" + name) }
    }

    property var containers: [emptyContainer, signingContainer, requestContainer]
    property var partnerCerts: [partnerCert]
    property var authCerts: [rootCa, issuingCa]
    property var pkcsDataFiles: [plainFile]
    property var secureDataFiles: [protectedFile]

    function importPersonalCert(url) { record("importPersonalCert") }
    function importPartnerCert(url) { record("importPartnerCert") }
    function importKeyPair(url) { record("importKeyPair") }
    function importAuthCert(url) { record("importAuthCert") }
    function importDataFile(secure, url) { record("importDataFile:" + secure) }

    // The settings in the order of the settings list.
    property var settings: [true, false, false, 5, 0, true, false, false, true, false, "", true, false]
    function getSettings() { return settings.slice() }
    function saveSettings() {
        var saved = []
        for (var i = 0; i < arguments.length; ++i)
            saved.push(arguments[i])
        record("saveSettings:" + JSON.stringify(saved))
    }
    function saveBigVirtualKeyboardSettings(big) { record("saveBigVirtualKeyboardSettings:" + big) }
    function openLogDir(path) { record("openLogDir:" + path) }
    function deleteLogFile(path) { record("deleteLogFile:" + path) }
    function showLogFile(path) { record("showLogFile:" + path) }

    // The key and certificate pairs of the qualified slots.
    property Component pairComponent: Component {
        QtObject {
            property string containerName
            property string containerCreationTime
            property var certificate: null
            property string certValidity
            property int usefulnessScore
            property bool certGotOnline: false
            property bool qualified: true
            property var keyPair: QtObject {
                property bool qualified: true
                function isQualifiedSignatureKey() { return qualified }
            }
            signal removalFinished(int result)
            function deleteKeyCertPair() { model.record("deleteKeyCertPair:" + containerName) }
            function deleteCert() { model.record("deleteCertOfPair:" + containerName) }
        }
    }
    property Component certComponent: Component {
        QtObject {
            property string subjectCN
            property string serialNo
            property string validFromTo
            property string certTypeAcro
        }
    }
    property Component wrapperComponent: Component {
        QtObject {
            property var pairs: []
            property int owners: 0
            function addOwner() { owners++ }
            function markToDel() { model.record("markToDel"); if (owners > 0) owners-- }
        }
    }
    function makePair(name, created, cert, validity, score, online) {
        var pair = pairComponent.createObject(model, {
            containerName: name, containerCreationTime: created, certValidity: validity, usefulnessScore: score,
            certGotOnline: online })
        if (cert)
            pair.certificate = certComponent.createObject(model, cert)
        return pair
    }
    function getKeyCertPairs(bits) {
        var pairs = bits === 2048 ? [
            makePair("c-old-2021", "10.01.2021 08:00",
                     { subjectCN: "Jana Nováková", serialNo: "0F0F", validFromTo: "10.01.2021 - 10.01.2022",
                       certTypeAcro: "SC" }, "expired", 0, false),
            makePair("c-nocert", "11.02.2022 09:30", null, "", -1, false),
            makePair("c-sign-2024", "12.03.2024 10:14",
                     { subjectCN: "Jana Nováková", serialNo: "1A2B3C", validFromTo: "12.03.2024 - 12.03.2025",
                       certTypeAcro: "QC" }, "valid", 5, false)
        ] : [
            makePair("c-request", "02.01.2025 14:30", null, "", 3, false)
        ]
        return wrapperComponent.createObject(model, { pairs: pairs })
    }
}
