#include "CardKeyStorage.h"

#include "CardKeyPair.h"
#include "CardLoginUse.h"
#include "CardPinAsk.h"
#include "CardUserPin.h"
#include "MinidriverCardKeys.h"
#include "MinidriverKeyNames.h"
#include "Pkcs11Token.h"

#include <p11-kit/pkcs11.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>

#include "platform/MachineFileSetting.h"
#include "platform/PlatformLog.h"
#include "platform/SecureWipe.h"
#include "platform/TextConv.h"

namespace qelwin {
namespace {

// NTE_BAD_KEY_STATE: a key used before it is finalised, or finalised twice.
constexpr SECURITY_STATUS kBadKeyState = static_cast<SECURITY_STATUS>(0x8009000Bu);

// The reader of a slot, as the slot describes it.
std::wstring SlotReader(const LibraryPtr& library, CK_SLOT_ID slot)
{
    return TokenSlotReader(library, slot);
}

// The token slots of the reader named, every token slot for no name. A
// reader is named as the slot describes it.
std::vector<CK_SLOT_ID> ReaderSlots(const LibraryPtr& library, const std::wstring& reader)
{
    std::vector<CK_SLOT_ID> slots = TokenSlots(library);
    if (reader.empty())
        return slots;
    std::vector<CK_SLOT_ID> named;
    for (CK_SLOT_ID slot : slots)
        if (SlotReader(library, slot) == reader)
            named.push_back(slot);
    return named;
}

// "\\.\<reader>\<key>" split into reader and key; a plain name has no reader.
void SplitReaderName(const std::wstring& full, std::wstring& reader, std::wstring& key)
{
    const std::wstring prefix = L"\\\\.\\";
    const size_t end = full.compare(0, prefix.size(), prefix) == 0 ? full.find(L'\\', prefix.size()) : std::wstring::npos;
    if (end == std::wstring::npos) {
        reader.clear();
        key = full;
        return;
    }
    reader = full.substr(prefix.size(), end - prefix.size());
    key = full.substr(end + 1);
}

std::wstring KeyNameOf(const Session& session, CK_OBJECT_HANDLE object, const KeyBytes& id)
{
    const std::optional<KeyBytes> label = session.Attribute(object, CKA_LABEL);
    if (label && !label->empty()) {
        if (std::optional<std::wstring> name = Utf8ToWide(std::string(label->begin(), label->end())))
            return *name;
    }
    static const wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring name;
    for (uint8_t byte : id) {
        name += kDigits[byte >> 4];
        name += kDigits[byte & 15];
    }
    return name;
}

// The RSA modulus of a public key, most significant byte first; empty for
// another key.
std::vector<uint8_t> ModulusOf(EVP_PKEY* key)
{
    BIGNUM* n = nullptr;
    if (key == nullptr || EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) != 1)
        return {};
    std::vector<uint8_t> modulus(static_cast<size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, modulus.data());
    BN_free(n);
    return modulus;
}

SECURITY_STATUS StatusOf(CK_RV rv)
{
    switch (rv) {
    case CKR_OK: return ERROR_SUCCESS;
    case CKR_PIN_INCORRECT:
    case CKR_PIN_INVALID:
    case CKR_PIN_LEN_RANGE: return SCARD_W_WRONG_CHV;
    case CKR_PIN_LOCKED: return SCARD_W_CHV_BLOCKED;
    case CKR_DEVICE_MEMORY: return SCARD_E_NO_MEMORY;
    case CKR_USER_NOT_LOGGED_IN: return SCARD_W_CARD_NOT_AUTHENTICATED;
    case CKR_TOKEN_NOT_PRESENT:
    case CKR_DEVICE_REMOVED:
    case CKR_SESSION_HANDLE_INVALID: return SCARD_W_REMOVED_CARD;
    case CKR_DATA_LEN_RANGE:
    case CKR_ENCRYPTED_DATA_LEN_RANGE:
    case CKR_ENCRYPTED_DATA_INVALID: return NTE_BAD_DATA;
    default: return NTE_INTERNAL_ERROR;
    }
}

CK_RSA_PKCS_MGF_TYPE MgfOf(const EVP_MD* md)
{
    switch (EVP_MD_get_type(md)) {
    case NID_sha1: return CKG_MGF1_SHA1;
    case NID_sha256: return CKG_MGF1_SHA256;
    case NID_sha384: return CKG_MGF1_SHA384;
    case NID_sha512: return CKG_MGF1_SHA512;
    default: return 0;
    }
}

CK_MECHANISM_TYPE HashMechanismOf(const EVP_MD* md)
{
    switch (EVP_MD_get_type(md)) {
    case NID_sha1: return CKM_SHA_1;
    case NID_sha256: return CKM_SHA256;
    case NID_sha384: return CKM_SHA384;
    case NID_sha512: return CKM_SHA512;
    default: return CKM_VENDOR_DEFINED;
    }
}

// Logs the user in with the PIN set on the key or its provider, else, when
// the call may ask, with the PIN the user gives in the provider's window;
// with neither no card operation follows. `loggedIn` tells whether a login
// was made; the user it logged in is logged out when the last use of the
// token's login ends (`use`, begun before the login, that of the call).
SECURITY_STATUS LogInUser(const LibraryPtr& library, CK_SLOT_ID slot, const Session& session, CardUserPin* keyPin,
                          const std::wstring& keyName, bool mayAsk, CardLoginUse& use, bool& loggedIn)
{
    const CardLogin login = LogInCardUser(library, slot, session, keyPin, WideToUtf8Lossy(keyName), mayAsk);
    loggedIn = login.loggedIn;
    if (loggedIn)
        use.LoggedIn();
    switch (login.outcome) {
    case CardLogin::Ready: return ERROR_SUCCESS;
    case CardLogin::NoPin: return SCARD_W_CANCELLED_BY_USER;
    case CardLogin::Silent: return NTE_SILENT_CONTEXT;
    case CardLogin::LoginFailed: break;
    }
    return StatusOf(login.rv);
}

// The UTF-16 "SmartCardPin" as the UTF-8 PIN the token takes; false when it
// is no text.
bool PinOfProperty(const KeyBytes& value, std::string& pin)
{
    std::string bytes(value.begin(), value.end());
    while (bytes.size() >= 2 && bytes[bytes.size() - 1] == 0 && bytes[bytes.size() - 2] == 0)
        bytes.resize(bytes.size() - 2);
    std::optional<std::wstring> wide = Utf16LeBytesToWide(bytes);
    SecureWipe(bytes);
    if (!wide)
        return false;
    std::optional<std::string> text = WideToUtf8(*wide);
    SecureWipe(*wide);
    if (!text)
        return false;
    SecureWipe(pin);
    pin.assign(*text);
    SecureWipe(*text);
    return true;
}

// A PIN a caller sets on the provider or a key: checked on the token of
// `slot` at once, and the one `pin` holds afterwards only when the token
// takes it (a new holder: keys opened before keep theirs).
SECURITY_STATUS SetPinOfProperty(const KeyBytes& value, const LibraryPtr& library, CK_SLOT_ID slot,
                                 CardUserPinPtr& pin)
{
    std::string text;
    if (!PinOfProperty(value, text))
        return NTE_INVALID_PARAMETER;
    auto checked = std::make_shared<CardUserPin>();
    const CK_RV rv = checked->Set(library, slot, text, false);
    SecureWipe(text);
    if (rv == CKR_TOKEN_NOT_PRESENT)
        return SCARD_E_NO_SMARTCARD;
    if (rv != CKR_OK)
        return StatusOf(rv);
    pin = std::move(checked);
    return ERROR_SUCCESS;
}

// The properties every card key answers alike. A card key is an exchange
// key: it deciphers and signs.
SECURITY_STATUS CardKeyProperty(const std::wstring& property, EVP_PKEY* publicKey, KeyBytes& value)
{
    DWORD number = 0;
    if (property == NCRYPT_KEY_USAGE_PROPERTY)
        number = NCRYPT_ALLOW_DECRYPT_FLAG | NCRYPT_ALLOW_SIGNING_FLAG;
    else if (property == NCRYPT_LENGTH_PROPERTY)
        number = static_cast<DWORD>(EVP_PKEY_get_bits(publicKey));
    else
        return NTE_NOT_SUPPORTED;
    value.assign(reinterpret_cast<const uint8_t*>(&number), reinterpret_cast<const uint8_t*>(&number) + sizeof number);
    return ERROR_SUCCESS;
}

class CardKey : public StoredKey {
public:
    CardKey(std::wstring name, DWORD legacyKeySpec, LibraryPtr library, CK_SLOT_ID slot, KeyBytes id,
            EVP_PKEY* publicKey, std::optional<KeyBytes> certificate, CardUserPinPtr pin)
        : StoredKey(std::move(name), CngAlgorithmOf(publicKey), legacyKeySpec), m_library(std::move(library)),
          m_slot(slot), m_id(std::move(id)), m_publicKey(publicKey), m_certificate(std::move(certificate)),
          m_pin(std::move(pin))
    {
    }
    ~CardKey() override { EVP_PKEY_free(m_publicKey); }

