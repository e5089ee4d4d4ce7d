/*
 * Verifies a time stamp against a message or its digest: imprint, time, signer certificate,
 * signature and certificate chain. Verify hashes the message and calls VerifyDigest, whose two
 * forms differ in the message class and end in VerifyDigestWith. Failures follow two rules. A
 * deferred one is held while the remaining checks run, and an immediate one ends the work but
 * gives way to a failure held earlier. The caller thus sees the first failure, while the chain can
 * still be handed out for a stamp that fails.
 */
#include "crypt2/VerifierTimeStamp.h"

#include "crypt2/CryptException.h"
#include "crypt2/CryptHash.h"
#include "crypt2/CryptLogging.h"
#include "crypt2/InnerException.h"
#include "crypt2/VerifierCms.h"
#include "crypt2/X509Chain.h"

#include <cms/SignedCades2.h>
#include <cms/TimeStampAttribute.h>
#include <cms/TspTimeStampView.h>

#include <common/TimeStampSigner.h>

#include <openssl/cms.h>
#include <openssl/err.h>

#include <ctime>
#include <memory>

namespace QelCrypt2Lib {
namespace {

// A failure of the block is held when it is the first; the work goes on.
template <typename Block>
void Deferred(InnerExceptionHolder& held, Block block)
{
    try {
        block();
    } catch (...) {
        // Must be called inside the handler, as it rethrows the current exception to identify it.
        CaptureInnerException(held);
    }
}

// A failure of the block ends the operation; an earlier one goes first.
template <typename Block>
void Immediate(const InnerExceptionHolder& held, Block block)
{
    try {
        block();
    } catch (...) {
        // With a failure held this call throws it and the next line is not reached; with none held
        // it returns and the current exception goes on.
        RethrowInnerException(held);
        throw;
    }
}

} // namespace

// The time stamp is borrowed and must outlive this object or the next Clear().
VerifierTimeStamp::VerifierTimeStamp(const VerifiableTimeStamp* timeStamp)
    : m_timeStamp(timeStamp), m_logger(CryptLogDomain(), L"VerifierTimeStamp")
{
}

// Here m_view owns an adapter around the TSP object and m_timeStamp points to it. Members are
// initialised in the order of their declaration, so m_view must be declared before m_timeStamp.
VerifierTimeStamp::VerifierTimeStamp(const QelTsp2Lib::TspTimeStamp* timeStamp)
    : m_view(timeStamp ? new TspTimeStampView(*timeStamp) : nullptr), m_timeStamp(m_view.get()),
      m_logger(CryptLogDomain(), L"VerifierTimeStamp")
{
}

VerifierTimeStamp::~VerifierTimeStamp() = default;

void VerifierTimeStamp::Clear()
{
    // The pointer goes first because it may point into m_view. Afterwards every verification
    // throws 101.
    m_timeStamp = nullptr;
    m_view.reset();
}

SignedCades2* VerifierTimeStamp::CreateSignedCades2() const
{
    return new SignedCades2();
}

void VerifierTimeStamp::RequireTimeStamp(const char* function) const
{
    if (m_timeStamp)
        return;
    if (m_logger.IsErrorEnabled())
        m_logger.ErrorF(L"%s: Invalid operation - timestamp is not set", function);
    ThrowCryptException(101, L"_timestamp == NULL");
}

ByteArray VerifierTimeStamp::Digest(const ByteArray& message, InnerExceptionHolder& held) const
{
    if (m_logger.IsDebugEnabled())
        m_logger.Debug(L"Verify()");
    // Outside the deferred block on purpose: without a time stamp nothing further can be checked,
    // so this failure ends the call at once.
    RequireTimeStamp("Verify");
    ByteArray digest;
    Deferred(held, [&] {
        if (message.empty()) {
            if (m_logger.IsErrorEnabled())
                m_logger.Error(L"Verify: Bad parameter - msg is empty");
            ThrowCryptException(102, L"TimeStampAttribute - msg.IsEmpty()");
        }
        CryptHash hash(m_timeStamp->GetImprintHashType());
        hash.Update(message);
        ByteArray out;
        hash.Final(out);
        // Assigned as the last step, so a failure anywhere above returns an empty digest.
        digest = out;
    });
    return digest;
}

void VerifierTimeStamp::Verify(const ByteArray& message, const VerifierCades& verifier, ValidationDataStore* store,
                               X509Chain** chainOut)
{
    InnerExceptionHolder held;
    const ByteArray digest = Digest(message, held);
    // With an empty message, Digest holds 102 for the message and returns an empty digest.
    // VerifyDigest then fails with its own 102 for the hash, and Immediate throws the held one, so
    // the caller learns of the message.
    Immediate(held, [&] { VerifyDigest(digest, verifier, store, chainOut); });
    RethrowInnerException(held);
}

void VerifierTimeStamp::Verify(const ByteArray& message, const VerifierCades& verifier, CryptTime* genTimeOut,
                               X509Chain** chainOut)
{
    InnerExceptionHolder held;
    const ByteArray digest = Digest(message, held);
    Immediate(held, [&] { VerifyDigest(digest, verifier, genTimeOut, chainOut); });
    RethrowInnerException(held);
}

void VerifierTimeStamp::VerifyDigest(const ByteArray& digest, const VerifierCades& verifier,
                                     ValidationDataStore* store, X509Chain** chainOut)
{
    if (m_logger.IsDebugEnabled())
        m_logger.Debug(L"VerifyDigest()");
    RequireTimeStamp("VerifyDigest");
    std::unique_ptr<SignedCades2> message(CreateSignedCades2());
    // This form has no time output, hence the nullptr; true selects the error texts of the store
    // form.
    VerifyDigestWith(digest, verifier, nullptr, chainOut, *message, true,
                     [&](SignedCades2& m) { m.Verify(verifier, store, 0); });
}

void VerifierTimeStamp::VerifyDigest(const ByteArray& digest, const VerifierCades& verifier, CryptTime* genTimeOut,
                                     X509Chain** chainOut)
{
    if (m_logger.IsDebugEnabled())
        m_logger.Debug(L"VerifyDigest()");
    RequireTimeStamp("VerifyDigest");
    std::unique_ptr<SignedCades> message(verifier.CreateSignedCades());
    if (!message)
        ThrowCryptException(101, L"CreateSignedCades()=NULL");
    VerifyDigestWith(digest, verifier, genTimeOut, chainOut, *message, false,
                     [&](SignedCades& m) { m.Verify(verifier, 0); });
}

template <typename Message, typename VerifyMessage>
void VerifierTimeStamp::VerifyDigestWith(const ByteArray& digest, const VerifierCades& verifier, CryptTime* genTimeOut,
                                         X509Chain** chainOut, Message& message, bool storeForm,
                                         VerifyMessage verifyMessage)
{
    // Logs and throws; the code after each call relies on it not returning.
    const auto fail = [&](const wchar_t* line, int code, const wchar_t* text) {
        if (m_logger.IsErrorEnabled())
            m_logger.Error(line);
        ThrowCryptException(code, text);
    };
    InnerExceptionHolder held;
    // The first failure ends this block, not the verification: a stamp time that is too late (158)
    // skips the output of the time and the imprint comparison, but the token is still decoded and
    // verified below.
    Deferred(held, [&] {
        if (digest.empty())
            fail(L"VerifyDigest: Bad parameter - hash is empty", 102, L"TimeStampAttribute - hash.IsEmpty()");
        if (chainOut)
            *chainOut = nullptr;
        // 0 means now in both forms.
        const CryptTime verifyTime =
            verifier.GetVerifyTime() != 0 ? verifier.GetVerifyTime() : static_cast<CryptTime>(std::time(nullptr));
        if (verifier.GetTimeStampTimeCheck()) {
            // Equal times pass: with verify time 1000, a stamp of 1000 is accepted and one of 1001
            // gives 158.
            if (m_timeStamp->GetGenTime() > verifyTime)
                fail(L"VerifyDigest: Verify time is not valid - timestamp's time is higher than verify time.", 158, L"");
        } else if (m_logger.IsDebugEnabled()) {
            m_logger.Debug(L"VerifyDigest: TS time with VerifyTime comparision disabled.");
        }
        if (genTimeOut && !storeForm)
            *genTimeOut = m_timeStamp->GetGenTime();
        if (m_timeStamp->GetImprint() != digest)
            fail(L"VerifyDigest: hash != stamp_hash", 136, L"TimeStampAttribute - hash != stamp_hash");
    });
    // Points into message and is non-null once the next block has passed, since every other
    // outcome there throws. The later blocks use it without a test.
    SignedCadesSignerInfo* signer = nullptr;
    // Immediate because the checks below need exactly one signer with a certificate.
    Immediate(held, [&] {
        const ByteArray token = m_timeStamp->Export(true);
        message.Decode(token.data(), token.size());
        const size_t signers = message.GetSignerInfoCount();
        if (signers == 0) {
            if (storeForm)
                fail(L"VerifyDigest: pTsaSigners is empty", 139, L"pTsaSigners->IsEmpty()");
            fail(L"VerifyDigest: TsaSigners is empty", 139, L"TsaSigners is empty");
        }
        if (signers > 1)
            fail(L"VerifyDigest: Multiple TSA signers found.", 114,
                 storeForm ? L"pTsaSigners->GetSize() > 1" : L"Tsa Signers count > 1");
        signer = message.GetSignerInfo(0);
        if (!signer)
            fail(L"VerifyDigest: TsaSigners is empty", 139, L"TsaSigners is empty");
        if (!signer->GetSignatureTimeStamps().empty())
            fail(L"VerifyDigest: tsa_signer.GetSignatureTimeStamps() is not empty", 114,
                 L"tsa_signer.GetSignatureTimeStamps() > 0");
        if (!signer->GetCertificate().GetX509())
            fail(L"VerifyDigest: tsa_signer.GetCertificate() is null", 114, L"tsa_cert.GetX509() = NULL");
    });
    // The check every time-stamp verifier makes, stricter than the message's
    // own matching (which reads only the version 1 attribute when both are
    // there and passes over issuers that are no directory names): the
    // signer's certificate is one for time stamping alone (145), and each
    // signing-certificate attribute of the token names it (144).
    const ByteArray token = m_timeStamp->Export(true);
    // The decoder advances the pointer it gets, so it is given a copy of the start address.
    const unsigned char* in = token.data();
    const std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
        d2i_CMS_ContentInfo(nullptr, &in, static_cast<long>(token.size())), CMS_ContentInfo_free);
    // A token that does not parse here is no error yet; cms stays null and named() reports it as
    // 144.
    ERR_clear_error();
    const auto named = [&](const STACK_OF(X509)* path) {
        if (!cms || qelstd::CheckTimeStampSigner(cms.get(), signer->GetCertificate().GetX509(), path) !=
                        qelstd::TimeStampSignerFault::None)
            fail(L"VerifyDigest: the signing-certificate attribute does not name tsa_cert", 144, L"");
    };
    Deferred(held, [&] {
        // The usage is tested first, so a certificate failing both tests is reported with 145.
        if (!qelstd::HasTimeStampingUsageOnly(signer->GetCertificate().GetX509()))
            fail(L"VerifyDigest: tsa_cert error", 145, L"");
        // No path exists before the message is verified, so this first pass runs without one; the
        // pass after verification supplies it.
        named(nullptr);
    });
    const auto handOutChain = [&] {
        const X509Chain* chain = signer->GetVerificationChain();
        // The caller gets a clone of its own, because the signer's chain goes away with the
        // message.
        if (chainOut && chain)
            *chainOut = chain->Clone();
    };
    Immediate(held, [&] {
        try {
            verifyMessage(message);
        } catch (...) {
            // The chain is handed out on failure too, so that the caller can see which path was
            // tried.
            handOutChain();
            throw;
        }
        handOutChain();
    });
    // Where the message's verification took a certificate path, the further
    // certificates the attributes name are of that path.
    Deferred(held, [&] {
        const X509Chain* chain = signer->GetVerificationChain();
        if (!chain || chain->GetElementCount() == 0)
            return;
        // Frees the stack but not the certificates in it, which still belong to the chain.
        const std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> path(
            sk_X509_new_null(), [](STACK_OF(X509)* p) { sk_X509_free(p); });
        for (size_t i = 0; i < chain->GetElementCount(); ++i)
            if (!path || !sk_X509_push(path.get(), chain->GetElement(i).GetCertificate().GetX509()))
                ThrowCryptException(101, L"sk_X509_push() failed");
        named(path.get());
    });
    // Reached when no immediate step failed. A stamp with a wrong imprint (136) and a wrong key
    // usage (145) throws 136 here, the one held first.
    RethrowInnerException(held);
}

} // namespace QelCrypt2Lib
