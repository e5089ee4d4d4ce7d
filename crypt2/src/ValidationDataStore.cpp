/*
 * Collects certificates, CRLs, OCSP responses, time-stamp tokens and signature values, each with
 * the earliest time at which it is proved to have existed. There is one list per kind. Adding
 * something already present lowers its time instead of storing it twice, and finding it reports
 * that time. The items own copies of what they hold, and the references handed out point into the
 * store.
 */
#include "crypt2/ValidationDataStore.h"

#include "crypt2/CryptException.h"

namespace QelCrypt2Lib {

ValidationDataPOEItem::ValidationDataPOEItem(const X509Certificate& cert)
    : m_kind(Certificate), m_cert(new X509Certificate(cert, true))
{
}

ValidationDataPOEItem::ValidationDataPOEItem(const X509Crl& crl) : m_kind(Crl), m_crl(new X509Crl(crl)) {}

ValidationDataPOEItem::ValidationDataPOEItem(const QelOcsp2Lib::OcspResponse& response)
    : m_kind(Ocsp), m_ocsp(new QelOcsp2Lib::OcspResponse(response))
{
}

ValidationDataPOEItem::ValidationDataPOEItem(const ByteArray& signatureValue)
    : ValidationDataPOEItem(signatureValue, SignatureValue)
{
}

ValidationDataPOEItem::ValidationDataPOEItem(const ByteArray& bytes, int kind)
    : m_kind(kind), m_value(new ByteArray(bytes))
{
    // Certificate, Crl and Ocsp are refused because their content has constructors of its own. The
    // bytes already allocated are freed by the member when this throws.
    if (kind != SignatureTimeStamp && kind != ArchiveTimeStamp && kind != SignatureValue)
        ThrowCryptException(102, L"nKind");
}

void ValidationDataPOEItem::LowerTime(CryptTime time)
{
    // 0 is "no proof": it never replaces a recorded time.
    if (time == 0)
        return;
    // The earliest time wins: after 500, a call with 300 records 300, and a later 700 changes
    // nothing.
    if (m_time == 0 || m_time > time)
        m_time = time;
}

void ValidationDataPOEItem::Release()
{
    m_cert.reset();
    m_crl.reset();
    m_ocsp.reset();
    m_value.reset();
    // With kind None and no content the item matches none of the searches any more, though its
    // time is kept.
    m_kind = None;
}

namespace {

using List = std::vector<std::unique_ptr<ValidationDataPOEItem>>;

// Shared by the kinds whose item constructor takes the object alone. The equal callback decides
// what counts as the same object, and the first match ends the search.
template <typename Object, typename Equal>
const ValidationDataPOEItem& AddTo(List& list, const Object& object, const CryptTime* time, Equal equal)
{
    // A null time means that no proof is given: the object is still stored, with its time left
    // unset.
    const CryptTime when = time ? *time : 0;
    for (auto& item : list) {
        if (equal(*item)) {
            item->LowerTime(when);
            return *item;
        }
    }
    std::unique_ptr<ValidationDataPOEItem> item(new ValidationDataPOEItem(object));
    item->LowerTime(when);
    list.push_back(std::move(item));
    // Every item is allocated on its own, so the reference stays valid when the vector grows and
    // moves its pointers.
    return *list.back();
}

template <typename Equal>
bool FindIn(const List& list, CryptTime& time, Equal equal)
{
    for (const auto& item : list) {
        if (equal(*item)) {
            // Found does not mean proved: the time may be 0 for an object added without one. When
            // nothing matches, time keeps the caller's value.
            time = item->GetTime();
            return true;
        }
    }
    return false;
}

bool SameCertificate(const ValidationDataPOEItem& item, const X509* cert)
{
    // An empty certificate on either side equals nothing, not even another empty one, and X509_cmp
    // is never given a null pointer.
    return cert && item.GetCertificate() && item.GetCertificate()->GetX509() &&
           X509_cmp(item.GetCertificate()->GetX509(), cert) == 0;
}

bool SameCrl(const ValidationDataPOEItem& item, const X509_CRL* crl)
{
    // The raw CRL is wrapped for the length of this call so that the comparison of X509Crl can be
    // used; the cast is needed because the wrapper takes a non-const pointer.
    return crl && item.GetCrl() && item.GetCrl()->GetX509Crl() &&
           item.GetCrl()->Equals(X509Crl(const_cast<X509_CRL*>(crl), X509Share));
}

} // namespace

ValidationDataStore::~ValidationDataStore()
{
    for (List& list : m_lists)
        for (auto& item : list)
            item->Release();
}

const ValidationDataPOEItem& ValidationDataStore::AddCertificate(const X509Certificate& cert, const CryptTime* time)
{
    // The kind doubles as the index into m_lists, so the enumerators must stay within the array.
    return AddTo(m_lists[ValidationDataPOEItem::Certificate], cert, time,
                 [&](const ValidationDataPOEItem& item) { return SameCertificate(item, cert.GetX509()); });
}

const ValidationDataPOEItem& ValidationDataStore::AddCrl(const X509Crl& crl, const CryptTime* time)
{
    return AddTo(m_lists[ValidationDataPOEItem::Crl], crl, time,
                 [&](const ValidationDataPOEItem& item) { return SameCrl(item, crl.GetX509Crl()); });
}

const ValidationDataPOEItem& ValidationDataStore::AddOcspResponse(const QelOcsp2Lib::OcspResponse& response,
                                                                  const CryptTime* time)
{
    return AddTo(m_lists[ValidationDataPOEItem::Ocsp], response, time,
                 [&](const ValidationDataPOEItem& item) { return item.GetOcsp() && *item.GetOcsp() == response; });
}

namespace {

bool HoldsBytes(const ValidationDataPOEItem& item, int kind, const ByteArray& bytes)
{
    // Signature values and tokens are read through different getters; the null test below covers
    // an item that has no such content.
    const ByteArray* held =
        kind == ValidationDataPOEItem::SignatureValue ? item.GetSignatureValue() : item.GetTimeStampToken();
    return held && *held == bytes;
}

} // namespace

// Does the work of AddTo for content that is plain bytes, where the item constructor also needs
// the kind. The kind indexes m_lists directly, so callers pass one of the three byte kinds.
const ValidationDataPOEItem& ValidationDataStore::AddBytes(int kind, const ByteArray& bytes, const CryptTime* time)
{
    List& list = m_lists[kind];
    const CryptTime when = time ? *time : 0;
    for (auto& item : list) {
        if (HoldsBytes(*item, kind, bytes)) {
            item->LowerTime(when);
            return *item;
        }
    }
    std::unique_ptr<ValidationDataPOEItem> item(new ValidationDataPOEItem(bytes, kind));
    item->LowerTime(when);
    list.push_back(std::move(item));
    return *list.back();
}

bool ValidationDataStore::FindBytes(int kind, const ByteArray& bytes, CryptTime& time) const
{
    return FindIn(m_lists[kind], time, [&](const ValidationDataPOEItem& item) { return HoldsBytes(item, kind, bytes); });
}

const ValidationDataPOEItem& ValidationDataStore::AddKind3(const ByteArray& token, const CryptTime* time)
{
    // Equal bytes stored as an ArchiveTimeStamp are a separate item in another list, with a time
    // of its own.
    return AddBytes(ValidationDataPOEItem::SignatureTimeStamp, token, time);
}

const ValidationDataPOEItem& ValidationDataStore::AddKind4(const ByteArray& token, const CryptTime* time)
{
    return AddBytes(ValidationDataPOEItem::ArchiveTimeStamp, token, time);
}

const ValidationDataPOEItem& ValidationDataStore::AddKind5(const ByteArray& signatureValue, const CryptTime* time)
{
    return AddBytes(ValidationDataPOEItem::SignatureValue, signatureValue, time);
}

bool ValidationDataStore::FindCertificate(const X509Certificate& cert, CryptTime& time) const
{
    return FindCertificate(cert.GetX509(), time);
}

bool ValidationDataStore::FindCertificate(const X509* cert, CryptTime& time) const
{
    // A null certificate is allowed and is simply not found.
    return FindIn(m_lists[ValidationDataPOEItem::Certificate], time,
                  [&](const ValidationDataPOEItem& item) { return SameCertificate(item, cert); });
}

bool ValidationDataStore::FindCrl(const X509_CRL* crl, CryptTime& time) const
{
    return FindIn(m_lists[ValidationDataPOEItem::Crl], time,
                  [&](const ValidationDataPOEItem& item) { return SameCrl(item, crl); });
}

bool ValidationDataStore::FindKind3(const ByteArray& token, CryptTime& time) const
{
    return FindBytes(ValidationDataPOEItem::SignatureTimeStamp, token, time);
}

bool ValidationDataStore::FindKind4(const ByteArray& token, CryptTime& time) const
{
    return FindBytes(ValidationDataPOEItem::ArchiveTimeStamp, token, time);
}

bool ValidationDataStore::FindKind5(const ByteArray& signatureValue, CryptTime& time) const
{
    return FindBytes(ValidationDataPOEItem::SignatureValue, signatureValue, time);
}

const std::vector<std::unique_ptr<ValidationDataPOEItem>>& ValidationDataStore::GetItems(int kind) const
{
    // Valid kinds run from 0 to 5; 6 or -1 throws 102 instead of reading past the lists.
    if (kind < 0 || kind >= 6)
        ThrowCryptException(102, L"nKind");
    return m_lists[kind];
}

} // namespace QelCrypt2Lib
