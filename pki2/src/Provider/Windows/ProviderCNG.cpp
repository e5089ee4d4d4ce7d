// The CNG provider: each operation through the provider's CNGApi. The key
// imports read the key components through OpenSSL's accessors.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "pki2/ProviderCNG.h"

#include "pki2/ICertificate.h"
#include "pki2/KeyFlags.h"
#include "pki2/Log.h"
#include "pki2/PrivateKeyCNG.h"
#include "pki2/QelMinidriver.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/UnfinishedKey.h"

#include "RsaPrivateParts.h"
#include "WindowsProviderSteps.h"

#include <common/QelException.h>
#include <platform/NCrypt.h>
#include <platform/SecureWipe.h>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/rsa.h>

#include <cstring>

namespace QelPKI2Lib {

using namespace qelwin;

namespace {

using Steps = WindowsProviderSteps<ProviderCNG>;

constexpr wchar_t kRsaFullPrivateBlob[] = L"RSAFULLPRIVATEBLOB";
constexpr wchar_t kEccPrivateBlob[] = L"ECCPRIVATEBLOB";

void PutWord(IProvider::Bytes& blob, size_t offset, uint32_t value)
{
    std::memcpy(blob.data() + offset, &value, sizeof value);
}

// The number big-endian, padded on the left to `size` bytes; false when
// it does not fit.
bool PutNumber(IProvider::Bytes& blob, size_t& offset, const BIGNUM* number, size_t size)
{
    // BN_bn2binpad returns -1 when the number needs more than `size` bytes. In that case the
    // offset stays where it was, and the && chains in the blob builders stop at the first failure.
    if (number == nullptr || BN_bn2binpad(number, blob.data() + offset, static_cast<int>(size)) < 0)
        return false;
    offset += size;
    return true;
}

size_t ByteLength(const BIGNUM* number)
{
    return static_cast<size_t>(BN_num_bytes(number));
}

// One row for a pair of algorithm family and curve. The same curve carries a different magic word
// under ECDSA and under ECDH, so neither the family nor the OID alone picks a row.
struct CurveMagic {
    const char* algorithm;
    const char* oid;
    uint32_t magic;
    uint32_t fieldBytes;
};

const CurveMagic kCurveMagics[] = {
    {"ECDSA", "1.2.840.10045.3.1.7", 0x32534345, 32}, {"ECDSA", "1.3.132.0.34", 0x34534345, 48},
    {"ECDSA", "1.3.132.0.35", 0x36534345, 66},        {"ECDH", "1.2.840.10045.3.1.7", 0x324B4345, 32},
    {"ECDH", "1.3.132.0.34", 0x344B4345, 48},         {"ECDH", "1.3.132.0.35", 0x364B4345, 66},
};

// The curve's OID in dotted form. A null key, a key without a group or an object with no dotted
// text gives an empty string, which matches no row of kCurveMagics and so ends as an unsupported
// curve in MakeEccPrivateBlob.
std::string CurveOidOf(const EC_KEY* key)
{
    const EC_GROUP* group = key != nullptr ? EC_KEY_get0_group(key) : nullptr;
    const ASN1_OBJECT* object = group != nullptr ? OBJ_nid2obj(EC_GROUP_get_curve_name(group)) : nullptr;
    char text[80] = {};
    if (object == nullptr || OBJ_obj2txt(text, sizeof text, object, 1) <= 0)
        return std::string();
    return text;
}

// "ECDSA" or "ECDH" of a CNG algorithm name ("ECDSA_P256" is of ECDSA);
// empty for another.
std::string EcFamily(const std::string& name)
{
    for (const char* family : {"ECDSA", "ECDH"}) {
        const size_t length = std::strlen(family);
        // The name has to end after the family or go on with "_P": ECDSA_P256 passes, while a name
        // that merely starts with the family, such as ECDSAX, gives an empty string.
        if (name.compare(0, length, family) == 0 && (name.size() == length || name.compare(length, 2, "_P") == 0))
            return family;
    }
    return std::string();
}

} // namespace

ProviderCNG::ProviderCNG(const WString& name) : IProvider(CngKsp, name), m_api(std::make_unique<CNGApi>(name))
{
}

ProviderCNG::~ProviderCNG()
{
    // Before its own members go: a key's call on another thread ends first.
    ReleaseLifetime();
}

void ProviderCNG::LoadProviders(std::vector<std::shared_ptr<IProvider>>& providers)
{
    QELPKI2_FUNC_SCOPE();
    NCryptProviderName* list = nullptr;
    const uint32_t count = CNGApi::EnumStorageProviders(&list, 0);
    for (uint32_t i = 0; i < count; ++i) {
        // A provider whose constructor throws a QelPKI2Exception is logged and left out, so one
        // failing entry does not hide the rest.
        try {
            providers.push_back(std::make_shared<ProviderCNG>(WString(list[i].pszName)));
        } catch (const QelPKI2Exception& e) {
            Log::Warning() << e.GetErrorMessage() << ". " << e.GetSystemErrorStr();
        }
    }
    NCryptFreeBuffer(list);
}

IProvider::WString ProviderCNG::GetVersion()
{
    QELPKI2_FUNC_SCOPE();
    return Steps::GetVersion(*this);
}

std::vector<AlgInfo> ProviderCNG::GetSupportedKeys()
{
    QELPKI2_FUNC_SCOPE();
    return LoadAlgorithmsInfo(AlgTypeKey);
}

std::vector<AlgInfo> ProviderCNG::GetSupportedSignAlgorithms()
{
    QELPKI2_FUNC_SCOPE();
    std::vector<AlgInfo> result = LoadAlgorithmsInfo(AlgTypeSignature);
    result.push_back(RsaPssAlgInfo());
    return result;
}

std::vector<AlgInfo> ProviderCNG::GetSupportedHashAlgorithms()
{
    QELPKI2_FUNC_SCOPE();
    return LoadHashInfo();
}

std::vector<AlgInfo> ProviderCNG::LoadAlgorithmsInfo(AlgTypes wanted)
{
    Log::Debug() << "Provider: " << m_providerName;
    std::vector<AlgInfo> result;
    NCryptAlgorithmName* list = nullptr;
    // A failed enumeration is only logged: the caller gets whatever records were added before it,
    // possibly none. Catching here also lets control reach the release of the list below.
    try {
        const uint32_t count = m_api->EnumAlgorithms(wanted, &list, 0);
        for (uint32_t i = 0; i < count; ++i)
            FillAlgorithmsInfo(result, list[i].pszName, wanted);
    } catch (const qelstd::QelException& e) {
        Log::Warning() << "Exception occured during enumerating algorithms: " << e.GetErrorDescription();
    }
    if (list != nullptr)
        NCryptFreeBuffer(list);
    return result;
}

std::vector<AlgInfo> ProviderCNG::LoadHashInfo()
{
    // Hash algorithms come from a BCrypt list and not from the key storage one, so the buffer goes
    // back through BCryptFreeBuffer. An exception from the enumeration leaves this method.
    BCRYPT_ALGORITHM_IDENTIFIER* list = nullptr;
    const uint32_t count = m_api->BEnumHashAlgorithms(&list, 0);
    std::vector<AlgInfo> result;
    for (uint32_t i = 0; i < count; ++i)
        FillAlgorithmsInfo(result, list[i].pszName, AlgTypeHash);
    BCryptFreeBuffer(list);
    return result;
}

void ProviderCNG::UseCard(CardIdentifier* card)
{
    Steps::UseCard(*this, card);
}

void ProviderCNG::RemoveCard()
{
    Steps::RemoveCard(*this);
}

std::vector<IProvider::WString> ProviderCNG::EnumerateContainersImpl()
{
    QELPKI2_FUNC_SCOPE();
    return m_api->EnumerateContainers(0);
}

IProvider::KeyList ProviderCNG::GetAllKeysImpl()
{
    QELPKI2_FUNC_SCOPE();
    KeyList all;
    // Each key is opened by name with the legacy spec the enumeration reported. GetKey answers
    // null for a key it cannot open, and such keys drop out of the list.
    for (const CNGApi::KeyInfo& info : m_api->EnumerateKeys(0))
        if (std::shared_ptr<IPrivateKey> key = GetKey(info.name, static_cast<int>(info.legacyKeySpec)))
            all.push_back(key);
    return all;
}

// The key receives a plain pointer to the provider, not a share in it. The returned pointer shares
// ownership with the argument, so GenerateKey can ignore the result and go on with its own
// pointer.
std::shared_ptr<IPrivateKey> ProviderCNG::Bind(std::shared_ptr<PrivateKeyCNG> key)
{
    key->SetProvider(this);
    return key;
}

std::shared_ptr<IPrivateKey> ProviderCNG::GetKey(const WString& name, int keySpec)
{
    QELPKI2_FUNC_SCOPE();
    std::unique_ptr<PrivateKeyCNG> key;
    try {
        Log::Debug() << "Try open with KeySpec " << keySpec << ".";
        key.reset(m_api->OpenKey(name, static_cast<uint32_t>(keySpec), 0));
        Log::Debug() << "Key found with KeySpec " << keySpec << ".";
        // A smart card key can open and still fail the validity check. The exception thrown here
        // is caught just below, which makes a failed check take the same retry as a failed open.
        if (m_providerName == WString(MS_SMART_CARD_KEY_STORAGE_PROVIDER)) {
            Log::Debug() << "Provider is Microsoft Smart Card Key Storage Provider" << " checking key validity...";
            if (!key->CheckKeyIsValid())
                QelPKI2Exception::Throw(214, L"Key is not valid (can not export public key).");
        }
    } catch (const QelPKI2Exception& e) {
        Log::Warning() << e.GetErrorDescription();
        key.reset();
        // Second attempt, with legacy spec 0. Whatever this attempt throws ends in a null key and
        // not in an exception.
        try {
            Log::Debug() << "Try open with KeySpec 0!";
            key.reset(m_api->OpenKey(name, 0, 0));
            Log::Debug() << "Key found with KeySpec 0!";
        } catch (const QelPKI2Exception& again) {
            Log::Warning() << again.GetErrorDescription();
        } catch (...) {
            Log::Debug() << "Key was probably not found!";
        }
    } catch (...) {
        Log::Error() << "Unspecified error occured in OpenKey!";
        key.reset();
    }
    if (!key)
        return nullptr;
    return Bind(std::shared_ptr<PrivateKeyCNG>(std::move(key)));
}

// Translates only the two flags that creation itself takes; the complete set goes on to
// ApplyKeyFlags and FinalizeKey. With neither flag set the result is 0.
uint32_t ProviderCNG::GetKeyGenFlags(uint32_t flags)
{
    uint32_t result = 0;
    if (flags & MachineKey)
        result |= NCRYPT_MACHINE_KEY_FLAG;
    if (flags & OverwriteKey)
        result |= NCRYPT_OVERWRITE_KEY_FLAG;
    return result;
}

std::shared_ptr<IPrivateKey> ProviderCNG::GenerateKeyRSA(int keySpec, int keyBits, const WString& keyName,
                                                         unsigned keyFlags, void* parentWindow)
{
    QELPKI2_FUNC_SCOPE();
    return GenerateKey(IPrivateKey::AlgRSA, Text(), keySpec, keyBits, keyName, keyFlags, parentWindow);
}

std::shared_ptr<IPrivateKey> ProviderCNG::GenerateKeyECC(int keySpec, const Text& curveOid, const WString& keyName,
                                                         unsigned keyFlags, void* parentWindow)
{
    QELPKI2_FUNC_SCOPE();
    return GenerateKey(IPrivateKey::AlgECC, curveOid, keySpec, 0, keyName, keyFlags, parentWindow);
}

// Shared path of both generators. The key stays an UnfinishedKey while length, window and flags
// are applied, and becomes a usable key only in FinalizeKey. CNG takes such settings before
// finalization, so these calls cannot move behind it.
std::shared_ptr<IPrivateKey> ProviderCNG::GenerateKey(IPrivateKey::KeyGenerateAlgorithms algorithm,
                                                      const Text& curveOid, int keySpec, int keyBits,
                                                      const WString& keyName, uint32_t flags, void* parentWindow)
{
    WString algorithmName = L"RSA";
    std::unique_ptr<DefaultSignatureKeyTypeGuard> guard;
    if (algorithm == IPrivateKey::AlgECC) {
        AlgInfo entry(std::string(), std::string(), 0, 0, AlgTypeNone);
        if (!FindCurveOidInKeyAlgorithms(curveOid, flags, entry))
            QelPKI2Exception::Throw(210, L"ECC algorithm curve oid " + FromUtf8(curveOid) +
                                             L" is not supported by this provider!");
        algorithmName = FromUtf8(entry.name);
        // GenerateKeyECC passes 0 bits, so the length comes from the curve's record: a maximum of
        // 256 there gives a 256-bit key.
        keyBits = entry.maxLength;
        keySpec = 0;
    } else if (IsMinidriver()) {
        // The guard is declared outside this block so that it lives until the method returns,
        // covering creation and finalization. The spec it answers replaces the caller's.
        guard = std::make_unique<DefaultSignatureKeyTypeGuard>(keySpec, GetMinidriverPtr());
        keySpec = guard->GetKeySpecToUse();
    }
    std::unique_ptr<UnfinishedKey> unfinished =
        m_api->CreatePersistedKey(algorithmName, keyName, static_cast<uint32_t>(keySpec), GetKeyGenFlags(flags));
    unfinished->SetKeyLength(static_cast<uint32_t>(keyBits));
    unfinished->SetParentWindow(parentWindow);
    unfinished->ApplyKeyFlags(flags);
    std::shared_ptr<PrivateKeyCNG> key = unfinished->FinalizeKey(flags);
    Bind(key);
    key->SetAlgorithm(algorithm);
    if (algorithm == IPrivateKey::AlgRSA)
        return key;
    // This pointer is let go before the key is opened again by name. The caller gets the reopened
    // object, or null when GetKey cannot open it.
    key.reset();
    return GetKey(keyName, 0);
}

// Layout: a 24-byte header of six words, then e, n, p, q, dmp1, dmq1, iqmp and d, big-endian. For
// a 2048-bit key with e = 65537 and 128-byte primes that is 24 + 3 + 2 * 256 + 3 * 128 + 2 * 128 =
// 1179 bytes.
IProvider::Bytes ProviderCNG::MakeRsaPrivateBlob(const RSA* key)
{
    const RsaPrivateParts parts(key);
    // The names bind by position to the members of RsaPrivateParts, so reordering that type would
    // silently exchange numbers here. They refer into `parts`, which has to outlive them.
    const auto& [n, e, d, p, q, dmp1, dmq1, iqmp] = parts;
    const size_t cbE = ByteLength(e), cbN = ByteLength(n), cbP = ByteLength(p), cbQ = ByteLength(q);
    Bytes blob(24 + cbE + cbN * 2 + cbP * 3 + cbQ * 2, 0);
    ScopedWipe<Bytes> wipeOnFailure{blob};
    PutWord(blob, 0, BCRYPT_RSAFULLPRIVATE_MAGIC);
    PutWord(blob, 4, static_cast<uint32_t>(cbN * 8));
    PutWord(blob, 8, static_cast<uint32_t>(cbE));
    PutWord(blob, 12, static_cast<uint32_t>(cbN));
    PutWord(blob, 16, static_cast<uint32_t>(cbP));
    PutWord(blob, 20, static_cast<uint32_t>(cbQ));
    size_t offset = 24;
    // The order of the calls is the order in the blob. dmp1 and iqmp get the width of p, dmq1 that
    // of q, and d that of n; a number wider than its slot makes the import fail.
    const bool fits = PutNumber(blob, offset, e, cbE) && PutNumber(blob, offset, n, cbN) &&
                      PutNumber(blob, offset, p, cbP) && PutNumber(blob, offset, q, cbQ) &&
                      PutNumber(blob, offset, dmp1, cbP) && PutNumber(blob, offset, dmq1, cbQ) &&
                      PutNumber(blob, offset, iqmp, cbP) && PutNumber(blob, offset, d, cbN);
    if (!fits)
        QelPKI2Exception::Throw(102, L"Imported RSA key is not consistent!");
    // Swapping leaves `blob` empty for the wipe at scope exit, so the finished bytes reach the
    // caller intact, while on a throw the half-filled blob is wiped.
    Bytes result;
    result.swap(blob);
    return result;
}

// Layout: magic, field width, then X, Y and the private value, each padded to the field width.
// With a 32-byte field that is 8 + 3 * 32 = 104 bytes. The table row must match both the family
// cut from the algorithm name and the key's curve OID.
IProvider::Bytes ProviderCNG::MakeEccPrivateBlob(const EC_KEY* key, const std::string& algorithm,
                                                 const WString& providerName)
{
    const std::string oid = CurveOidOf(key);
    const std::string family = EcFamily(algorithm);
    const CurveMagic* found = nullptr;
    for (const CurveMagic& row : kCurveMagics)
        if (family == row.algorithm && oid == row.oid)
            found = &row;
    if (found == nullptr)
        QelPKI2Exception::Throw(210, L"ECC algorithm curve oid " + FromUtf8(Text(oid.c_str())) +
                                         L" is not supported for provider '" + providerName + L"'!");
    const EC_POINT* point = EC_KEY_get0_public_key(key);
    const BIGNUM* d = EC_KEY_get0_private_key(key);
    BIGNUM* x = BN_new();
    BIGNUM* y = BN_new();
    // Failures are gathered into a flag instead of thrown at once, so that x and y are freed below
    // before the throw. BN_free accepts null.
    const bool read = point != nullptr && d != nullptr && x != nullptr && y != nullptr &&
                      EC_POINT_get_affine_coordinates(EC_KEY_get0_group(key), point, x, y, nullptr) == 1;
    const size_t size = found->fieldBytes;
    Bytes blob(8 + size * 3, 0);
    ScopedWipe<Bytes> wipeOnFailure{blob};
    PutWord(blob, 0, found->magic);
    PutWord(blob, 4, found->fieldBytes);
    size_t offset = 8;
    const bool fits =
        read && PutNumber(blob, offset, x, size) && PutNumber(blob, offset, y, size) && PutNumber(blob, offset, d, size);
    BN_free(x);
    BN_free(y);
    if (!fits)
        QelPKI2Exception::Throw(102, L"Imported EC key is not complete!");
    Bytes result;
    result.swap(blob);
    return result;
}

std::shared_ptr<IPrivateKey> ProviderCNG::ImportRSAKey(const RSA* key, int keySpec, const WString& name,
                                                       uint32_t flags)
{
    QELPKI2_FUNC_SCOPE();
    Bytes blob = MakeRsaPrivateBlob(key);
    ScopedWipe<Bytes> wipe{blob};
    uint32_t bits = 0;
    std::memcpy(&bits, blob.data() + 4, sizeof bits);
    std::shared_ptr<IPrivateKey> imported =
        ImportBlob(blob, L"RSA", kRsaFullPrivateBlob, static_cast<int>(bits), keySpec, name, flags);
    static_cast<PrivateKeyCNG&>(*imported).SetAlgorithm(IPrivateKey::AlgRSA);
    return imported;
}

std::shared_ptr<IPrivateKey> ProviderCNG::ImportECCKey(const EC_KEY* key, int keySpec, const WString& name,
                                                       uint32_t flags)
{
    QELPKI2_FUNC_SCOPE();
    const Text oid(CurveOidOf(key).c_str());
    AlgInfo entry(std::string(), std::string(), 0, 0, AlgTypeNone);
    if (!IsAlgorithmSupported(oid) || !FindCurveOidInKeyAlgorithms(oid, flags, entry))
        QelPKI2Exception::Throw(210, L"ECC algorithm curve oid " + FromUtf8(oid) +
                                         L" is not supported for provider '" + m_providerName + L"'!");
    // FindCurveOidInKeyAlgorithms also accepts a record named neither ECDH nor ECDSA; such a
    // record is turned away here, before any private number is copied into a blob.
    if (EcFamily(entry.name.c_str()).empty())
        QelPKI2Exception::Throw(210, L"ECC algorithm " + FromUtf8(entry.name) +
                                         L" is probably not supported for provider '" + m_providerName + L"'!");
    Bytes blob = MakeEccPrivateBlob(key, entry.name.c_str(), m_providerName);
    ScopedWipe<Bytes> wipe{blob};
    uint32_t size = 0;
    std::memcpy(&size, blob.data() + 4, sizeof size);
    std::shared_ptr<IPrivateKey> imported =
        ImportBlob(blob, FromUtf8(entry.name), kEccPrivateBlob,
                  static_cast<int>(size * 8), keySpec, name, flags);
    static_cast<PrivateKeyCNG&>(*imported).SetAlgorithm(IPrivateKey::AlgECC);
    return imported;
}

std::shared_ptr<IPrivateKey> ProviderCNG::ImportBlob(const Bytes& blob, const WString& algorithm,
                                                    const wchar_t* blobType, int keyBits, int keySpec,
                                                    const WString& name, uint32_t flags)
{
    std::unique_ptr<UnfinishedKey> unfinished =
        m_api->CreatePersistedKey(algorithm, name, static_cast<uint32_t>(keySpec), GetKeyGenFlags(flags));
    unfinished->SetKeyLength(static_cast<uint32_t>(keyBits));
    unfinished->ApplyKeyFlags(flags);
    // The key material goes in after length and flags and before FinalizeKey, which completes the
    // key.
    unfinished->ImportKey(blob, blobType);
    return Bind(unfinished->FinalizeKey(flags));
}

bool ProviderCNG::IsEsignKey(const WString& keyName, uint32_t flags)
{
    QELPKI2_FUNC_SCOPE();
    return Steps::IsEsignKey(*this, keyName, flags);
}

IProvider::WString ProviderCNG::GetCardNumberImpl(const WString& readerName)
{
    QELPKI2_FUNC_SCOPE();
    return m_api->GetCardNumber(readerName);
}

void ProviderCNG::ImportRootCertificate(const RootCertificate& root)
{
    QELPKI2_FUNC_SCOPE();
    Steps::Minidriver(*this, L"Importing root certificate").ImportRootCert(root);
}

std::vector<std::unique_ptr<ICertificate>> ProviderCNG::GetPartnerCertificatesImpl()
{
    QELPKI2_FUNC_SCOPE();
    QelMinidriver& minidriver = Steps::Minidriver(*this, L"Get partners certificates");
    std::vector<std::unique_ptr<ICertificate>> result;
    // A unique_ptr cannot be copied, so each certificate is moved out of the temporary list, which
    // lives until the loop ends.
    for (std::unique_ptr<ICertificate>& certificate : minidriver.GetPartnerCerts())
        result.push_back(std::move(certificate));
    return result;
}

void ProviderCNG::SetAsDefaultContainer(const WString& containerName)
{
    QELPKI2_FUNC_SCOPE();
    Steps::Minidriver(*this, L"Set key container as default").SetAsDefaultContainer(containerName);
}

IProvider::WString ProviderCNG::GetDefaultContainer()
{
    QELPKI2_FUNC_SCOPE();
    return Steps::Minidriver(*this, L"Get default key container").GetDefaultContainer();
}

} // namespace QelPKI2Lib
