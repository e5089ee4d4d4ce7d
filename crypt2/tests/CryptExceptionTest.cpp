#include "crypt2/CryptException.h"
#include "crypt2/InnerException.h"
#include "crypt2/OcspException.h"
#include "crypt2/QelExceptionWrapper.h"
#include <tsp/TspException.h>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace QelCrypt2Lib;

namespace {

struct CodeText {
    int code;
    const wchar_t* text;
};

// Every code of the table, and codes around its gaps.
const CodeText kTable[] = {
    {101, L"An internal error."},
    {102, L"Invalid parameter value."},
    {103, L"Out of bounds."},
    {104, L"Out of memory."},
    {105, L"Signer's certificate is not set."},
    {106, L"Cannot use the signer's certificate private key."},
    {107, L"Unable to read private key."},
    {108, L"ASN.1 encoding error."},
    {109, L"ASN.1 decoding error."},
    {110, L"Base64 encoding error."},
    {111, L"Base64 decoding error."},
    {112, L"PKCS12 decoding error."},
    {113, L"Algorithm not supported."},
    {114, L"Invalid message format."},
    {115, L"No message is present."},
    {116, L"Hash generation error."},
    {117, L"Certificate chain verification error."},
    {118, L"Certificate or one of the certificates in the certificate chain is not time valid."},
    {119, L"Certificate or one of the certificates in the certificate chain does not have a valid signature."},
    {120, L"Add signer error."},
    {121, L"No content is present."},
    {122, L"Invalid signature."},
    {123, L"The signature attribute signing time not found."},
    {124, L"The signature attribute signing time occurs more than once."},
    {125, L"Signing error."},
    {126, L"Cannot find a smart card reader."},
    {127, L"The smart card is not inserted."},
    {128, L"User action aborted."},
    {129, L"The card cannot be accessed because the maximum number of PIN entry attempts has been reached."},
    {130, L"The card cannot be accessed because the wrong PIN was presented."},
    {131, L"Password contains invalid characters"},
    {132, L"Incorrect password."},
    {133, L"PKCS12 parsing error."},
    {134, L"The signature attribute signing certificate not found."},
    {135, L"The signature attribute signing certificate occurs more than once."},
    {136, L"The hash value is not correct."},
    {137, L"Add signature attribute error."},
    {138, L"No signer was present."},
    {139, L"Signer's certificate not found."},
    {140, L"Signature verification error."},
    {141, L"The signature attribute content type not found."},
    {142, L"The signature attribute content type occurs more than once."},
    {143, L"Corresponding signature attribute does not match the content type."},
    {144, L"Corresponding signature attribute does not match the signing certificate."},
    {145, L"Certificate or certificate chain is not valid for its proposed usage."},
    {146, L"The certificate chain is not complete."},
    {147, L"The revocation status of the certificate or one of the certificates in the certificate chain is unknown."},
    {148, L"Certificate or certificate chain is based on an untrusted root."},
    {149, L"Trust for this certificate or one of the certificates in the certificate chain has been revoked."},
    {150, L"Certificate or one of the certificates in the certificate chain was rejected."},
    {151, L"Applying a cautionary period for obtaining the revocation status of a certificate."},
    {152, L"Method call is invalid for the object's current state."},
    {153, L"There is no sign policy."},
    {154, L"The signature attribute sign policy identifier not found."},
    {155, L"The signature attribute sign policy identifier occurs more than once."},
    {156, L"The signature unsigned attribute ats-hash-index-v3 not found."},
    {157, L"The signature unsigned attribute ats-hash-index-v3 occurs more than once."},
    {158, L"The timestamp time is higher than verify time."},
    {159, L"ATSHashIndex value of certificate field does not match."},
    {160, L"ATSHashIndex value of crl field does not match."},
    {161, L"ATSHashIndex value of unsigned attr field does not match."},
    {162, L"ATSHashIndex hash algorithm is from hash algorithm in archive time stamp."},
    {163, L"No validation process found."},
    {164, L"Certificate POE is higher than certificate's issuer revocation time."},
    {165, L"The signature attribute mime type not found."},
    {166, L"The signature attribute mime type occurs more than once."},
    {167, L"Certificate POE not found."},
    {168, L"Signature policy is not time valid."},
    {169, L"Signature type invalid."},
    {170, L"Signature's attribute info mismatch."},
    {171, L"Signature's certificate chain info mismatch."},
    {172, L"Signature or certificate algorithm mismatch."},
    {173, L"Signature policy rule is not supported yet."},
    {174, L"Signature policy revocation mode is no supported."},
    {175, L"Signature policy format mismatch."},
    {176, L"OID of signature policy in CMS is not equal to used verifier signature policy."},
    {177, L"Unsupported validation process."},
    {178, L"The signature attribute certificate references not found."},
    {179, L"The signature attribute certificate references occurs more than once."},
    {180, L"Not yet implemented."},
    {181, L"The signature attribute revocation references not found."},
    {182, L"The signature attribute revocation references occurs more than once."},
    {183, L"The signature attribute certificate values not found."},
    {184, L"The signature attribute certificate values occurs more than once."},
    {185, L"The signature attribute revocation values not found."},
    {186, L"The signature attribute revocation values occurs more than once."},
    {187, L"Cannot retrieve the necessary validation data."},
    {188, L"Failed to derive a key."},
    {189, L"Encrypt error."},
    {190, L"Decrypt error."},
    {500, L"Error while communicating with the CRL service."},
    {501, L"CRL service unavailable."},
    {502, L"Invalid CRL service response."},
    {503, L"CRL service communication timeout expired."},
    {504, L"CRL or one of the CRLs in the certificate chain is not time valid."},
    {505, L"CRL or one of the CRLs in the certificate chain does not have a valid signature."},
    {506, L"CRL issuer certificate not found."},
    {600, L"Connection to get signature policy exceeded time out."},
    {601, L"User aborted signature policy download."},
    {602, L"SignaturePolicy download connect failed."},
    {603, L"Signature policy unavailable for download."},
    {604, L"Error in response to signature policy download request."},
    {0, L"Unspecified error"},
    {-1, L"Unspecified error"},
    {100, L"Unspecified error"},
    {191, L"Unspecified error"},
    {499, L"Unspecified error"},
    {507, L"Unspecified error"},
    {599, L"Unspecified error"},
    {605, L"Unspecified error"},
};

} // namespace

