/*
 * Prepares a CNG key that has been created but not finalised, then hands it on as a PrivateKeyCNG.
 * The setters write provider properties through SetProperty, which adds the silent flag when that
 * option is on and turns a failed status into an exception. They belong before FinalizeKey, which
 * commits the key and moves the handle out, leaving m_key at 0. Until then this object owns the
 * handle and frees it on destruction.
 */
#include "pki2/UnfinishedKey.h"

#include "pki2/GlobalOpts.h"
#include "pki2/KeyFlags.h"
#include "pki2/Log.h"
#include "pki2/PrivateKeyCNG.h"
#include "pki2/QelPKI2Exception.h"

#include <platform/NCrypt.h>

namespace QelPKI2Lib {

using namespace qelwin;

UnfinishedKey::UnfinishedKey(KeyHandle key) : m_key(key) {}

UnfinishedKey::~UnfinishedKey()
{
    if (m_key != 0)
        NCryptFreeObject(m_key);
}

void UnfinishedKey::SetProperty(const wchar_t* property, const void* data, uint32_t size, uint32_t flags)
{
    if (GlobalOpts::GetInstance().m_silent)
        flags |= NCRYPT_SILENT_FLAG;
    const SECURITY_STATUS status =
        NCryptSetProperty(m_key, property, static_cast<const BYTE*>(data), static_cast<DWORD>(size), flags);
    if (status != 0)
        QelPKI2Exception::Throw(203, L"UnfinishedKey::SetProperty() '" + std::wstring(property) + L"'", status);
}

void UnfinishedKey::SetKeyLength(uint32_t bits)
{
    QELPKI2_FUNC_SCOPE();
    const DWORD length = bits;
    SetProperty(NCRYPT_LENGTH_PROPERTY, &length, sizeof length, 0);
}

// The property value is the window handle itself, so the address of the local pointer is passed.
// The member copy is kept for FinalizeKey, which gives it to the finished key.
void UnfinishedKey::SetParentWindow(void* window)
{
    QELPKI2_FUNC_SCOPE();
    m_parentWindow = window;
    SetProperty(NCRYPT_WINDOW_HANDLE_PROPERTY, &window, sizeof window, 0);
}

// The blob type doubles as the property name: set on a key not yet finalised, it supplies the key
// material that NCryptFinalizeKey then takes in.
void UnfinishedKey::ImportKey(const Bytes& blob, const wchar_t* blobType)
{
    QELPKI2_FUNC_SCOPE();
    SetProperty(blobType, blob.data(), static_cast<uint32_t>(blob.size()), 0);
}

void UnfinishedKey::ApplyKeyFlags(uint32_t keyFlags)
{
    DWORD exportPolicy = 0;
    if ((keyFlags & Exportable) != 0)
        exportPolicy |= NCRYPT_ALLOW_EXPORT_FLAG;
    if ((keyFlags & PlaintextExport) != 0)
        exportPolicy |= NCRYPT_ALLOW_PLAINTEXT_EXPORT_FLAG;
    // A zero value is not written, so the provider's own default policy stays in force.
    if (exportPolicy != 0)
        SetProperty(NCRYPT_EXPORT_POLICY_PROPERTY, &exportPolicy, sizeof exportPolicy, 0);

    constexpr DWORD kDecrypt = 0x1, kSigning = 0x2, kKeyAgreement = 0x4;
    DWORD usage = 0;
    if ((keyFlags & SignDecrypt) != 0)
        usage |= kDecrypt;
    // SignDecrypt also passes the test above, so it yields 0x1 | 0x2 = 0x3.
    if ((keyFlags & (Sign | SignDecrypt | ESign | Sign_QELAPP)) != 0)
        usage |= kSigning;
    if ((keyFlags & KeyAgreement) != 0)
        usage |= kKeyAgreement;
    // This assigns rather than ORs, so the flag replaces whatever the tests above collected.
    if ((keyFlags & KeyAgreementEx) != 0)
        usage = NCRYPT_ALLOW_ALL_USAGES;
    if (usage != 0)
        SetProperty(NCRYPT_KEY_USAGE_PROPERTY, &usage, sizeof usage, 0);

    NCRYPT_UI_POLICY policy{};
    policy.dwVersion = 1;
    if ((keyFlags & ProtectionHigh) != 0)
        policy.dwFlags |= NCRYPT_UI_FORCE_HIGH_PROTECTION_FLAG;
    if ((keyFlags & UserProtected) != 0)
        policy.dwFlags |= NCRYPT_UI_PROTECT_KEY_FLAG;
    if (policy.dwFlags != 0)
        SetProperty(NCRYPT_UI_POLICY_PROPERTY, &policy, sizeof policy, 0);
}

std::shared_ptr<PrivateKeyCNG> UnfinishedKey::FinalizeKey(uint32_t keyFlags)
{
    QELPKI2_FUNC_SCOPE();
    DWORD flags = GlobalOpts::GetInstance().m_silent ? NCRYPT_SILENT_FLAG : 0;
    if ((keyFlags & WriteLegacyStore) != 0)
        flags |= NCRYPT_WRITE_KEY_TO_LEGACY_STORE_FLAG;
    const SECURITY_STATUS status = NCryptFinalizeKey(m_key, flags);
    if (status == SCARD_E_NO_MEMORY)
        QelPKI2Exception::ThrowAndLog(
            229, L"UnfinishedKey::FinalizeKey() failed. There is probably not enought free space on card!", status);
    if (status != 0)
        QelPKI2Exception::Throw(203, L"UnfinishedKey::FinalizeKey()", status);
    // The handle is cleared only after the new object has received it; left set, the destructor
    // here would free a key that is still in use.
    auto key = std::make_shared<PrivateKeyCNG>(m_key, m_keyName);
    m_key = 0;
    key->SetParentWindow(m_parentWindow);
    return key;
}

} // namespace QelPKI2Lib
