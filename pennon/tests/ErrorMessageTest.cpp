// The texts of the status codes, as the host reads them with
// OvkGetErrorMessage.
#include "ExceptionStatus.h"
#include "OutputBuffers.h"

#include <pennon/QelPennon.h>

#include <certmgr/Exceptions.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Asks OvkGetErrorMessage for the texts of status codes and compares both the returned status and
// the text. MessageOf makes the call, copies the text into an Answer and releases the library's
// buffer, so the tests handle plain values and own nothing. The upper sixteen bits of a code
// choose the family and the lower sixteen the error within it, and the tables try known, unknown
// and boundary values of both halves. The card test takes the longer path, from a thrown exception
// to a status and from there to its text.
struct Answer {
    int32_t status;
    std::u16string text;
    bool isNull;
};

Answer MessageOf(int32_t code, int32_t second = 0)
{
    // The output starts as address 1, which is never read, so isNull becomes true only when the
    // function itself writes null.
    char16_t* out = reinterpret_cast<char16_t*>(uintptr_t{1});
    // Braced initializers run from left to right, so the call has filled out before it is compared
    // with null.
    Answer answer{OvkGetErrorMessage(code, second, &out), u"", out == nullptr};
    // After a failed call out may still hold the address 1, which can neither be copied from nor
    // released.
    if (answer.status == 0 && out != nullptr) {
        answer.text = out;
        EXPECT_EQ(OvkFreeBuffer(out), 0);
    }
    return answer;
}

TEST(ErrorMessageTest, EachFamilyGivesItsLibrarysText)
{
    // The codes are kept unsigned because 0x87860000 does not fit a positive int32_t, and they are
    // cast at the call. The three 0x8786 codes share one text whatever their lower half, while
    // 0x87840033 shows the fallback text of a family that has texts of its own.
    const struct {
        uint32_t code;
        std::u16string text;
    } cases[] = {
        {0x87860000u, u"QelPDFCore:No error description available, PDFCore error"},
        {0x87860015u, u"QelPDFCore:No error description available, PDFCore error"},
        {0x8786FFFFu, u"QelPDFCore:No error description available, PDFCore error"},
        {0x87850068u, u"QelPades2:Signature type not supported."},
        {0x87850069u, u"QelPades2:Not implemented yet."},
        {0x87850082u, u"QelPades2:Initialization failed."},
        {0x87850063u, u"QelPades2:Unknown error."},
        {0x87810076u, u"QelCrypt2:Certificate or one of the certificates in the certificate chain is not time valid."},
        {0x878100BFu, u"QelCrypt2:Unspecified error"},
        {0x87840005u, u"QelCertMgrc:Cryptoki error: General error"},
        {0x87840006u, u"QelCertMgrc:Cryptoki error: Function failed for unknown reasons"},
        {0x878400E0u, u"QelCertMgrc:Cryptoki error: No card in reader"},
        {0x87840033u, u"QelCertMgrc:Cryptoki error: Unknown error code"},
    };
    for (const auto& c : cases) {
        const Answer answer = MessageOf(static_cast<int32_t>(c.code));
        EXPECT_EQ(answer.status, 0) << std::hex << c.code;
        EXPECT_EQ(answer.text, c.text) << std::hex << c.code;
    }
}

