// Validation data of a CAdES signer: the chain of its certificate built at
// the time of its earliest signature time stamp, written as complete
// references (CAdES-C) and, unless only references are asked for, as
// certificate and revocation values (CAdES-X-L).
#include "cms/SignedCades.h"

#include "../../src/LogTime.h"
#include "crypt2/CryptException.h"
#include "crypt2/CryptHash.h"
#include "crypt2/X509Chain.h"
#include "crypt2/X509ChainPolicy.h"

#include <tsp/TspCertificate.h>
#include <tsp/TspTimeStamp.h>

#include <algorithm>
#include <memory>

namespace QelCrypt2Lib {

namespace {

// These repeat the constants of the same names in SignedCadesSignerInfo.cpp. Each file has its own
// set with internal linkage, and they must agree: the attributes are looked for here under these
// values and fetched by the getters there under the others.
const char kCertificateRefs[] = "1.2.840.113549.1.9.16.2.21";
const char kRevocationRefs[] = "1.2.840.113549.1.9.16.2.22";
const char kCertificateValues[] = "1.2.840.113549.1.9.16.2.23";
const char kRevocationValues[] = "1.2.840.113549.1.9.16.2.24";
// Counted in seconds, as the subtraction of times in RequireTsaValidity expects.
constexpr CryptTime kDay = 86400;

} // namespace

// The TSA certificate must remain valid for at least a full day after the stamp was made. With a
// stamp at 1000000, an expiry at 1086399 leaves 86399 seconds and throws 187, while 1086400 leaves
// exactly one day and passes. A token without a TSA certificate throws 114.
void SignedCades::SignerInfo::RequireTsaValidity(const QelTsp2Lib::TspTimeStamp& token, const char* operation) const
{
    const QelTsp2Lib::TspCertificate* tsa = token.GetTsaCertificate();
    if (!tsa) {
        if (m_pCadesLogger->IsErrorEnabled())
            m_pCadesLogger->ErrorF(L"%hs: No TSA certificate in timestamp found!", operation);
        ThrowCryptException(114, L"SignedCades::SignerInfo - pTsaCert=NULL");
    }
    const CryptTime time = token.GetGenTime();
    if (tsa->GetNotAfter() - time < kDay) {
        if (m_pCadesLogger->IsErrorEnabled())
            m_pCadesLogger->ErrorF(L"%hs: Time difference (TsaCert.NotAfter:%hs - VerifyTime:%hs) is less than 24 hours "
                                   L"before TSA certificate expires",
                                   operation, LogTime(tsa->GetNotAfter()).c_str(), LogTime(time).c_str());
        ThrowCryptException(187, L"");
    }
}

// Each stamp is handled at its own generation time, not at one common time. The list is worked
// through in order, so when a later stamp fails the check, the earlier ones already have their
// data.
void SignedCades::SignerInfo::AddValidationDataToTimeStamps(const std::vector<const TimeStampAttribute*>& timeStamps,
                                                            X509ChainPolicy* chainPolicy, bool refsOnly)
{
    for (const TimeStampAttribute* stamp : timeStamps) {
        RequireTsaValidity(stamp->GetTimeStamp(), "AddValidationDataToTimeStamps");
        const CryptTime genTime = stamp->GetTimeStamp().GetGenTime();
        // A generation time of 0 counts as unknown and is passed on as null instead of as a real
        // moment.
        stamp->AddValidationData(chainPolicy, genTime != 0 ? &genTime : nullptr, refsOnly);
    }
}

// Builds the signer's chain and stores what it yields: references always, values and the message's
// own certificate and revocation lists only when `refsOnly` is false. Attributes are added as it
// goes, so an exception can leave some of them in place.
void SignedCades::SignerInfo::AddValidationData(X509ChainPolicy* chainPolicy, const CryptTime* verifyTime,
                                                bool refsOnly)
{
    if (m_pCadesLogger->IsDebugEnabled())
        m_pCadesLogger->DebugF(L"Adding validation data... (RefsOnly=%ls)", refsOnly ? L"true" : L"false");
    if (!chainPolicy) {
        m_pCadesLogger->Error(L"AddValidationData: Bad parameter - pChainPolicy is null");
        ThrowCryptException(102, L"SignedCades::SignerInfo - pChainPolicy=NULL");
    }
    // The purpose and caution period are changed on a copy, because the caller passes the same
    // policy on for its time stamps and for the other signers.
    X509ChainPolicy policy(*chainPolicy);
    policy.SetPurpose(0);
    CryptTime time = 0;
    // A non-zero time from the caller comes first, then the earliest signature time stamp. With
    // neither, the time stays 0 and the policy keeps the caller's revocation settings.
    if (verifyTime && *verifyTime != 0) {
        time = *verifyTime;
    } else if (!GetTimeStamps().empty()) {
        // The earliest signature time stamp fixes the time.
        const TimeStampAttribute* earliest = nullptr;
        // The comparison is strict, so of two equally early stamps the first in the list is kept.
        for (const TimeStampAttribute& stamp : GetTimeStamps())
            if (!earliest || TimeStampAttribute::Compare(&stamp, earliest) < 0)
                earliest = &stamp;
        RequireTsaValidity(earliest->GetTimeStamp(), "AddValidationData");
        time = earliest->GetTimeStamp().GetGenTime();
    }
    if (time != 0) {
        policy.SetCheckRevocationThisUpdate(true);
        CautionPeriod oneSecond;
        oneSecond.seconds = 1;
        policy.SetDefaultCautionPeriod(oneSecond);
    }
    X509Chain chain(&policy);
    chain.Build(GetSignerCertificate(), time);
    qelstd::QelVector<X509Certificate> certificates = chain.GetElementCertificates();
    const qelstd::QelVector<X509Crl> crls = chain.GetElementCrls();
    const qelstd::QelVector<QelOcsp2Lib::OcspResponse> responses = chain.GetElementOcspResponses();
    // This happens before the first certificate is removed from the list below, so the message
    // receives the whole chain, the signer's certificate included.
    if (!refsOnly) {
        m_pCades->AddCertificates(certificates);
        m_pCades->AddCrls(crls);
        m_pCades->AddOcspResponses(responses);
    }
    // The signer's own certificate is not referenced.
    if (!certificates.empty())
        certificates.erase(certificates.begin());
    // The references are hashed with the signer's own digest algorithm. By now the list lacks the
    // signer's certificate: a chain of three leaves two to reference, and a chain of one leaves an
    // empty list, which cannot raise the level below.
    const int hashType = CryptHash::GetHashTypeByNid(GetHashAlgorithm());
    // Existing references are kept, so going from type 4 to type 5 adds values beside them. A new
    // attribute is read back from the signer, so the member shows what was actually stored.
    if (!HasUnsignedAttribute(kCertificateRefs)) {
        AddUnsignedAttribute(CertificateRefsAttribute(certificates, hashType));
        m_CertificateRefsAttr = CertificateRefsAttribute(GetCertificateRefsAttr());
    }
    if (!HasUnsignedAttribute(kRevocationRefs)) {
        AddUnsignedAttribute(RevocationRefsAttribute(crls, responses, hashType));
        m_RevocationRefsAttr = RevocationRefsAttribute(GetRevocationRefsAttr());
    }
    if (!refsOnly) {
        // A second values attribute would make the getter throw on every later parse, so one that
        // already exists is refused with 137.
        if (HasUnsignedAttribute(kCertificateValues)) {
            m_pCadesLogger->Error(L"AddValidationData: Unsigned attribute certificate values already exists");
            ThrowCryptException(137, L"");
        }
        AddUnsignedAttribute(CertificateValuesAttribute(certificates));
        m_CertificateValuesAttr = CertificateValuesAttribute(GetCertificateValuesAttr());
        if (HasUnsignedAttribute(kRevocationValues)) {
            m_pCadesLogger->Error(L"AddValidationData: Unsigned attribute revocation values already exists");
            ThrowCryptException(137, L"");
        }
        AddUnsignedAttribute(RevocationValuesAttribute(crls, responses));
        m_RevocationValuesAttr = RevocationValuesAttribute(GetRevocationValuesAttr());
    }
    // The same rule as in ParseCades: without a signature time stamp the added data does not
    // change the level or the marks.
    if (GetTimeStamps().empty())
        return;
    if (!m_CertificateRefsAttr.GetCertificateIdentifiers().empty() &&
        (!m_RevocationRefsAttr.GetCrlIdentifiers().empty() || !m_RevocationRefsAttr.GetOcspIdentifiers().empty()))
        m_nCadesLevel = !m_CertificateValuesAttr.GetCertificates().empty() &&
                                (!m_RevocationValuesAttr.GetCrls().empty() ||
                                 !m_RevocationValuesAttr.GetOcspResponses().empty())
                            ? 5
                            : 4;
    // With `refsOnly` true nothing was added to the message above, so this holds only if the
    // message already carried certificates and revocation data.
    if (CarriesRevocationData()) {
        m_vProfiles.push_back(m_vArchiveV2TimeStamps.empty() ? 2 : 3);
        m_vProfiles.push_back(6);
    }
}

} // namespace QelCrypt2Lib
