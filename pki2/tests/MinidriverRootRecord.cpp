/*
 * Copies the DER bytes into a fresh RootCertificate record and hands it to ImportRootCert.
 */
#include "MinidriverRootRecord.h"

#include "pki2/CertificatesTools.h"

void ImportDerRoot(QelPKI2Lib::QelMinidriver& minidriver, const std::vector<uint8_t>& der)
{
    QelPKI2Lib::RootCertificate root;
    root.der.assign(der.begin(), der.end());
    minidriver.ImportRootCert(root);
}
