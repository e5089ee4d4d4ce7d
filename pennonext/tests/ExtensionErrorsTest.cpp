// The extension's exception: texts and statuses of every code, its text
// form, copies and re-throws.
#include "OvkxException.h"

#include <gtest/gtest.h>

#include <memory>

using QelPennonExt::OvkxException;

TEST(OvkxExceptionTest, CodesHaveTheirTextsAndStatuses)
{
    const struct {
        int32_t code;
        const wchar_t* text;
        uint32_t status;
    } kCases[] = {
        {0, L"No error occured.", 0},
        {100, L"Invalid parameter value.", 0x87820011},
        {101, L"An internal error.", 0x878200ff},
        {102, L"Method call is invalid for the object's current state.", 0x8782000a},
        {103, L"Unspecified error", 0x878200ff},
        {104, L"Base64 decoding error.", 0x87820016},
        {105, L"Base64 encoding error.", 0x87820016},
        {106, L"Could not read or write a file.", 0x87820015},
        {107, L"Not implemented.", 0x878200ff},
        {108, L"Invalid path.", 0x87820018},
        {109, L"Required XML element not found.", 0x87820018},
        {110, L"Required element's attribute not found.", 0x87820018},
        {111, L"Value of XML element/attribut is not valid.", 0x87820018},
        {112, L"Error while parsing XML.", 0x87820018},
        {113, L"Signer's certificate not found.", 0x87820008},
        {114, L"Signer's certificate not found in store.", 0x87820009},
        {115, L"Signer's certificate not valid.", 0x87820019},
        {116, L"Unspecified error", 0x878200ff},
        {-1, L"Unspecified error", 0x878200ff},
    };
    for (const auto& c : kCases) {
        const OvkxException error(c.code);
        EXPECT_EQ(error.GetErrorDescription(), c.text) << c.code;
        EXPECT_EQ(static_cast<uint32_t>(error.GetErrorCode()), c.status) << c.code;
    }
}

TEST(OvkxExceptionTest, TextFormShowsCodeMessageAndDescription)
{
    const std::wstring empty = OvkxException(104).ToString();
    EXPECT_NE(empty.find(L"ErrorNumber: 104"), std::wstring::npos) << empty;
    EXPECT_NE(empty.find(L"ErrorMessage: <no message>"), std::wstring::npos) << empty;
    EXPECT_NE(empty.find(L"ErrorDescription: Base64 decoding error."), std::wstring::npos) << empty;
    const std::wstring given = OvkxException(108, L"PathAppend() failed").ToString();
    EXPECT_NE(given.find(L"ErrorMessage: PathAppend() failed"), std::wstring::npos) << given;
}

TEST(OvkxExceptionTest, CloneAndRethrowKeepCodeAndMessage)
{
    const OvkxException original(109, L"Date");
    std::unique_ptr<qelstd::QelException> copy(original.Clone());
    EXPECT_EQ(copy->GetErrorNumber(), 109);
    EXPECT_EQ(copy->GetErrorMessage(), L"Date");
    try {
        copy->ReThrow();
        FAIL() << "no throw";
    } catch (const OvkxException& thrown) {
        EXPECT_EQ(thrown.GetErrorCode(), original.GetErrorCode());
        EXPECT_EQ(thrown.GetErrorMessage(), L"Date");
    }
    try {
        QelPennonExt::ThrowOvkxException(100, nullptr);
    } catch (const OvkxException& thrown) {
        EXPECT_EQ(thrown.GetErrorNumber(), 100);
        EXPECT_TRUE(thrown.GetErrorMessage().empty());
    }
}
