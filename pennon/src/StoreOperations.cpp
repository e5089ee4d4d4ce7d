/*
 * Filters and searches certificate lists, and brackets the use of a private key held by a store.
 * Searches run on a plain list and return indexes into exactly that list, so an index is
 * meaningful only while the caller keeps the same list. For signing, FindCertificateWithKey is
 * called first and a SigningScope on the same record then releases the store on every way out.
 */
#include "StoreOperations.h"

#include <crypt2/CryptException.h>
#include <crypt2/X509Store.h>
#include <library/X509Pkcs11Store.h>

namespace QelPennon {
namespace {

constexpr int32_t kPkcs11Store = 3;

bool SameSeries(const QelCrypt2Lib::X509Certificate& listed, const QelCrypt2Lib::X509Certificate& wanted)
{
    return listed.Compare(0, wanted) && listed.Compare(1, wanted) && listed.Compare(3, wanted);
}

} // namespace

std::vector<QelCrypt2Lib::X509Certificate> UserCertificates(QelCrypt2Lib::X509Store& store)
{
    std::vector<QelCrypt2Lib::X509Certificate> kept;
    for (const QelCrypt2Lib::X509Certificate& cert : store.GetCertificates())
        if (!cert.IsCA() && !cert.IsSelfIssued())
            kept.push_back(cert);
    return kept;
}

int32_t FindInList(const std::vector<QelCrypt2Lib::X509Certificate>& list, const QelCrypt2Lib::X509Certificate& wanted,
                   int32_t searchType, int32_t startIndex)
{
    // Anything outside the list, including any start in an empty one, is simply not found. The
    // index returned later counts from the list's beginning, not from `startIndex`, so passing the
    // result plus one continues a search of type 1 or 4.
    if (startIndex < 0 || static_cast<size_t>(startIndex) >= list.size())
        return -1;
    // Times to expiration compare as the notAfter times do (one "now").
    const QelCrypt2Lib::CryptTime wantedExpiry = wanted.GetNotAfter();
    int32_t best = -1;
    QelCrypt2Lib::CryptTime bestExpiry = 0;
    for (size_t i = static_cast<size_t>(startIndex); i < list.size(); ++i) {
        const QelCrypt2Lib::X509Certificate& listed = list[i];
        switch (searchType) {
        case 1:
            if (listed.Equals(wanted))
                return static_cast<int32_t>(i);
            break;
        case 2:
        // Types 2 and 3 look through the whole rest of the list for the latest expiry in the
        // series; type 2 also demands one later than the wanted certificate's. With wanted 100 and
        // listed 90, 120, 150, 150 both return index 2, as a tie keeps the earlier entry. With
        // only 90 listed, type 2 returns -1 and type 3 returns 0. The breaks leave the switch, not
        // the loop.
        case 3: {
            if (!SameSeries(listed, wanted))
                break;
            const QelCrypt2Lib::CryptTime expiry = listed.GetNotAfter();
            if (searchType == 2 && !(expiry > wantedExpiry))
                break;
            if (best < 0 || expiry > bestExpiry) {
                best = static_cast<int32_t>(i);
                bestExpiry = expiry;
            }
            break;
        }
        case 4:
            // Finds the counterpart: same under comparison 4, but exactly one of the two has the
            // qualified statement.
            if (listed.HasDuoraId() && wanted.HasDuoraId() && listed.Compare(4, wanted) &&
                listed.HasQualifiedQcStatement() != wanted.HasQualifiedQcStatement())
                return static_cast<int32_t>(i);
            break;
        default: return -1;
        }
    }
    return best;
}

void FindCertificateWithKey(CertStoreRecord& record, QelCrypt2Lib::X509Certificate& cert)
{
    // A record without a store object and a store without the key raise the same error.
    if (!record.store || !record.store->FindCertificate(cert, true))
        QelCrypt2Lib::ThrowCryptException(106, L"X509Store::FindCertificate() failed, private key not found.");
}

void ReleaseAfterSigning(CertStoreRecord& record)
{
    if (record.kind == kPkcs11Store)
        if (auto* pkcs11 = dynamic_cast<QelCrypt2Lib::X509Pkcs11Store*>(record.store.get()))
            pkcs11->CloseNative();
}

SigningScope::~SigningScope()
{
    // The destructor may run while another exception is unwinding, and one escaping from it would
    // end the process, so a failed release is swallowed.
    try {
        ReleaseAfterSigning(m_record);
    } catch (...) {
    }
}

} // namespace QelPennon
