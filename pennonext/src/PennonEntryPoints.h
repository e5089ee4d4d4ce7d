// The 70 functions of the client signing library that the extension binds,
// in the order they are resolved; X(name) for each. The message function
// comes last.
#pragma once

// Lists the names of the library's functions once, as an X-macro: the user passes a macro that is
// expanded for each name. QelPennonDll::Load passes one that looks the name up in the loaded
// module and stores the address in the m_api member of the same name. The full list is built from
// the shorter one below, so a name added there reaches both.
#define QEL_PENNON_ENTRY_POINTS(X) QEL_PENNON_ENTRY_POINTS_BEFORE_MESSAGES(X) X(OvkGetErrorMessage)

// A name here must match the exported symbol letter for letter, since Load turns it into the
// lookup string, and m_api needs a member of that name, since Load takes the pointer type from it.
// One name the library lacks makes the whole Load fail. Nothing separates the expansions, so the
// passed macro must bring its own semicolons.
#define QEL_PENNON_ENTRY_POINTS_BEFORE_MESSAGES(X)                                                                  \
    X(OvkInitializeLibrary) X(OvkFinalizeLibrary) X(OvkInitializePkcs11) X(OvkFinalizePkcs11)                       \
    X(OvkInitializeLogging) X(OvkGetVersionLibrary) X(OvkFreeBuffer) X(OvkLoadCertificatePem)                       \
    X(OvkFreeCertificate) X(OvkGetCertificateSerialNumDec) X(OvkGetCertificateSerialNumHex)                         \
    X(OvkGetCertificateSubjectName) X(OvkGetCertificateSubjectAltName) X(OvkGetCertificateSubjectAltNameCount)      \
    X(OvkGetCertificateSubjectStrX500) X(OvkGetCertificateIssuerStrX500) X(OvkGetCertificateKeyUsage)               \
    X(OvkGetCertificateNotBefore) X(OvkGetCertificateNotAfter) X(OvkGetCertificateTimeToExpiration)                 \
    X(OvkIsQualifiedCertificate) X(OvkIsQualifiedCertificateOnQscd) X(OvkIsQelDuoraCertificate)                     \
    X(OvkVerifyCertificateTimeValidity) X(OvkCompareCertificate) X(OvkCompareCertificateSubject)                    \
    X(OvkCompareCertificateIssuer) X(OvkOpenMemCertStore) X(OvkOpenPkcs11CertStore) X(OvkOpenWinCertStore)          \
    X(OvkOpenWinCardCertStore) X(OvkCloseCertStore) X(OvkGetCountCertificates) X(OvkGetCertificatePem)              \
    X(OvkSignCms) X(OvkSignCmsDetached) X(OvkSignCades) X(OvkSignCadesDetached) X(OvkCoSignCms)                     \
    X(OvkCoSignCmsDetached) X(OvkCoSignCades) X(OvkCoSignCadesDetached) X(OvkSignPades) X(OvkSetPadesFont)          \
    X(OvkOpenPades) X(OvkClosePades) X(OvkGetPadesCountSignatures) X(OvkGetPadesSignatureTimeStamp)                 \
    X(OvkOpenCades) X(OvkCloseCades) X(OvkGetCadesCountSignatures) X(OvkGetCadesSignatureCountTimeStamps)           \
    X(OvkGetCadesSignatureTimeStamp) X(OvkFreeTimeStamp) X(OvkGetTimeStampSerialNumHex) X(OvkGetTimeStampNonceHex)  \
    X(OvkGetTimeStampPolicyOid) X(OvkGetTimeStampGeneralizedTime) X(OvkComputeHash) X(OvkBase64Decode)              \
    X(OvkBase64Encode) X(OvkCreateCipher) X(OvkFreeCipher) X(OvkGenerateSecretKey) X(OvkEncryptInit)                \
    X(OvkEncryptUpdate) X(OvkEncryptFinal) X(OvkCertificatePrivateDecrypt) X(OvkCertificatePublicEncrypt)