    EVP_PKEY* PublicKey() const override { return m_publicKey; }

    SECURITY_STATUS GetProperty(const std::wstring& property, KeyBytes& value) const override
    {
        if (property == NCRYPT_CERTIFICATE_PROPERTY && m_certificate) {
            value = *m_certificate;
            return ERROR_SUCCESS;
        }
        return CardKeyProperty(property, m_publicKey, value);
    }

    SECURITY_STATUS SetProperty(const std::wstring& property, const KeyBytes& value) override
    {
        if (property == NCRYPT_CERTIFICATE_PROPERTY)
            return WriteCertificate(value);
        if (property != NCRYPT_PIN_PROPERTY)
            return NTE_NOT_SUPPORTED;
        return SetPinOfProperty(value, m_library, m_slot, m_pin);
    }

    SECURITY_STATUS Sign(const void* paddingInfo, DWORD flags, const KeyBytes& hash, KeyBytes& signature) override
    {
        if (!EVP_PKEY_is_a(m_publicKey, "RSA"))
            return NTE_NOT_SUPPORTED;
        KeyBytes input = hash;
        CK_MECHANISM mechanism = {CKM_RSA_PKCS, nullptr, 0};
        CK_RSA_PKCS_PSS_PARAMS pss = {};
        if ((flags & NCRYPT_PAD_PKCS1_FLAG) != 0) {
            const auto* info = static_cast<const BCRYPT_PKCS1_PADDING_INFO*>(paddingInfo);
            if (info == nullptr)
                return NTE_INVALID_PARAMETER;
            if (info->pszAlgId != nullptr) {
                const EVP_MD* md = DigestOfCngName(info->pszAlgId);
                if (md == nullptr)
                    return NTE_NOT_SUPPORTED;
                if (hash.size() != static_cast<size_t>(EVP_MD_get_size(md)))
                    return NTE_INVALID_PARAMETER;
                std::optional<KeyBytes> encoded = DigestInfo(md, hash);
                if (!encoded)
                    return NTE_INTERNAL_ERROR;
                input = std::move(*encoded);
            }
        } else if ((flags & NCRYPT_PAD_PSS_FLAG) != 0) {
            const auto* info = static_cast<const BCRYPT_PSS_PADDING_INFO*>(paddingInfo);
            const EVP_MD* md = info != nullptr ? DigestOfCngName(info->pszAlgId) : nullptr;
            if (md == nullptr || MgfOf(md) == 0)
                return NTE_NOT_SUPPORTED;
            if (hash.size() != static_cast<size_t>(EVP_MD_get_size(md)))
                return NTE_INVALID_PARAMETER;
            pss = {HashMechanismOf(md), MgfOf(md), info->cbSalt};
            mechanism = {CKM_RSA_PKCS_PSS, &pss, sizeof pss};
        } else {
            return NTE_INVALID_PARAMETER;
        }
        return Run(mechanism, input, signature, true, (flags & NCRYPT_SILENT_FLAG) == 0);
    }

