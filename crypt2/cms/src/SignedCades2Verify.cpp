// Long-term verification of a signed CAdES message: every object met gets
// its proof of existence in a validation data store, archive time stamps v3
// and signature time stamps move those times back, and the signer's
// certificate is judged at the time its signature is proven to have existed.
#include "cms/SignedCades2.h"

#include "../../src/LogTime.h"
#include "KeepingChain.h"
#include "SignerDerParts.h"
#include "crypt2/CryptException.h"
#include "crypt2/CryptHash.h"
#include "crypt2/InnerException.h"
#include "crypt2/ValidationDataStore.h"
#include "crypt2/VerifierCms.h"
#include "crypt2/VerifierTimeStamp.h"
#include "crypt2/X509ChainPolicy.h"
#include "crypt2/X509Store.h"

#include <tsp/TspTimeStamp.h>

#include <openssl/cms.h>

#include <algorithm>
#include <ctime>

namespace QelCrypt2Lib {

namespace {

// Verifies each signer by collecting times of existence in a ValidationDataStore and then checking
// the signer's certificate at the time found for its signature. VerifyDigest drives the work: it
// enters what the message holds at the verification time, checks the signature, then the archive
// time stamps, then the signature time stamps. Each stamp that verifies adds its own time for what
// it covers, and later steps look their times up in the same store. This makes the order of the
// steps part of the result. Failures of archive stamps stay in their own results, while other
// failures are thrown at the end.
const char kTstInfo[] = "1.2.840.113549.1.9.16.1.4";

CryptTime NowIfZero(CryptTime time)
{
    // A time of 0 means that none was set, so the current time is used.
    return time != 0 ? time : static_cast<CryptTime>(std::time(nullptr));
}

// The ATS hash index forms, in the order a token's attributes are looked for.
enum IndexForm { kIndexV1, kIndexV2, kIndexV3 };
// Indexed by IndexForm, so both lists must keep the same order.
const char* const kIndexOids[] = {"0.4.0.1733.2.5", "0.4.0.19122.1.4", "0.4.0.19122.1.5"};

void Append(ByteArray& to, const ByteArray& bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

} // namespace

int SignedCades2::Verify(const VerifierCades& verifier, ValidationDataStore* store, int type)
{
    StartVerification("Verify", verifier, *m_pCades2Logger);
    // A signer that fails throws, which ends the loop and leaves the signers after it unverified.
    // The count is therefore returned only when no signer has thrown.
    for (SignerInfo& signer : *m_pvCades2Signers)
        signer.Verify(verifier, store, type);
    return static_cast<int>(m_pvCades2Signers->size());
}

void SignedCades2::SignerInfo::Verify(const VerifierCades& verifier, ValidationDataStore* store, int type)
{
    m_pCades2Logger->Info(L"Verify()");
    VerifyDigest(DigestContent(), verifier, store, type);
}

// The type limits how far the check goes: above 1 it includes signature time stamps, above 2 the
// message's certificates, CRLs and OCSP responses, above 3 archive time stamps. With type 3, for
// example, archive stamps in the message are left out.
void SignedCades2::SignerInfo::VerifyDigest(const ByteArray& hash, const VerifierCades& verifier,
                                            ValidationDataStore* callerStore, int type)
{
    const CryptTime verifyTime = NowIfZero(verifier.GetVerifyTime());
    if (m_pCades2Logger->IsInfoEnabled()) {
        const X509Certificate& cert = GetSignerCertificate();
        m_pCades2Logger->InfoF(L"VerifyDigest(Signer:%ls VerifyOption:%d VerifyTime: %hs)",
                               cert.IsEmpty() ? L"" : cert.GetSubjectString(kNamePrintFlags).c_str(),
                               verifier.GetVerifyOption(), LogTime(verifyTime).c_str());
    }
    X509ChainPolicy* chainPolicy = verifier.GetChainPolicy();
    // Checking the whole chain needs a policy to build it by, so this combination is refused
    // before any earlier result is cleared.
    if (verifier.GetVerifyOption() == VerifierCades::cptVerifyWholeChain && !chainPolicy)
        Fail(L"VerifyDigest: GetVerifyOption() == VerifierCades::cptVerifyWholeChain && GetChainPolicy() == NULL", 102,
             L"GetVerifyOption() == VerifierCades::cptVerifyWholeChain && GetChainPolicy() == NULL");
    ClearResult();
    // Type 0 asks for everything the signer carries, as ParseCades2 rated it.
    if (type == 0)
        type = m_nLevel2;
    if (!GetCmsSigner())
        Fail(L"VerifyDigest: Signer is not present.", 138);
    RenewVerificationData(type > 1 && !GetTimeStamps().empty());
    // One result slot per archive stamp, or none at all when archive stamps are not part of this
    // run, so results of an earlier run do not remain.
    m_pvArchiveVerificationData.reset(type > 3 && !m_vArchiveV3TimeStamps.empty()
                                          ? new std::vector<TimeStampVerificationData>(m_vArchiveV3TimeStamps.size())
                                          : nullptr);

    // The signer's certificate: attached, else the verifier's or the
    // store's as the chain policy allows.
    const uint32_t flags = chainPolicy ? chainPolicy->GetChainBuildMode() : 0;
    // The certificate already set in the CMS signer wins, then the one of this view. Without a
    // chain policy the flags are 0 and neither of the two searches below takes place.
    X509* attached = nullptr;
    CMS_SignerInfo_get0_algs(GetCmsSigner(), nullptr, &attached, nullptr, nullptr);
    X509* certificate = attached ? attached : GetSignerCertificate().GetX509();
    qelstd::QelVector<X509Certificate> stored;
    // Bit 0x1 allows the verifier's certificates as a source.
    if (!certificate && (flags & 0x1))
        certificate = FindSignerCertificate(GetCmsSigner(), verifier.GetSignerCertificates());
    // Either 0x2 or 0x4 allows the search in the caller's store, although only 0x4 lets that store
    // serve the rest of the verification.
    if (!certificate && (flags & 0x6) && callerStore) {
        for (const auto& item : callerStore->GetItems(ValidationDataPOEItem::Certificate))
            if (item->GetCertificate())
                stored.push_back(*item->GetCertificate());
        certificate = FindSignerCertificate(GetCmsSigner(), stored);
    }
    if (!certificate)
        Fail(L"VerifyDigest: Signer's certificate not found.", 139);
    if (!attached) {
        // OpenSSL takes its own reference here. Reading the pointer back gives one held by the
        // signer, which no longer depends on the list it was found in.
        CMS_SignerInfo_set1_signer_cert(GetCmsSigner(), certificate);
        CMS_SignerInfo_get0_algs(GetCmsSigner(), nullptr, &certificate, nullptr, nullptr);
    }

    std::unique_ptr<ValidationDataStore> ownStore;
    ValidationDataStore* store = callerStore;
    // Without bit 0x4 a private store is used for this run, and the times entered below do not
    // reach the caller's store.
    if (!store || !(flags & 0x4)) {
        ownStore.reset(new ValidationDataStore());
        store = ownStore.get();
    }
    // Everything the message holds exists at least now.
    store->AddKind5(GetSignature(), &verifyTime);
    store->AddCertificate(X509Certificate(certificate, X509Duplicate), &verifyTime);
    // Signature stamps go in as kind 3 and archive stamps as kind 4, keyed by the token's DER. The
    // lookups before each stamp is verified use the same kind and key.
    if (type > 1)
        for (const TimeStampAttribute& stamp : GetTimeStamps())
            store->AddKind3(stamp.GetTokenDer(), &verifyTime);
    if (type > 3)
        for (const TimeStampAttribute& stamp : m_vArchiveV3TimeStamps)
            store->AddKind4(stamp.GetTokenDer(), &verifyTime);
    // Two conditions apply: the type must reach the level with validation data, and the policy
    // must allow the message as a source through 0x2.
    if (type > 2 && (flags & 0x2)) {
        for (const X509Certificate& cert : GetOwner()->GetCertificates())
            store->AddCertificate(cert, &verifyTime);
        for (const X509Crl& crl : GetOwner()->GetCrls())
            store->AddCrl(crl, &verifyTime);
        for (const QelOcsp2Lib::OcspResponse& response : GetOwner()->GetOcspResponses())
            store->AddOcspResponse(response, &verifyTime);
    }

    // A message whose content is time stamp information is itself a token, so its signer is
    // checked for the time stamping purpose below.
    const bool timeStampToken = GetOwner()->GetContentType() == kTstInfo;
    // A local copy, because the purpose may be changed for a token and the caller's policy must
    // not change with it.
    X509ChainPolicy policy = chainPolicy ? *chainPolicy : X509ChainPolicy();
    X509MemoryStore policyTrust;
    // Cleared so that the policy check near the end acts only on a policy loaded during this run.
    SetLoadedSignaturePolicy(nullptr);
    // Holds a failure of the signature or its time stamps until the certificate has been checked
    // as well, so that the certificate's results are filled in even for a bad signature.
    InnerExceptionHolder pending;
    try {
        // Thrown inside the block on purpose: the certificate check still runs before this error
        // reaches the caller.
        if (hash.empty())
            Fail(L"VerifyDigest: Content hash is empty", 121);
        VerifySignedParts(verifier, hash, certificate, timeStampToken, chainPolicy ? &policy : nullptr, &policyTrust);
        // A failed archive time stamp stays in its own result.
        if (type > 3 && !m_vArchiveV3TimeStamps.empty() && VerifyArchiveTimeStamps(verifier, *store, hash, certificate))
            SetResultBits(0x20);
        // Comes after the archive stamps, because they can add earlier times for the signature
        // time stamps, which are then verified at those times.
        if (type > 1 && !GetTimeStamps().empty()) {
            VerifySignatureTimeStamps(verifier, *store, certificate);
            SetResultBits(0x8);
        }
    } catch (...) {
        CaptureInnerException(pending);
    }
    try {
        if (timeStampToken)
            policy.SetPurpose(X509_PURPOSE_TIMESTAMP_SIGN);
        const int option = verifier.GetVerifyOption();
        if (option == 1 || option == 2) {
            CheckCertificateAtProvenTime(certificate, option, policy, *store);
            // Each result bit is set only after its step returned without throwing: 0x2 for the
            // certificate, 0x8 for signature time stamps, 0x20 when every archive stamp verified.
            SetResultBits(0x2);
        }
        if (GetLoadedSignaturePolicy()) {
            // The certificate check stores the proven time. If that check was not requested and no
            // time is set, the verification time is used.
            const CryptTime* proven = GetVerificationData()->GetVerificationTime();
            VerifySignaturePolicy(verifier, proven ? *proven : verifyTime);
        }
    } catch (...) {
        // When both parts failed, the earlier failure is the one reported; the certificate's own
        // error goes out only if nothing was pending.
        RethrowInnerException(pending);
        throw;
    }
    // The certificate passed, but a failure kept from the first part must still reach the caller.
    RethrowInnerException(pending);
}

void SignedCades2::SignerInfo::CheckCertificateAtProvenTime(X509* certificate, int option, X509ChainPolicy& policy,
                                                            ValidationDataStore& store)
{
    VerificationData& data = GetOwnVerificationData();
    CryptTime proven = 0;
    // The time comes from the store, not straight from the verifier. VerifyDigest entered the
    // signature at the verification time, and stamps that verified have since added their own
    // times for it.
    store.FindKind5(GetSignature(), proven);
    data.SetVerificationTime(&proven);
    const X509Certificate copy(certificate, X509Duplicate);
    // The chain goes into the signer's verification data, where the caller can read it afterwards.
    KeepingChain(data, [&](X509Chain** chain) {
        copy.Verify(option == 2 ? 2 : 1, &proven, &policy, &store, nullptr, chain);
    });
}

void SignedCades2::SignerInfo::VerifySignatureTimeStamps(const VerifierCades& verifier, ValidationDataStore& store,
                                                         X509* signerCertificate)
{
    m_pCades2Logger->Debug(L"VerifySignatureTimeStamps()");
    if (GetTimeStamps().empty())
        Fail(L"VerifySignatureTimeStamps: Bad parameter - attrs is empty", 102,
             L"SignedCades::SignerInfo - attrs.IsEmpty()");
    if (GetSignature().empty())
        Fail(L"VerifySignatureTimeStamps: No signature data.", 122);
    // A signature time stamp covers the signature value, not the content, so this value is the
    // message each stamp is checked against.
    const ByteArray message = GetSignature();
    WalkSignatureTimeStamps(GetTimeStamps(), [&](TimeStampVerificationData& data, const TimeStampAttribute& stamp) {
        // Each stamp is judged at the time the store has for its own token, which an archive stamp
        // may have proven to be earlier than the verification time.
        CryptTime time = 0;
        store.FindKind3(stamp.GetTokenDer(), time);
        data.SetVerificationTime(&time);
        VerifySignatureTimeStamp(&data, verifier, &store, message);
    });
    // The time stamp that verified proves the signature at its time.
    const TimeStampVerificationData* verified = GetTimeStampVerificationData();
    // With no verified stamp there is no time to add, and the signature keeps what the store
    // already has.
    if (!verified || !verified->GetTimeStamp())
        return;
    const CryptTime genTime = verified->GetTimeStamp()->GetGenTime();
    store.AddKind5(GetSignature(), &genTime);
    // The certificate must have existed when the signature was stamped, so it receives the same
    // time.
    if (signerCertificate)
        store.AddCertificate(X509Certificate(signerCertificate, X509Duplicate), &genTime);
}

void SignedCades2::SignerInfo::VerifySignatureTimeStamp(TimeStampVerificationData* data, const VerifierCades& verifier,
                                                        ValidationDataStore* store, const ByteArray& message)
{
    m_pCades2Logger->Debug(L"VerifySignatureTimeStamp()");
    if (!data)
        Fail(L"VerifySignatureTimeStamp: Bad parameter - data == NULL", 102, L"VerifySignatureTimeStamp - data == NULL");
    // The caller passes the time inside data; 0 stands for a time that was not set.
    const CryptTime time = data->GetVerificationTime() ? *data->GetVerificationTime() : 0;
    if (m_pCades2Logger->IsDebugEnabled())
        m_pCades2Logger->DebugF(L"VerifySignatureTimeStamp(VerifyTime: %hs)", LogTime(time).c_str());
    if (!data->GetTimeStamp())
        Fail(L"VerifySignatureTimeStamp: Bad parameter - data->timestamp == NULL", 102);
    // Removes the chain of an earlier check, so that it is not taken for the result of this one if
    // verification fails.
    data->SetChain(nullptr);
    VerifierTimeStamp timeStampVerifier(data->GetTimeStamp());
    // The verifier is shared by all stamps and is const, so the time of this stamp is set on a
    // copy.
    VerifierCades settings(verifier);
    settings.SetVerifyTime(time);
    KeepingChain(*data, [&](X509Chain** chain) { timeStampVerifier.Verify(message, settings, store, chain); });
}

bool SignedCades2::SignerInfo::VerifyArchiveTimeStamps(const VerifierCades& verifier, ValidationDataStore& store,
                                                       const ByteArray& hash, X509* signerCertificate)
{
    m_pCades2Logger->Debug(L"VerifyArchiveTimeStamps()");
    if (m_vArchiveV3TimeStamps.empty())
        Fail(L"VerifyArchiveTimeStamps: Bad parameter - attrs is empty", 102,
             L"SignedCades2::SignerInfo - attrs.IsEmpty()");
    if (GetSignature().empty())
        Fail(L"VerifyArchiveTimeStamps: No signature data.", 122);
    // Pointers are sorted instead of the stamps, which leaves the member list in the order of the
    // signer's attributes.
    std::vector<const TimeStampAttribute*> order;
    for (const TimeStampAttribute& stamp : m_vArchiveV3TimeStamps)
        order.push_back(&stamp);
    // Stamps that compare equal keep their attribute order, so the sequence is the same on each
    // run.
    std::stable_sort(order.begin(), order.end(), [](const TimeStampAttribute* a, const TimeStampAttribute* b) {
        return TimeStampAttribute::Compare(a, b) < 0;
    });
    // Slot i belongs to the i-th stamp of the sorted order, not of the member list. Read the stamp
    // from the slot itself when matching results to stamps.
    if (!m_pvArchiveVerificationData || m_pvArchiveVerificationData->size() != order.size())
        m_pvArchiveVerificationData.reset(new std::vector<TimeStampVerificationData>(order.size()));
    bool allVerified = true;
    for (size_t i = 0; i < order.size(); ++i) {
        TimeStampVerificationData& data = (*m_pvArchiveVerificationData)[i];
        data.SetTimeStamp(&order[i]->GetTimeStamp());
        CryptTime time = 0;
        // Looked up inside the loop rather than before it, because a stamp verified earlier in the
        // loop may have added a time for this token.
        store.FindKind4(order[i]->GetTokenDer(), time);
        data.SetVerificationTime(&time);
        try {
            VerifyArchiveTimeStamp(&data, verifier, &store, hash, signerCertificate);
        } catch (const qelstd::QelException&) {
            // The error stays in this stamp's slot and the loop goes on. With three stamps of
            // which the second fails, the third is still checked and the method returns false.
            CaptureInnerException(data.GetInnerException());
            allVerified = false;
        } catch (...) {
            m_pCades2Logger->Error(
                L"Unrecognized exception occured during the archive timestamp verification process.");
            // Exceptions of other types are not treated as a verification result and end the whole
            // loop.
            throw;
        }
    }
    return allVerified;
}

// Checks one stamp in three steps: its hash index against this message, its imprint against the
// rebuilt input, and its token at the given time. Times are added to the store only after all
// three have passed.
void SignedCades2::SignerInfo::VerifyArchiveTimeStamp(TimeStampVerificationData* data, const VerifierCades& verifier,
                                                      ValidationDataStore* store, const ByteArray& hash,
                                                      X509* signerCertificate)
{
    m_pCades2Logger->Debug(L"VerifyArchiveTimeStamp()");
    if (!data)
        Fail(L"VerifyArchiveTimeStamp: Bad parameter - tsDataValidation == NULL", 102,
             L"VerifyArchiveTimeStamp - tsDataValidation == NULL");
    const CryptTime time = data->GetVerificationTime() ? *data->GetVerificationTime() : 0;
    if (m_pCades2Logger->IsDebugEnabled())
        m_pCades2Logger->DebugF(L"VerifyArchiveTimeStamp(VerifyTime: %hs)", LogTime(time).c_str());
    if (!data->GetTimeStamp())
        Fail(L"VerifyArchiveTimeStamp: Bad parameter - tsDataValidation->timestamp == NULL", 102,
             L"VerifyArchiveTimeStamp - tsDataValidation->timestamp == NULL");
    if (!store)
        Fail(L"VerifyArchiveTimeStamp: Bad parameter - store == NULL", 102);
    data->SetChain(nullptr);
    // The token is itself a signed message, so it is decoded with the same class to reach the
    // unsigned attributes of its signer.
    const std::vector<unsigned char> tokenDer = data->GetTimeStamp()->Export(true);
    SignedCades2 token;
    token.Decode(ByteArray(tokenDer.begin(), tokenDer.end()));
    if (token.GetSignerCount() == 0)
        Fail(L"VerifyArchiveTimeStamp: pTsaSigners is empty", 139, L"pTsaSigners->IsEmpty()");
    // The hash index is read from signer 0, so the token must have exactly one; none gives code
    // 139 and several give 114.
    if (token.GetSignerCount() > 1)
        Fail(L"VerifyArchiveTimeStamp: Multiple TSA signers found.", 114, L"pTsaSigners->GetSize() > 1");

    // The first index form the authority's signer carries.
    const SignerInfo& tsa = *token.GetSigner(0);
    // Kept beside the parsed index because the attribute's encoded value goes into the imprint. It
    // belongs to token, which must stay alive until the input has been built.
    X509_ATTRIBUTE* indexAttribute = nullptr;
    std::unique_ptr<ATSHashIndexAttributeBase> index;
    // Presence is tested first, since the getters throw for a missing attribute. If a token
    // carries more than one form, the first in this order is used, and a form that occurs twice
    // still makes its getter throw.
    if (tsa.GetUnsignedAttrCount(kIndexOids[kIndexV1]) > 0)
        index = tsa.ParseATSHashIndex(indexAttribute = tsa.GetATSHashIndex());
    else if (tsa.GetUnsignedAttrCount(kIndexOids[kIndexV2]) > 0)
        index = tsa.ParseATSHashIndexV2(indexAttribute = tsa.GetATSHashIndexV2());
    else if (tsa.GetUnsignedAttrCount(kIndexOids[kIndexV3]) > 0)
        index = tsa.ParseATSHashIndexV3(indexAttribute = tsa.GetATSHashIndexV3());
    if (!index)
        Fail(L"VerifyArchiveTimeStamp: atsHashIndexAttr=NULL", 109);
    // The hashes listed in the index must use the algorithm of the token's imprint; a difference
    // gives code 162.
    const int hashType = data->GetTimeStamp()->GetMessageImprint().first;
    if (index->GetHashAlgorithm() != hashType)
        Fail(L"VerifyArchiveTimeStamp: atsHashIndexAttr.GetHashAlgorithm() != atsHashAlg", 162);

    // The index against this message and signer.
    std::unique_ptr<STACK_OF(X509_ATTRIBUTE), void (*)(STACK_OF(X509_ATTRIBUTE)*)> unsignedAttributes(
        sk_X509_ATTRIBUTE_new_null(), [](STACK_OF(X509_ATTRIBUTE)* s) { sk_X509_ATTRIBUTE_free(s); });
    // The stack only borrows the attributes from the signer. Its deleter frees the stack alone, as
    // freeing the elements would break the message.
    for (int i = 0; unsignedAttributes && i < CMS_unsigned_get_attr_count(GetCmsSigner()); ++i)
        sk_X509_ATTRIBUTE_push(unsignedAttributes.get(), CMS_unsigned_get_attr(GetCmsSigner(), i));
    index->VerifyCertificatesAndRevocations(GetOwner()->GetCertificates(), GetOwner()->GetCrls(),
                                            GetOwner()->GetOcspResponses(), unsignedAttributes.get());

    // The same algorithm is used to hash attached content for the input as for the imprint itself.
    const ByteArray input = ArchiveImprintInput(hash, hashType, indexAttribute);
    VerifierTimeStamp timeStampVerifier(data->GetTimeStamp());
    VerifierCades settings(verifier);
    settings.SetVerifyTime(time);
    KeepingChain(*data, [&](X509Chain** chain) { timeStampVerifier.Verify(input, settings, store, chain); });

    // What the index covers, the signature and its certificate existed at
    // the archive time stamp's time.
    const CryptTime genTime = data->GetTimeStamp()->GetGenTime();
    // Reached only if the token verified, because a failure above throws. A stamp that fails
    // therefore adds no times.
    std::vector<const TimeStampAttribute*> archives;
    for (const TimeStampAttribute& stamp : m_vArchiveV3TimeStamps)
        archives.push_back(&stamp);
    // All archive stamps are handed over together with the signature stamps and the validation
    // data; the index decides what receives this stamp's time.
    index->AddValidationDataToStore(GetOwner()->GetCertificates(), GetOwner()->GetCrls(),
                                    GetOwner()->GetOcspResponses(), GetSignatureTimeStamps(), archives, genTime, store);
    store->AddKind5(GetSignature(), &genTime);
    if (signerCertificate)
        store->AddCertificate(X509Certificate(signerCertificate, X509Duplicate), &genTime);
}

// Rebuilds the bytes the archive stamp was made over: content type, content hash, the signer's
// fields and the hash index. The signer's unsigned attributes are not appended themselves; they
// are compared through the index instead.
ByteArray SignedCades2::SignerInfo::ArchiveImprintInput(const ByteArray& hash, int hashType,
                                                        X509_ATTRIBUTE* index) const
{
    SignerDerParts parts;
    // The message is encoded again and this signer is found in it by its signature value, which
    // gives the fields as DER.
    if (!ReadSignerDerParts(m_pCades2->Encode(), GetSignature(), parts))
        Fail(L"VerifyArchiveTimeStamp: pContentType == NULL", 101);
    ByteArray input = parts.contentType;
    // Detached content is not in the message, so the hash passed down from VerifyDigest stands in
    // for it. Attached content is hashed here with the stamp's algorithm, and the passed hash is
    // not used.
    if (parts.detached) {
        if (hash.empty())
            Fail(L"VerifyArchiveTimeStamp: nContentLen <= 0", 102);
        Append(input, hash);
    } else {
        if (parts.content.empty())
            Fail(L"VerifyArchiveTimeStamp: nContentLen <= 0", 101);
        CryptHash contentHash(hashType);
        contentHash.Update(parts.content);
        ByteArray digest;
        contentHash.Final(digest);
        Append(input, digest);
    }
    // The order is part of the hashed input: swapping two fields would change the digest and no
    // stamp would match.
    for (const ByteArray* part : {&parts.version, &parts.sid, &parts.digestAlgorithm, &parts.signedAttrs,
                                  &parts.signatureAlgorithm, &parts.signature})
        Append(input, *part);
    // Only the attribute's first value is used, without the type and the set around it. OpenSSL
    // returns null when there is no value.
    ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(index, 0);
    if (!value)
        Fail(L"VerifyArchiveTimeStamp: strSeq == NULL", 109, L"VerifyArchiveTimeStamp - strSeq == NULL");
    // A null pointer makes OpenSSL allocate the buffer, which must then be released with
    // OPENSSL_free.
    unsigned char* der = nullptr;
    const int size = i2d_ASN1_TYPE(value, &der);
    if (size <= 0 || !der) {
        // Freed before Fail, because Fail throws and the release below would not be reached.
        OPENSSL_free(der);
        Fail(L"VerifyArchiveTimeStamp: hashIndex == NULL", 109, L"VerifyArchiveTimeStamp - hashIndex == NULL");
    }
    input.insert(input.end(), der, der + size);
    OPENSSL_free(der);
    return input;
}

} // namespace QelCrypt2Lib
