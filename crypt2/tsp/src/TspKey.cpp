/*
 * Adds key type checks and this library's error codes to ClientKeyView. Imports run in the base
 * class first and are then judged by CheckType, while FromEvpPkey picks the RSA or EC class for an
 * existing key.
 */
#include "tsp/TspKey.h"

#include "tsp/TspException.h"

namespace QelTsp2Lib {

TspKey::TspKey() : ClientKeyView(L"TspKey", {102, 104, 130, 131, 132, 115, 133}) {}

void TspKey::Fail(int code, const std::wstring& message) const
{
    ThrowTspException(code, message);
}

// An AcceptedType of 0 turns the check off. A key of the wrong type is freed before 115 is thrown,
// so the object does not keep it.
void TspKey::CheckType()
{
    if (AcceptedType() != 0 && GetKey() && EVP_PKEY_get_base_id(GetKey()) != AcceptedType()) {
        Free();
        ThrowTspException(115);
    }
}

void TspKey::ImportPem(const char* pem, const wchar_t* password)
{
    ClientKeyView::ImportPem(pem, password);
    CheckType();
}

void TspKey::ImportPfx(const unsigned char* data, long size, const wchar_t* password)
{
    ClientKeyView::ImportPfx(data, size, password);
    CheckType();
}

EVP_PKEY* TspKey::UpRef(EVP_PKEY* key)
{
    return key && EVP_PKEY_up_ref(key) == 1 ? key : nullptr;
}

// Null and key types other than RSA and EC give null; otherwise the caller owns the new object.
TspKey* TspKey::FromEvpPkey(EVP_PKEY* key)
{
    if (!key)
        return nullptr;
    if (EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA)
        return new TspKeyRSA(key);
    if (EVP_PKEY_get_base_id(key) == EVP_PKEY_EC)
        return new TspKeyEC(key);
    return nullptr;
}

// A key of another type is skipped without an error, leaving this object without a key.
TspKeyRSA::TspKeyRSA(EVP_PKEY* key)
{
    if (key && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA)
        SetKey(key);
}

int TspKeyRSA::GetKeyParts() const
{
    return ClientKeyView::GetKeyParts();
}

TspKeyEC::TspKeyEC(EVP_PKEY* key)
{
    if (key && EVP_PKEY_get_base_id(key) == EVP_PKEY_EC)
        SetKey(key);
}

int TspKeyEC::GetKeyParts() const
{
    return ClientKeyView::GetKeyParts();
}

} // namespace QelTsp2Lib