    SECURITY_STATUS Decrypt(const void*, DWORD flags, const KeyBytes& input, KeyBytes& output) override
    {
        if ((flags & NCRYPT_PAD_PKCS1_FLAG) == 0)
            return NTE_NOT_SUPPORTED;
        CK_MECHANISM mechanism = {CKM_RSA_PKCS, nullptr, 0};
        return Run(mechanism, input, output, false, (flags & NCRYPT_SILENT_FLAG) == 0);
    }

private:
    SECURITY_STATUS LogIn(const Session& session, bool mayAsk, CardLoginUse& use, bool& loggedIn) const
    {
        return LogInUser(m_library, m_slot, session, m_pin.get(), Name(), mayAsk, use, loggedIn);
    }

    // "SmartCardKeyCertificate": the token certificates of the key's id are
    // replaced by this one, or removed for no data.
    SECURITY_STATUS WriteCertificate(const KeyBytes& value)
    {
        CertificateParts parts;
        if (!value.empty() && !ReadCertificateParts(value.data(), value.size(), parts))
            return NTE_BAD_DATA;
        Session session(m_library, m_slot, true);
        if (!session.IsOpen())
            return SCARD_W_REMOVED_CARD;
        CardLoginUse use(m_library, m_slot);
        bool loggedIn = false;
        if (const SECURITY_STATUS status = LogIn(session, true, use, loggedIn))
            return status;
        const CK_RV rv = ReplaceCertificates(m_library, session, session.Objects(CKO_CERTIFICATE, &m_id),
                                             value.empty() ? nullptr : &parts, WideToUtf8Lossy(Name()), m_id);
        if (rv != CKR_OK)
            return StatusOf(rv);
        if (value.empty())
            m_certificate.reset();
        else
            m_certificate = parts.der;
        return ERROR_SUCCESS;
    }

