.pragma library
// The removal wizard's view of the key and certificate pairs.

// Pairs whose usefulness is 0 or less are recommended for removal.
function isRecommended(pair) {
    return pair.usefulnessScore <= 0
}

// The pairs of `list` in one group (recommended or not), without those
// already removed.
function group(list, recommended, removed) {
    var result = []
    for (var i = 0; i < list.length; ++i) {
        if (removed.indexOf(list[i]) >= 0)
            continue
        if (isRecommended(list[i]) === recommended)
            result.push(list[i])
    }
    return result
}

// The rows of a pair's table; `labels` are the six translated labels in
// order, `notAvailable` the text for a key without a certificate.
function rows(pair, labels, notAvailable) {
    var cert = pair.certificate
    return [
        { label: labels[0], value: pair.containerName },
        { label: labels[1], value: pair.containerCreationTime },
        { label: labels[2], value: cert ? cert.subjectCN : notAvailable },
        { label: labels[3], value: cert ? cert.serialNo : "" },
        { label: labels[4], value: cert ? cert.validFromTo : "" },
        { label: labels[5], value: cert ? pair.certValidity : "" }
    ]
}

// Whether the certificate alone can be removed: a commercial certificate
// that was not fetched online.
function offersCertOnly(pair) {
    return !!pair.certificate && pair.certificate.certTypeAcro === "SC" && !pair.certGotOnline
}

// The question key of the confirmation.
function questionKey(certOnly, recommended, hasCertificate) {
    if (certOnly)
        return recommended ? "certDel_question_certOnly" : "certDel_warning_certOnly"
    if (recommended)
        return hasCertificate ? "certDel_question_certAndKey" : "certDel_question_key"
    return hasCertificate ? "certDel_warning_certAndKey" : "certDel_warning_key"
}
