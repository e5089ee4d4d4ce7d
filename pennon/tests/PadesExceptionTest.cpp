// The PAdES library's messages in its three languages.
#include <pades/PadesException.h>

#include <gtest/gtest.h>

#include <memory>

using QelPades2Lib::PadesException;

TEST(PadesExceptionTest, MessagesByCodeAndLanguage)
{
    const struct {
        int32_t code;
        int language;
        std::wstring text;
    } cases[] = {
        {104, 0, L"Typ podpisu nen\u00ED podporov\u00E1n."},
        {104, 1, L"Typ podpisu nie je podporovan\u00FD."},
        {104, 2, L"Signature type not supported."},
        {104, 7, L"Signature type not supported."},
        {104, -1, L"Signature type not supported."},
        {0, 2, L"No error occured."},
        {131, 2, L"Deinitialiaztion failed."},
        {143, 1, L"Uplat\u0148ovanie caution period pre zistenie stavu revokaci certifik\u00E1tu."},
        {145, 0, L"Nebyl nalezen po\u017Eadovan\u00FD certifik\u00E1t."},
        {99, 2, L"Unknown error."},
        {146, 0, L"Nezn\u00E1m\u00E1 chyba."},
        {146, 1, L"Nezn\u00E1ma chyba."},
        {-5, 2, L"Unknown error."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PadesException(c.code).GetMessage(c.language), c.text) << c.code << "/" << c.language;
}

TEST(PadesExceptionTest, DescriptionIsEnglishAndCopiesKeepCodeAndText)
{
    const PadesException e(104, L"Nepodporovan\u00FD typ podpisu");
    EXPECT_EQ(e.GetErrorDescription(), L"Signature type not supported.");
    EXPECT_EQ(QelPades2Lib::PadesErrorStatus(e.GetCode()), static_cast<int32_t>(0x87850068u));
    std::unique_ptr<qelstd::QelException> clone(e.Clone());
    ASSERT_NE(dynamic_cast<PadesException*>(clone.get()), nullptr);
    EXPECT_EQ(clone->GetErrorNumber(), 104);
    EXPECT_EQ(clone->GetErrorMessage(), L"Nepodporovan\u00FD typ podpisu");
    try {
        clone->ReThrow();
        ADD_FAILURE() << "not thrown";
    } catch (const PadesException& thrown) {
        EXPECT_EQ(thrown.GetCode(), 104);
    }
}