    SECURITY_STATUS Run(CK_MECHANISM& mechanism, const KeyBytes& input, KeyBytes& output, bool sign, bool mayAsk)
    {
        Session session(m_library, m_slot);
        if (!session.IsOpen())
            return SCARD_W_REMOVED_CARD;
        CardLoginUse use(m_library, m_slot);
        bool loggedIn = false;
        if (const SECURITY_STATUS status = LogIn(session, mayAsk, use, loggedIn))
            return status;
        const std::vector<CK_OBJECT_HANDLE> keys = session.Objects(CKO_PRIVATE_KEY, &m_id);
        if (keys.empty())
            return loggedIn ? NTE_BAD_KEYSET : SCARD_W_CARD_NOT_AUTHENTICATED;
        const CK_ULONG size = static_cast<CK_ULONG>(EVP_PKEY_get_size(m_publicKey));
        KeyBytes produced(size);
        CK_ULONG length = size;
        CK_BYTE_PTR data = const_cast<CK_BYTE_PTR>(input.data());
        CK_RV rv = sign ? (*m_library)->C_SignInit(session.Handle(), &mechanism, keys.front())
                        : (*m_library)->C_DecryptInit(session.Handle(), &mechanism, keys.front());
        if (rv == CKR_OK)
            rv = sign ? (*m_library)->C_Sign(session.Handle(), data, input.size(), produced.data(), &length)
                      : (*m_library)->C_Decrypt(session.Handle(), data, input.size(), produced.data(), &length);
        if (rv != CKR_OK || length > size) {
            SecureWipe(produced.data(), produced.size());
            return rv != CKR_OK ? StatusOf(rv) : NTE_INTERNAL_ERROR;
        }
        produced.resize(length);
        output = std::move(produced);
        return ERROR_SUCCESS;
    }

    LibraryPtr m_library;
    CK_SLOT_ID m_slot;
    KeyBytes m_id;
    EVP_PKEY* m_publicKey;
    std::optional<KeyBytes> m_certificate;
    CardUserPinPtr m_pin;
};

// The PIN of a key for the minidriver: the one set on it, else the one the
// user gives in the provider's window, unless the minidriver asks itself.
MinidriverPin MinidriverPinOf(const CardUserPinPtr& set, const LibraryPtr& library, CK_SLOT_ID slot,
                              const std::wstring& keyName, bool mayAsk)
{
    return CardMinidriverPin(set.get(), library, slot, WideToUtf8Lossy(keyName), mayAsk);
}

// A key of a container that the authority's minidriver holds and our
// PKCS#11 module does not show (one made through the minidriver in this
// process): its private operations go through the minidriver.
class MinidriverCardKey : public StoredKey {
public:
    MinidriverCardKey(std::wstring name, DWORD legacyKeySpec, LibraryPtr library, CK_SLOT_ID slot,
                      DWORD containerKeySpec, EVP_PKEY* publicKey, CardUserPinPtr pin)
        : StoredKey(std::move(name), BCRYPT_RSA_ALGORITHM, legacyKeySpec), m_library(std::move(library)),
          m_slot(slot), m_reader(SlotReader(m_library, slot)), m_containerKeySpec(containerKeySpec),
          m_publicKey(publicKey), m_pin(std::move(pin))
    {
    }
    ~MinidriverCardKey() override { EVP_PKEY_free(m_publicKey); }

    EVP_PKEY* PublicKey() const override { return m_publicKey; }

    SECURITY_STATUS GetProperty(const std::wstring& property, KeyBytes& value) const override
    {
        return CardKeyProperty(property, m_publicKey, value);
    }

    SECURITY_STATUS SetProperty(const std::wstring& property, const KeyBytes& value) override
    {
        if (property != NCRYPT_PIN_PROPERTY)
            return NTE_NOT_SUPPORTED;
        return SetPinOfProperty(value, m_library, m_slot, m_pin);
    }

    SECURITY_STATUS Sign(const void* paddingInfo, DWORD flags, const KeyBytes& hash, KeyBytes& signature) override
    {
        const wchar_t* algorithm = nullptr;
        DWORD salt = 0;
        const bool pss = (flags & NCRYPT_PAD_PSS_FLAG) != 0;
        if (pss) {
            const auto* info = static_cast<const BCRYPT_PSS_PADDING_INFO*>(paddingInfo);
            if (info == nullptr || info->pszAlgId == nullptr)
                return NTE_NOT_SUPPORTED;
            algorithm = info->pszAlgId;
            salt = info->cbSalt;
        } else if ((flags & NCRYPT_PAD_PKCS1_FLAG) != 0) {
            const auto* info = static_cast<const BCRYPT_PKCS1_PADDING_INFO*>(paddingInfo);
            if (info == nullptr)
                return NTE_INVALID_PARAMETER;
            algorithm = info->pszAlgId;
        } else {
            return NTE_INVALID_PARAMETER;
        }
        std::u16string hashName;
        if (algorithm != nullptr) {
            const EVP_MD* md = DigestOfCngName(algorithm);
            if (md == nullptr)
                return NTE_NOT_SUPPORTED;
            if (hash.size() != static_cast<size_t>(EVP_MD_get_size(md)))
                return NTE_INVALID_PARAMETER;
            hashName = WideToUtf16(algorithm).value_or(std::u16string());
        }
        const bool mayAsk = (flags & NCRYPT_SILENT_FLAG) == 0;
        if (!mayAsk && !m_pin)
            return NTE_SILENT_CONTEXT;
        return StatusOfMinidriver(MinidriverSign(Use(mayAsk), hashName, pss, salt, hash, signature));
    }