TEST(CryptException, EveryCodeHasItsTableText)
{
    for (const auto& entry : kTable) {
        const CryptException e(entry.code, L"detail");
        EXPECT_EQ(e.GetErrorDescription(), entry.text) << "code " << entry.code;
        EXPECT_EQ(e.GetInternalErrorDescription(entry.code), entry.text) << "code " << entry.code;
        EXPECT_EQ(e.GetCode(), entry.code);
    }
}

TEST(CryptException, KeepsDetailAndMapsToStatus)
{
    try {
        ThrowCryptException(118, L"notAfter passed");
        FAIL() << "nothing thrown";
    } catch (const CryptException& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"notAfter passed");
        EXPECT_EQ(e.GetErrorDescription(),
                  L"Certificate or one of the certificates in the certificate chain is not time valid.");
        EXPECT_EQ(CryptErrorStatus(e.GetCode()), 0x87810076u);
    }
    const CryptException noMessage(102, static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(noMessage.GetErrorMessage(), L"");
}

TEST(CryptException, CloneAndRethrowKeepTypeAndValues)
{
    const TimeStampException original(7, 158, L"late");
    std::unique_ptr<qelstd::QelException> clone(original.Clone());
    try {
        clone->ReThrow();
        FAIL() << "nothing thrown";
    } catch (const TimeStampException& e) {
        EXPECT_EQ(e.GetExtra(), 7);
        EXPECT_EQ(e.GetCode(), 158);
        EXPECT_EQ(e.GetErrorMessage(), L"late");
    }
    CryptException assigned(101, L"a");
    assigned = CryptException(500, L"b");
    EXPECT_EQ(assigned.GetCode(), 500);
    EXPECT_EQ(assigned.GetErrorDescription(), L"Error while communicating with the CRL service.");
}

