/*
 * Maps the extension's small error codes to a description and to the status that the exports
 * return. Both lookups go through one table, keyed by the number that the base class stores.
 */
#include "OvkxException.h"

namespace QelPennonExt {
namespace {

struct CodeEntry {
    int32_t code;
    const wchar_t* description;
    uint32_t status;
};

// A code without an entry gets the defaults of the two lookups: 103 reads "Unspecified error" and
// yields 0x878200ff. Several codes may share a status, so the status does not lead back to the
// code.
const CodeEntry kCodes[] = {
    {0, L"No error occured.", 0},
    {100, L"Invalid parameter value.", 0x87820011},
    {101, L"An internal error.", 0x878200ff},
    {102, L"Method call is invalid for the object's current state.", 0x8782000a},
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
};

const CodeEntry* Find(int32_t code)
{
    for (const CodeEntry& entry : kCodes)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

} // namespace

OvkxException::OvkxException(int32_t code, const std::wstring& message)
    : qelstd::QelException(code, message.c_str())
{
}

std::wstring OvkxException::GetErrorDescription() const
{
    const CodeEntry* entry = Find(errorNumber_);
    return entry != nullptr ? entry->description : L"Unspecified error";
}

qelstd::QelException* OvkxException::Clone() const
{
    // The caller owns the copy.
    return new OvkxException(*this);
}

void OvkxException::ReThrow() const
{
    // Throws a copy of the full type, so a handler for OvkxException matches even when the caller
    // holds a reference to the base class.
    throw OvkxException(*this);
}

int32_t OvkxException::GetErrorCode() const
{
    const CodeEntry* entry = Find(errorNumber_);
    // The statuses have the top bit set, so as int32_t they are negative: test for failure with !=
    // 0, not > 0.
    return static_cast<int32_t>(entry != nullptr ? entry->status : 0x878200ffu);
}

void ThrowOvkxException(int32_t code, const wchar_t* message)
{
    // Constructing a wide string from a null pointer is undefined, hence the replacement by an
    // empty text.
    throw OvkxException(code, message != nullptr ? message : L"");
}

} // namespace QelPennonExt