    SECURITY_STATUS Decrypt(const void*, DWORD flags, const KeyBytes& input, KeyBytes& output) override
    {
        if ((flags & NCRYPT_PAD_PKCS1_FLAG) == 0)
            return NTE_NOT_SUPPORTED;
        const bool mayAsk = (flags & NCRYPT_SILENT_FLAG) == 0;
        if (!mayAsk && !m_pin)
            return NTE_SILENT_CONTEXT;
        return StatusOfMinidriver(MinidriverDecrypt(Use(mayAsk), input, output));
    }

private:
    MinidriverKeyUse Use(bool mayAsk) const
    {
        return {m_reader, Name(), m_containerKeySpec, MinidriverPinOf(m_pin, m_library, m_slot, Name(), mayAsk)};
    }

    // The minidriver's codes are the provider's (0 is success), but for a
    // container that is gone.
    static SECURITY_STATUS StatusOfMinidriver(int32_t status)
    {
        return status == SCARD_E_NO_KEY_CONTAINER ? NTE_BAD_KEYSET : static_cast<SECURITY_STATUS>(status);
    }

    LibraryPtr m_library;
    CK_SLOT_ID m_slot;
    std::wstring m_reader;
    DWORD m_containerKeySpec;
    EVP_PKEY* m_publicKey;
    CardUserPinPtr m_pin;
};

// A key of a token as the provider shows it: the objects of one id. Private
// keys stay hidden until the user logs in, so the key is found through its
// certificate or public key as well. Its name is the token's (its label, else
// its id), or, on a card the authority's minidriver serves, the name of its
// container there, as a Windows smart-card key storage provider names a
// card's keys; the token's name still opens it.
struct TokenKey {
    std::wstring name;
    std::wstring tokenName;
    KeyBytes id;
    std::optional<KeyBytes> certificate;
    EVP_PKEY* publicKey = nullptr;
};

class TokenKeys {
public:
    TokenKeys(const Session& session, const std::wstring& reader)
    {
        // Key objects make the keys; a certificate joins the key of its id.
        for (CK_OBJECT_CLASS objectClass : {CKO_PRIVATE_KEY, CKO_PUBLIC_KEY, CKO_CERTIFICATE}) {
            for (CK_OBJECT_HANDLE object : session.Objects(objectClass)) {
                const std::optional<KeyBytes> id = session.Attribute(object, CKA_ID);
                if (!id)
                    continue;
                TokenKey* key = Entry(*id, objectClass != CKO_CERTIFICATE);
                if (key == nullptr)
                    continue;
                if (key->name.empty())
                    key->name = KeyNameOf(session, object, *id);
                if (objectClass == CKO_CERTIFICATE && !key->certificate)
                    key->certificate = session.Attribute(object, CKA_VALUE);
                if (objectClass == CKO_CERTIFICATE && key->certificate) {
                    // The certificate's key is the one callers compare with.
                    EVP_PKEY_free(key->publicKey);
                    key->publicKey = nullptr;
                }
                if (key->publicKey == nullptr)
                    key->publicKey = PublicKeyOf(session, object, key->certificate);
            }
        }
        for (TokenKey& key : m_keys)
            key.tokenName = key.name;
        NameByContainers(reader);
    }
    ~TokenKeys()
    {
        for (TokenKey& key : m_keys)
            EVP_PKEY_free(key.publicKey);
    }
    TokenKeys(const TokenKeys&) = delete;
    TokenKeys& operator=(const TokenKeys&) = delete;

    std::vector<TokenKey>& Keys() { return m_keys; }
    // The minidriver's containers whose key the token does not show.
    const std::vector<MinidriverKeyName>& Unshown() const { return m_unshown; }

private:
    // The key of that id; a new one only when `create` is set.
    TokenKey* Entry(const KeyBytes& id, bool create)
    {
        for (TokenKey& key : m_keys)
            if (key.id == id)
                return &key;
        if (!create)
            return nullptr;
        m_keys.push_back(TokenKey{std::wstring(), std::wstring(), id, std::nullopt, nullptr});
        return &m_keys.back();
    }