namespace {

template <class Thrower>
void Capture(InnerExceptionHolder& holder, Thrower thrower)
{
    try {
        thrower();
    } catch (...) {
        CaptureInnerException(holder);
    }
}

} // namespace

TEST(InnerException, KeepsOnlyTheFirstFailure)
{
    InnerExceptionHolder holder;
    RethrowInnerException(holder); // nothing held: returns
    Capture(holder, [] { throw CryptException(117, L"first"); });
    Capture(holder, [] { throw QelOcsp2Lib::OcspException(3, L"second", L"ocsp"); });
    try {
        RethrowInnerException(holder);
        FAIL() << "nothing thrown";
    } catch (const CryptException& e) {
        EXPECT_EQ(e.GetCode(), 117);
        EXPECT_EQ(e.GetErrorMessage(), L"first");
    }
}

TEST(InnerException, RethrowsForeignFailuresWithTheirOwnTypes)
{
    {
        InnerExceptionHolder holder;
        Capture(holder, [] { throw QelTsp2Lib::TspException(108, L"tsa"); });
        ASSERT_TRUE(holder.IsSet());
        EXPECT_EQ(holder.Get()->GetErrorNumber(), 108);
        EXPECT_EQ(holder.Get()->GetErrorDescription(), L"Hash is not correct.");
        EXPECT_THROW(RethrowInnerException(holder), QelTsp2Lib::TspException);
        try {
            RethrowInnerException(holder);
        } catch (const CryptException&) {
            FAIL() << "a time-stamp failure came back as CryptException";
        } catch (const QelTsp2Lib::TspException& e) {
            EXPECT_EQ(e.GetErrorMessage(), L"tsa");
        }
    }
    {
        InnerExceptionHolder holder;
        Capture(holder, [] { throw TimeStampOcspException(4, L"ts-ocsp", L"d"); });
        EXPECT_THROW(RethrowInnerException(holder), TimeStampOcspException);
    }
    {
        InnerExceptionHolder holder;
        Capture(holder, [] { throw QelOcsp2Lib::OcspException(5, L"ocsp", L"d"); });
        EXPECT_THROW(RethrowInnerException(holder), QelOcsp2Lib::OcspException);
    }
}

TEST(InnerException, StandardExceptionIsHeldAs101AndKeepsItsText)
{
    InnerExceptionHolder holder;
    Capture(holder, [] { throw std::runtime_error("disk on fire"); });
    ASSERT_TRUE(holder.IsSet());
    EXPECT_EQ(holder.Get()->GetErrorNumber(), 101);
    EXPECT_EQ(holder.Get()->GetErrorMessage(), L"");
    EXPECT_EQ(holder.Get()->GetErrorDescription(), L"");
    try {
        RethrowInnerException(holder);
        FAIL() << "nothing thrown";
    } catch (const qelstd::QelException&) {
        FAIL() << "the wrapper itself was thrown";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "disk on fire");
    }
}

TEST(InnerException, CopiesAndSetReplaceTheHeldException)
{
    InnerExceptionHolder holder;
    SetInnerException(holder, CryptException(109, L"a"));
    SetInnerException(holder, CryptException(111, L"b"));
    InnerExceptionHolder copy;
    copy = holder;
    holder.Clear();
    EXPECT_FALSE(holder.IsSet());
    ASSERT_TRUE(copy.IsSet());
    EXPECT_EQ(copy.Get()->GetErrorNumber(), 111);
    EXPECT_THROW(RethrowInnerException(copy), CryptException);
}

TEST(QelExceptionWrapper, CloneKeepsInnerAndDescription)
{
    const QelExceptionWrapper<QelTsp2Lib::TspException> wrapper(QelTsp2Lib::TspException(101, L"m"), 9,
                                                                L"outer", L"wrapped");
    std::unique_ptr<qelstd::QelException> clone(wrapper.Clone());
    EXPECT_EQ(clone->GetErrorNumber(), 9);
    EXPECT_EQ(clone->GetErrorMessage(), L"outer");
    EXPECT_EQ(clone->GetErrorDescription(), L"wrapped");
    EXPECT_THROW(clone->ReThrow(), QelTsp2Lib::TspException);
}
