// Proof of existence of the validation objects met while a signature is
// verified: for each certificate, CRL, OCSP response and signature value
// the earliest time it is known to have existed (0: none recorded).
#pragma once

#include "crypt2/CryptTypes.h"
#include "crypt2/X509Certificate.h"
#include "crypt2/X509Crl.h"

#include <ocsp/OcspResponse.h>

#include <memory>
#include <vector>

namespace QelCrypt2Lib {

// One entry: its POE time, its kind (0 certificate, 1 CRL, 2 OCSP response,
// 3 signature time-stamp token, 4 archive time-stamp token, 5 signature
// value; 6 none) and an owned copy of the object (tokens as their DER).
class ValidationDataPOEItem {
public:
    enum Kind { Certificate = 0, Crl = 1, Ocsp = 2, SignatureTimeStamp = 3, ArchiveTimeStamp = 4, SignatureValue = 5, None = 6 };

    explicit ValidationDataPOEItem(const X509Certificate& cert);
    explicit ValidationDataPOEItem(const X509Crl& crl);
    explicit ValidationDataPOEItem(const QelOcsp2Lib::OcspResponse& response);
    explicit ValidationDataPOEItem(const ByteArray& signatureValue);
    // Kinds 3, 4 and 5.
    ValidationDataPOEItem(const ByteArray& bytes, int kind);
    ValidationDataPOEItem(const ValidationDataPOEItem&) = delete;
    ValidationDataPOEItem& operator=(const ValidationDataPOEItem&) = delete;

    CryptTime GetTime() const { return m_time; }
    int GetKind() const { return m_kind; }
    const X509Certificate* GetCertificate() const { return m_kind == Certificate ? m_cert.get() : nullptr; }
    const X509Crl* GetCrl() const { return m_kind == Crl ? m_crl.get() : nullptr; }
    const QelOcsp2Lib::OcspResponse* GetOcsp() const { return m_kind == Ocsp ? m_ocsp.get() : nullptr; }
    const ByteArray* GetSignatureValue() const { return m_kind == SignatureValue ? m_value.get() : nullptr; }
    const ByteArray* GetTimeStampToken() const
    {
        return m_kind == SignatureTimeStamp || m_kind == ArchiveTimeStamp ? m_value.get() : nullptr;
    }

    // Keeps the earlier of the two times; 0 (stored or offered) counts as
    // none.
    void LowerTime(CryptTime time);
    // Deletes the object; the kind becomes None.
    void Release();

private:
    CryptTime m_time = 0;
    int m_kind = None;
    std::unique_ptr<X509Certificate> m_cert;
    std::unique_ptr<X509Crl> m_crl;
    std::unique_ptr<QelOcsp2Lib::OcspResponse> m_ocsp;
    std::unique_ptr<ByteArray> m_value;
};

class ValidationDataStore {
public:
    ValidationDataStore() = default;
    ValidationDataStore(const ValidationDataStore&) = delete;
    ValidationDataStore& operator=(const ValidationDataStore&) = delete;
    virtual ~ValidationDataStore();

    // Adds a copy, or lowers the time of the equal object already held;
    // returns the entry that holds it.
    const ValidationDataPOEItem& AddCertificate(const X509Certificate& cert, const CryptTime* time);
    const ValidationDataPOEItem& AddCrl(const X509Crl& crl, const CryptTime* time);
    const ValidationDataPOEItem& AddOcspResponse(const QelOcsp2Lib::OcspResponse& response, const CryptTime* time);
    // Time-stamp tokens by their DER: 3 signature, 4 archive time stamps.
    const ValidationDataPOEItem& AddKind3(const ByteArray& token, const CryptTime* time);
    const ValidationDataPOEItem& AddKind4(const ByteArray& token, const CryptTime* time);
    const ValidationDataPOEItem& AddKind5(const ByteArray& signatureValue, const CryptTime* time);

    // True with the stored time when an equal object is held; `time` is left
    // alone otherwise.
    bool FindCertificate(const X509Certificate& cert, CryptTime& time) const;
    bool FindCertificate(const X509* cert, CryptTime& time) const;
    bool FindCrl(const X509_CRL* crl, CryptTime& time) const;
    bool FindKind3(const ByteArray& token, CryptTime& time) const;
    bool FindKind4(const ByteArray& token, CryptTime& time) const;
    bool FindKind5(const ByteArray& signatureValue, CryptTime& time) const;

    // The entries of one kind, in the order they were added.
    const std::vector<std::unique_ptr<ValidationDataPOEItem>>& GetItems(int kind) const;

private:
    const ValidationDataPOEItem& AddBytes(int kind, const ByteArray& bytes, const CryptTime* time);
    bool FindBytes(int kind, const ByteArray& bytes, CryptTime& time) const;

    std::vector<std::unique_ptr<ValidationDataPOEItem>> m_lists[6];
};

} // namespace QelCrypt2Lib