    void NameByContainers(const std::wstring& reader)
    {
        std::vector<MinidriverKeyName> containers = MinidriverKeyNames(reader);
        if (containers.empty())
            return;
        std::vector<std::vector<uint8_t>> moduli;
        for (const TokenKey& key : m_keys)
            moduli.push_back(ModulusOf(key.publicKey));
        for (MinidriverKeyName& container : containers) {
            bool shown = false;
            for (size_t i = 0; i < m_keys.size(); ++i) {
                if (container.modulus == moduli[i]) {
                    m_keys[i].name = container.name;
                    shown = true;
                }
            }
            if (!shown)
                m_unshown.push_back(std::move(container));
        }
    }

    static EVP_PKEY* PublicKeyOf(const Session& session, CK_OBJECT_HANDLE object,
                                 const std::optional<KeyBytes>& certificate)
    {
        if (certificate) {
            const unsigned char* cursor = certificate->data();
            X509* x509 = d2i_X509(nullptr, &cursor, static_cast<long>(certificate->size()));
            EVP_PKEY* key = x509 != nullptr ? X509_get_pubkey(x509) : nullptr;
            X509_free(x509);
            if (key != nullptr)
                return key;
        }
        const std::optional<KeyBytes> modulus = session.Attribute(object, CKA_MODULUS);
        const std::optional<KeyBytes> exponent = session.Attribute(object, CKA_PUBLIC_EXPONENT);
        if (!modulus || !exponent || modulus->empty() || exponent->empty())
            return nullptr;
        return RsaPublicKey(*modulus, *exponent);
    }

    std::vector<TokenKey> m_keys;
    std::vector<MinidriverKeyName> m_unshown;
};

// A key the card makes when it is finalised, an RSA key pair of the length
// set (2048 bits unless set); until then it keeps the properties a new key
// takes, and afterwards it is the card key it became.
class NewCardKey : public StoredKey {
public:
    NewCardKey(std::wstring name, DWORD legacyKeySpec, LibraryPtr library, CK_SLOT_ID slot, CardUserPinPtr pin,
               bool overwrite)
        : StoredKey(std::move(name), BCRYPT_RSA_ALGORITHM, legacyKeySpec), m_library(std::move(library)), m_slot(slot),
          m_pin(std::move(pin)), m_overwrite(overwrite)
    {
    }
    EVP_PKEY* PublicKey() const override { return m_made ? m_made->PublicKey() : nullptr; }

    SECURITY_STATUS Sign(const void* paddingInfo, DWORD flags, const KeyBytes& hash, KeyBytes& signature) override
    {
        return m_made ? m_made->Sign(paddingInfo, flags, hash, signature) : kBadKeyState;
    }

    SECURITY_STATUS Decrypt(const void* paddingInfo, DWORD flags, const KeyBytes& input, KeyBytes& output) override
    {
        return m_made ? m_made->Decrypt(paddingInfo, flags, input, output) : kBadKeyState;
    }

    SECURITY_STATUS GetProperty(const std::wstring& property, KeyBytes& value) const override
    {
        if (m_made)
            return m_made->GetProperty(property, value);
        const auto found = m_properties.find(property);
        if (found == m_properties.end())
            return NTE_NOT_SUPPORTED;
        value = found->second;
        return ERROR_SUCCESS;
    }

    SECURITY_STATUS SetProperty(const std::wstring& property, const KeyBytes& value) override
    {
        if (m_made)
            return m_made->SetProperty(property, value);
        if (property == NCRYPT_PIN_PROPERTY)
            return SetPinOfProperty(value, m_library, m_slot, m_pin);
        if (property == NCRYPT_LENGTH_PROPERTY) {
            DWORD bits = 0;
            if (value.size() != sizeof bits)
                return NTE_INVALID_PARAMETER;
            std::memcpy(&bits, value.data(), sizeof bits);
            if (bits != 1024 && bits != 2048 && bits != 4096)
                return NTE_NOT_SUPPORTED;
        } else if (property != NCRYPT_KEY_USAGE_PROPERTY && property != NCRYPT_EXPORT_POLICY_PROPERTY &&
                   property != NCRYPT_UI_POLICY_PROPERTY && property != NCRYPT_WINDOW_HANDLE_PROPERTY) {
            return NTE_NOT_SUPPORTED;
        }
        m_properties[property] = value;
        return ERROR_SUCCESS;
    }