// A card error carries the PKCS#11 result code of the card or the module;
// its own exception code (0 as the certificate manager throws it) is not the
// status.
TEST(ErrorMessageTest, CardErrorsAreReportedByTheirPkcs11ResultCode)
{
    // The lower half of the status is the PKCS#11 result: CKR_DEVICE_REMOVED is 0x32 and gives
    // 0x87840032. The last case has exception code 7, which must leave no trace in 0x87840030.
    const struct {
        int32_t exceptionCode;
        CK_RV resultCode;
        uint32_t status;
        std::u16string text;
    } cases[] = {
        {0, CKR_DEVICE_REMOVED, 0x87840032u, u"QelCertMgrc:Cryptoki error: Card removed"},
        {0, CKR_TOKEN_NOT_PRESENT, 0x878400E0u, u"QelCertMgrc:Cryptoki error: No card in reader"},
        {7, CKR_DEVICE_ERROR, 0x87840030u, u"QelCertMgrc:Cryptoki error: Device error"},
    };
    for (const auto& c : cases) {
        const QelCertMgrc::Exceptions::CardError error(c.exceptionCode, L"", c.resultCode);
        EXPECT_EQ(static_cast<uint32_t>(QelPennon::CardErrorStatus(error)), c.status);
        int32_t status = 0;
        try {
            error.ReThrow();
        } catch (...) {
            // The status is taken from the exception being handled, so this call has to stay
            // inside the catch block. The card's own status must win over the OVK_NTE_FAIL passed
            // in.
            status = QelPennon::CurrentExceptionStatus(OVK_NTE_FAIL);
        }
        EXPECT_EQ(static_cast<uint32_t>(status), c.status);
        EXPECT_EQ(MessageOf(status).text, c.text);
    }
}

TEST(ErrorMessageTest, TimeStampAndHttpFamiliesGiveTheirTablesTexts)
{
    // Codes without an entry fall back to the family's unspecified error, both at the ends
    // (0x87830000, 0x8783FFFF) and in a gap such as 0x8787008C, which lies between two codes with
    // texts.
    const struct {
        uint32_t code;
        std::u16string text;
    } cases[] = {
        {0x87830065u, u"QelTsp2:An internal error."},
        {0x87830066u, u"QelTsp2:Bad parameter value."},
        {0x8783006Fu, u"QelTsp2:Time is not within five minutes of the system clock."},
        {0x87830077u, u"QelTsp2:The content of the encodedToken buffer is not recognized as a valid encoded "
                      u"timestamp token."},
        {0x87830083u, u"QelTsp2:Password contains invalid characters"},
        {0x8783008Au, u"QelTsp2:The hash size is not correct."},
        {0x8783008Bu, u"QelTsp2:Unspecified error"},
        {0x87830000u, u"QelTsp2:Unspecified error"},
        {0x8783FFFFu, u"QelTsp2:Unspecified error"},
        {0x87870065u, u"QelHttpClient:An internal error."},
        {0x87870074u, u"QelHttpClient:Invalid response."},
        {0x87870078u, u"QelHttpClient:HTTP(s) Service Unavailable - http status code 503."},
        {0x8787008Bu, u"QelHttpClient:Unable to read public key.."},
        {0x8787008Cu, u"QelHttpClient:Unspecified error"},
        {0x87870096u, u"QelHttpClient:Not yet implemented."},
        {0x87870000u, u"QelHttpClient:Unspecified error"},
    };
    for (const auto& c : cases) {
        const Answer answer = MessageOf(static_cast<int32_t>(c.code));
        EXPECT_EQ(answer.status, 0) << std::hex << c.code;
        EXPECT_EQ(answer.text, c.text) << std::hex << c.code;
    }
}

TEST(ErrorMessageTest, CodesOfNoFamilyHaveNoText)
{
    // 0x8782 and 0x8788 lie right beside families that do have texts, so a family test that is too
    // wide would show here.
    for (uint32_t code : {0u, 0x80090026u, 0x80090027u, 0x87820001u, 0x8782FFFFu, 0x87880001u, 0x12345678u}) {
        const Answer answer = MessageOf(static_cast<int32_t>(code));
        EXPECT_EQ(answer.status, OVK_NTE_NOT_FOUND) << std::hex << code;
        EXPECT_TRUE(answer.isNull) << std::hex << code;
    }
    // The code itself has a text, so the null output is the only reason for the refusal.
    EXPECT_EQ(OvkGetErrorMessage(0x87850068, 0, nullptr), OVK_NTE_INVALID_PARAMETER);
}

TEST(ErrorMessageTest, SecondArgumentIsIgnored)
{
    for (int32_t second : {0, 1, 2, 7, -1, 0x7FFFFFFF})
        EXPECT_EQ(MessageOf(static_cast<int32_t>(0x87850068u), second).text,
                  u"QelPades2:Signature type not supported.");
}

} // namespace
