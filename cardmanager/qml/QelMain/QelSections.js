.pragma library
// The sections of the card and what each of them shows.

var names = ["personalCert", "partnerCert", "authCert", "pkcsFiles", "secureFiles", "card"]

// Whether the section can be chosen for the model's card.
function isEnabled(section, model) {
    var present = !!model && model.cardPresent
    var secure = present && !!model.cardInfo && model.cardInfo.hasSecureFileStorage
    switch (section) {
    case "personalCert":
    case "authCert":
        return present
    case "partnerCert":
    case "pkcsFiles":
    case "secureFiles":
        return secure
    }
    return true
}

// The list of objects a section shows (empty for the card section).
function objectsOf(section, model) {
    if (!model)
        return []
    switch (section) {
    case "personalCert": return model.containers || []
    case "partnerCert": return model.partnerCerts || []
    case "authCert": return model.authCerts || []
    case "pkcsFiles": return model.pkcsDataFiles || []
    case "secureFiles": return model.secureDataFiles || []
    }
    return []
}

// The object selected when the section is chosen: the first object of the
// first container that has any, or the first of the section's list.
function defaultObject(section, model) {
    var list = objectsOf(section, model)
    if (section === "personalCert") {
        for (var i = 0; i < list.length; ++i) {
            var children = list[i].pkiObjects
            if (children && children.length > 0)
                return children[0]
        }
        return null
    }
    if (section === "card")
        return null
    return list.length > 0 ? list[0] : null
}

function isPartner(object) {
    return object.objectType === "personalCert" && object.isPartner === true
}

// The right column's title key for the section and the object, or "" when
// the object is not one the section's view shows.
function detailTitleKey(section, object) {
    if (section === "card")
        return "card_info_detail"
    if (!object)
        return ""
    switch (section) {
    case "personalCert":
        if (object.objectType === "personalCert" && !isPartner(object))
            return "personal_cert_detail"
        if (object.objectType === "keyPair")
            return "key_pair_detail"
        if (object.objectType === "dataFile" && object.isCertRequest)
            return "request_detail"
        if (object.objectType === "container")
            return "container_detail"
        return ""
    case "partnerCert":
        return isPartner(object) ? "partner_cert_detail" : ""
    case "authCert":
        return object.objectType === "authCert" ? "auth_cert_detail" : ""
    case "pkcsFiles":
        return object.objectType === "dataFile" && !object.isProtected && !object.isCertRequest ? "pkcs_file_detail" : ""
    case "secureFiles":
        return object.objectType === "dataFile" && object.isProtected ? "secure_file_detail" : ""
    }
    return ""
}

// The detail document of the section.
function viewOf(section) {
    switch (section) {
    case "personalCert": return "QelPersonalCertView.qml"
    case "partnerCert": return "QelPartnerCertView.qml"
    case "authCert": return "QelAuthCertView.qml"
    case "card": return "QelCardInfoView.qml"
    case "pkcsFiles": return "QelPkcsFileView.qml"
    case "secureFiles": return "QelSecureFileView.qml"
    }
    return "QelEmptyView.qml"
}