    // The card generates the key pair; a full card answers SCARD_E_NO_MEMORY.
    // On a card the authority's minidriver serves, the minidriver makes it
    // in a container of the key's name, as a Windows card KSP does, so that
    // the minidriver knows the new key by that name; elsewhere the token
    // makes it, labelled with the name.
    SECURITY_STATUS Finalize() override
    {
        if (m_made)
            return kBadKeyState;
        CK_ULONG bits = 2048;
        KeyBytes length;
        if (GetProperty(NCRYPT_LENGTH_PROPERTY, length) == ERROR_SUCCESS) {
            DWORD value = 0;
            std::memcpy(&value, length.data(), sizeof value);
            bits = value;
        }
        const std::wstring reader = SlotReader(m_library, m_slot);
        const std::optional<MinidriverKeyResult> byMinidriver = CreateMinidriverKey(
            {reader, Name(), static_cast<DWORD>(bits), m_overwrite}, MinidriverPinOf(m_pin, m_library, m_slot, Name(), true));
        if (byMinidriver) {
            if (byMinidriver->outcome == MinidriverKeyResult::NameTaken)
                return NTE_EXISTS;
            if (byMinidriver->outcome == MinidriverKeyResult::Failed)
                return byMinidriver->status;
            EVP_PKEY* made = RsaPublicKey(byMinidriver->modulus, byMinidriver->exponent);
            if (made == nullptr)
                return NTE_INTERNAL_ERROR;
            m_made = std::make_unique<MinidriverCardKey>(Name(), LegacyKeySpec(), m_library, m_slot, AT_KEYEXCHANGE,
                                                         made, m_pin);
            return ERROR_SUCCESS;
        }
        Session session(m_library, m_slot, true);
        if (!session.IsOpen())
            return SCARD_W_REMOVED_CARD;
        CardLoginUse use(m_library, m_slot);
        bool loggedIn = false;
        if (const SECURITY_STATUS status =
                LogInUser(m_library, m_slot, session, m_pin.get(), Name(), true, use, loggedIn))
            return status;
        const TokenKeyPair pair = GenerateTokenKeyPair(m_library, session, WideToUtf8Lossy(Name()), bits, true);
        SECURITY_STATUS status = StatusOf(pair.rv);
        if (pair.rv == CKR_OK) {
            EVP_PKEY* made = RsaPublicKey(pair.modulus, pair.exponent);
            if (made == nullptr)
                status = NTE_INTERNAL_ERROR;
            else
                m_made = std::make_unique<CardKey>(Name(), LegacyKeySpec(), m_library, m_slot, pair.id, made,
                                                   std::nullopt, m_pin);
        }
        return status;
    }

private:
    LibraryPtr m_library;
    CK_SLOT_ID m_slot;
    std::map<std::wstring, KeyBytes> m_properties;
    CardUserPinPtr m_pin;
    bool m_overwrite;
    std::unique_ptr<StoredKey> m_made;
};

class CardKeyStorage : public KeyStorage {
public:
    explicit CardKeyStorage(LibraryPtr library) : m_library(std::move(library)) {}

    SECURITY_STATUS Open(const std::wstring& fullName, DWORD legacyKeySpec, DWORD,
                         std::unique_ptr<StoredKey>& key) override
    {
        // Card keys are exchange keys; no container holds a signature key.
        if (legacyKeySpec == AT_SIGNATURE)
            return NTE_BAD_KEYSET;
        std::wstring reader, name;
        SplitReaderName(fullName, reader, name);
        for (CK_SLOT_ID slot : ReaderSlots(m_library, reader.empty() ? m_reader : reader)) {
            Session session(m_library, slot);
            if (!session.IsOpen())
                continue;
            TokenKeys keys(session, SlotReader(m_library, slot));
            for (TokenKey& found : keys.Keys()) {
                if (found.name != name && found.tokenName != name)
                    continue;
                if (found.publicKey == nullptr)
                    return NTE_BAD_KEY;
                key = std::make_unique<CardKey>(name, legacyKeySpec, m_library, slot, found.id, found.publicKey,
                                                std::move(found.certificate), m_pin);
                found.publicKey = nullptr; // the key owns it now
                return ERROR_SUCCESS;
            }
            for (const MinidriverKeyName& container : keys.Unshown()) {
                if (container.name != name)
                    continue;
                EVP_PKEY* publicKey = RsaPublicKey(container.modulus, container.exponent);
                if (publicKey == nullptr)
                    return NTE_BAD_KEY;
                key = std::make_unique<MinidriverCardKey>(name, legacyKeySpec, m_library, slot, container.keySpec,
                                                          publicKey, m_pin);
                return ERROR_SUCCESS;
            }
        }
        return NTE_BAD_KEYSET;
    }

