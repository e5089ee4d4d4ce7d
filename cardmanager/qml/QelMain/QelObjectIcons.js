.pragma library
// The tree's picture of a card object.
function iconFor(object, expanded) {
    if (!object)
        return ""
    switch (object.objectType) {
    case "container":
        return expanded ? "qrc:/images/folderOpen.svg" : "qrc:/images/folderClosed.svg"
    case "personalCert":
        return object.certTypeAcro === "SC" ? "qrc:/images/SC.svg" : "qrc:/images/QC.svg"
    case "authCert":
        return "qrc:/images/authcert.svg"
    case "keyPair":
        return "qrc:/images/keys.svg"
    case "dataFile":
        if (object.isProtected)
            return "qrc:/images/fileLocked.svg"
        return object.isCertRequest ? "qrc:/images/fileRequest.svg" : "qrc:/images/fileData.svg"
    }
    return ""
}
