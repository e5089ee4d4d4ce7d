// What the functions of the interface do with a certificate store handle:
// the certificate list it keeps, the searches over it, and the private key
// of a signer's certificate.
#pragma once

#include "HandleRecords.h"

#include <crypt2/X509Certificate.h>

#include <cstdint>
#include <vector>

namespace QelPennon {

// The store object's certificates without CA and self-issued ones, in the
// store's order.
std::vector<QelCrypt2Lib::X509Certificate> UserCertificates(QelCrypt2Lib::X509Store& store);

// The index of the certificate `searchType` finds for `wanted` from
// `startIndex` on; -1 when none (search types 1 to 4).
int32_t FindInList(const std::vector<QelCrypt2Lib::X509Certificate>& list, const QelCrypt2Lib::X509Certificate& wanted,
                   int32_t searchType, int32_t startIndex);

// Attaches the private key the store holds for the certificate; raises 106
// "X509Store::FindCertificate() failed, private key not found." when it
// holds none.
void FindCertificateWithKey(CertStoreRecord& record, QelCrypt2Lib::X509Certificate& cert);
// After the key was used: a PKCS#11 store closes the token sessions it
// opened for the key.
void ReleaseAfterSigning(CertStoreRecord& record);

// Releases the store after signing when it goes, whatever happened.
class SigningScope {
public:
    explicit SigningScope(CertStoreRecord& record) : m_record(record) {}
    ~SigningScope();
    SigningScope(const SigningScope&) = delete;
    SigningScope& operator=(const SigningScope&) = delete;

private:
    CertStoreRecord& m_record;
};

} // namespace QelPennon