    // A key the card makes when it is finalised: an RSA key, on the named
    // reader's card or the bound reader's.
    SECURITY_STATUS Create(const std::wstring& algorithm, const std::wstring& fullName, DWORD legacyKeySpec,
                           DWORD flags, std::unique_ptr<StoredKey>& key) override
    {
        if (algorithm != BCRYPT_RSA_ALGORITHM)
            return NTE_NOT_SUPPORTED;
        std::wstring reader, name;
        SplitReaderName(fullName, reader, name);
        if (name.empty())
            return NTE_INVALID_PARAMETER;
        const std::vector<CK_SLOT_ID> slots = ReaderSlots(m_library, reader.empty() ? m_reader : reader);
        if (slots.empty())
            return SCARD_E_NO_SMARTCARD;
        key = std::make_unique<NewCardKey>(name, legacyKeySpec, m_library, slots.front(), m_pin,
                                           (flags & NCRYPT_OVERWRITE_KEY_FLAG) != 0);
        return ERROR_SUCCESS;
    }

    SECURITY_STATUS List(const std::wstring& reader, DWORD, std::vector<KeyListing>& keys) override
    {
        for (CK_SLOT_ID slot : ReaderSlots(m_library, reader.empty() ? m_reader : reader)) {
            Session session(m_library, slot);
            if (!session.IsOpen())
                continue;
            TokenKeys found(session, SlotReader(m_library, slot));
            for (const TokenKey& key : found.Keys())
                keys.push_back({key.name, CngAlgorithmOf(key.publicKey), AT_KEYEXCHANGE, 0});
            for (const MinidriverKeyName& container : found.Unshown())
                keys.push_back({container.name, BCRYPT_RSA_ALGORITHM, AT_KEYEXCHANGE, 0});
        }
        return ERROR_SUCCESS;
    }

    // "SmartCardGuid": the serial number of the token in the bound reader
    // (the first token without one), as UTF-8 text with its NUL.
    SECURITY_STATUS GetProviderProperty(const std::wstring& property, KeyBytes& value) const override
    {
        if (property != NCRYPT_SMARTCARD_GUID_PROPERTY)
            return NTE_NOT_SUPPORTED;
        const std::vector<CK_SLOT_ID> slots = ReaderSlots(m_library, m_reader);
        CK_TOKEN_INFO info = {};
        if (slots.empty() || (*m_library)->C_GetTokenInfo(slots.front(), &info) != CKR_OK)
            return SCARD_E_NO_SMARTCARD;
        std::string serial(reinterpret_cast<const char*>(info.serialNumber), sizeof info.serialNumber);
        serial.erase(serial.find_last_not_of(' ') + 1);
        value.assign(serial.begin(), serial.end());
        value.push_back(0);
        return ERROR_SUCCESS;
    }

    // "SmartCardReader": UTF-16 text with its NUL; binds this handle to the
    // reader's card. "SmartCardPin": the PIN of the keys opened or created
    // through this handle afterwards, checked on the bound reader's card (the
    // first token's without a binding) when it is set; the keys of another
    // card have no PIN set by it.
    SECURITY_STATUS SetProviderProperty(const std::wstring& property, const KeyBytes& value) override
    {
        if (property == NCRYPT_PIN_PROPERTY) {
            const std::vector<CK_SLOT_ID> slots = ReaderSlots(m_library, m_reader);
            if (slots.empty())
                return SCARD_E_NO_SMARTCARD;
            return SetPinOfProperty(value, m_library, slots.front(), m_pin);
        }
        if (property != NCRYPT_READER_PROPERTY)
            return NTE_NOT_SUPPORTED;
        std::string bytes(value.begin(), value.end());
        if (bytes.size() < 2 || bytes.size() % 2 != 0 || bytes[bytes.size() - 1] != 0 || bytes[bytes.size() - 2] != 0)
            return NTE_INVALID_PARAMETER;
        bytes.resize(bytes.size() - 2);
        const std::optional<std::wstring> reader = Utf16LeBytesToWide(bytes);
        if (!reader || reader->find(L'\0') != std::wstring::npos)
            return NTE_INVALID_PARAMETER;
        m_reader = *reader;
        return ERROR_SUCCESS;
    }

private:
    LibraryPtr m_library;
    std::wstring m_reader;
    CardUserPinPtr m_pin;
};

} // namespace

std::string CardModulePath() { return MachineFileSetting(kCardKeyStorageSettingsKey, kCardKeyStorageModuleValue); }

std::unique_ptr<KeyStorage> MakeCardKeyStorage()
{
    const std::string path = CardModulePath();
    if (path.empty())
        return nullptr;
    LibraryPtr library = Pkcs11Library::Load(path);
    if (!library)
        return nullptr;
    return std::make_unique<CardKeyStorage>(std::move(library));
}

} // namespace qelwin
