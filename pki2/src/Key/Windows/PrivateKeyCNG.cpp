/*
 * Implements a private key on top of an NCrypt key handle that the object owns and frees. Signing,
 * export, properties and certificates go straight to the handle, while requests, the default
 * container and the e-sign test go to the owning provider, found through m_owner and addressed by
 * the key's name. Name, algorithm, size and certificate are read on first use and kept in members,
 * which const methods fill through const_cast. Variable-length results are fetched with two calls,
 * one for the length and one for the bytes. SetProvider has to come before the methods that use
 * Required, which throws without it.
 */
#include "pki2/PrivateKeyCNG.h"

// The CNG headers do not share a unit with the CryptoAPI ones: the blob
// conversions and the helpers that need those are in PrivateKeyCNGBlobs.cpp.
#include "pki2/GlobalOpts.h"
#include "pki2/KeyFlags.h"
#include "pki2/Log.h"
#include "pki2/QelMinidriver.h"
#include "pki2/QelPKI2Exception.h"

#include <platform/NCrypt.h>
#include <platform/SecureWipe.h>

#include <algorithm>

namespace QelPKI2Lib {

using namespace qelwin;

namespace {

constexpr wchar_t kKeyUsage[] = L"Key Usage";
constexpr wchar_t kProviderHandle[] = L"Provider Handle";
constexpr wchar_t kPublicBlob[] = L"PUBLICBLOB";
constexpr wchar_t kRsaPrivateBlob[] = L"RSAFULLPRIVATEBLOB";
constexpr wchar_t kEccPrivateBlob[] = L"ECCPRIVATEBLOB";

// The option is read at each call, so a change of m_silent takes effect with the next operation on
// an existing key.
DWORD SilentFlag()
{
    return GlobalOpts::GetInstance().m_silent ? NCRYPT_SILENT_FLAG : 0;
}

} // namespace

// Takes over the handle. The name may be empty: GetName then reads it from the key when it is
// first needed.
PrivateKeyCNG::PrivateKeyCNG(KeyHandle key, WString name) : m_key(key)
{
    m_keyName = std::move(name);
}

PrivateKeyCNG::~PrivateKeyCNG()
{
    // The handle is 0 after DeleteKey, and then there is nothing left to free.
    if (m_key != 0)
        NCryptFreeObject(m_key);
}

void PrivateKeyCNG::SetProvider(IProvider* provider)
{
    // Set throws on null, so it must stay ahead of the two lines that dereference the pointer.
    m_owner.Set(provider);
    m_providerName = provider->GetProviderName();
    m_providerType = provider->GetProviderType();
}

// Signs a digest the caller has already computed. Padding 1 selects PKCS#1, 6 selects PSS, and
// zero or a negative value passes no padding info, as ECC keys need; any other positive value
// throws.
void PrivateKeyCNG::SignData(const std::string& hashName, int padding, const Bytes& data, Bytes& signature)
{
    QELPKI2_FUNC_SCOPE();
    // The hash name matters for RSA padding alone, so other keys skip the check and an unlisted
    // name does not make them fail. The string must outlive both NCryptSignHash calls, because the
    // padding structures below keep its c_str() pointer.
    const std::wstring algorithm = GetAlg() == AlgRSA ? ToCngHashName(hashName) : std::wstring();
    DWORD flags = SilentFlag();
    BCRYPT_PKCS1_PADDING_INFO pkcs1{algorithm.c_str()};
    // The PSS salt is made as long as the digest, for example 32 bytes for SHA256.
    BCRYPT_PSS_PADDING_INFO pss{algorithm.c_str(), static_cast<ULONG>(data.size())};
    void* paddingInfo = nullptr;
    if (padding == 1) {
        paddingInfo = &pkcs1;
        flags |= NCRYPT_PAD_PKCS1_FLAG;
    } else if (padding == 6) {
        paddingInfo = &pss;
        flags |= NCRYPT_PAD_PSS_FLAG;
    } else if (padding > 0) {
        QelPKI2Exception::Throw(102, L"PrivateKeyCNG::SignData wrong paddign type!");
    }
    DWORD length = 0;
    // A null output buffer makes this call report the length without signing. Padding info and
    // flags must match those of the second call.
    SECURITY_STATUS status = NCryptSignHash(m_key, paddingInfo, data.data(), static_cast<DWORD>(data.size()), nullptr,
                                            0, &length, flags);
    if (status != 0)
        QelPKI2Exception::Throw(101, L"PrivateKeyCNG::SignData::NCryptSignHash failed!", status);
    signature.assign(length, 0);
    status = NCryptSignHash(m_key, paddingInfo, data.data(), static_cast<DWORD>(data.size()), signature.data(), length,
                            &length, flags);
    if (status != 0)
        QelPKI2Exception::Throw(101, L"PrivateKeyCNG::SignData::NCryptSignHash failed!", status);
    // The second call may write less than the first announced; the min keeps the resize from ever
    // growing the signature.
    signature.resize(std::min<size_t>(length, signature.size()));
}

// Returns true or throws, so a caller need not test the result. On failure the blob is left wiped
// and empty. The blob may hold private key material, which is why its memory is cleared at each
// step.
bool PrivateKeyCNG::ExportKey(Bytes& blob, const wchar_t* blobType) const
{
    QELPKI2_FUNC_SCOPE();
    DWORD length = 0;
    SECURITY_STATUS status = NCryptExportKey(m_key, 0, blobType, nullptr, nullptr, 0, &length, 0);
    if (status == 0) {
        // Old contents are wiped first: assign may move to a new buffer and would free the old one
        // with its bytes intact.
        SecureWipe(blob.data(), blob.size());
        blob.assign(length, 0);
        status = NCryptExportKey(m_key, 0, blobType, nullptr, blob.data(), length, &length, 0);
        if (status == 0 && length < blob.size()) {
            // resize only moves the end of the vector, so the bytes beyond it would stay in memory
            // if they were not wiped before.
            SecureWipe(blob.data() + length, blob.size() - length);
            blob.resize(length);
        }
    }
    if (status != 0) {
        SecureWipe(blob.data(), blob.size());
        blob.clear();
        QelPKI2Exception::ThrowAndLog(101,
                                      L"NCryptExportKey (" + std::wstring(blobType) + L") failed for key '" +
                                          std::wstring(m_keyName) + L"'!",
                                      status);
    }
    return true;
}

// Asks for no more than the length of the public blob, so nothing is exported. A failure is logged
// and returned as false, not thrown.
bool PrivateKeyCNG::CheckKeyIsValid() const
{
    QELPKI2_FUNC_SCOPE();
    DWORD length = 0;
    const SECURITY_STATUS status = NCryptExportKey(m_key, 0, kPublicBlob, nullptr, nullptr, 0, &length, 0);
    if (status == 0)
        return true;
    Log::Warning() << "Key '" << m_keyName << "' is not valid because NCryptExportKey(" << "PUBLICBLOB"
                   << ") returns " << status << " (" << StatusText(status) << ")";
    return false;
}

bool PrivateKeyCNG::GetPublicKeyBlobStruc(Bytes& blob)
{
    return ExportKey(blob, kPublicBlob);
}

EVP_PKEY* PrivateKeyCNG::GetPublicEVP_PKEY()
{
    QELPKI2_FUNC_SCOPE();
    Bytes blob;
    if (!GetPublicKeyBlobStruc(blob))
        QelPKI2Exception::Throw(213, L"");
    // An export can succeed with length 0, and the blob parsers need at least a header.
    if (blob.empty())
        QelPKI2Exception::Throw(102, L"");
    EVP_PKEY* key = nullptr;
    if (m_algorithm == AlgRSA)
        key = GetPublicRSAKey(blob);
    else if (m_algorithm == AlgECC)
        key = GetPublicECCKey(blob);
    else
        QelPKI2Exception::ThrowAndLog(213, L"Wrong key algorithm found (NOT RSA neither ECC)! Can not create EVP_PKEY!");
    Log::Debug() << "EVP_KEY " << (key != nullptr ? "was created." : "can not be created!");
    return key;
}

EVP_PKEY* PrivateKeyCNG::GetPrivateEVP_PKEY()
{
    QELPKI2_FUNC_SCOPE();
    // The question comes before any export, so a refusal throws while no private bytes have been
    // read into this process yet.
    if (!ConfirmExport(GetName()))
        QelPKI2Exception::Throw(224, L"User cancled exporting private key operation!");
    Bytes blob;
    // Set up before the export fills the blob, so that the private bytes are cleared on the normal
    // return and also when an export or conversion throws.
    ScopedWipe<Bytes> wipe{blob};
    if (m_algorithm == AlgRSA) {
        ExportKey(blob, kRsaPrivateBlob);
        return GetPrivateRSAKey(blob);
    }
    if (m_algorithm == AlgECC) {
        ExportKey(blob, kEccPrivateBlob);
        return GetPrivateECCKey(blob);
    }
    QelPKI2Exception::ThrowAndLog(102, L"Unsupported key algorithm!");
}

// size works both ways: the room in the buffer on entry, the bytes the provider reports on return.
// A null buffer with size 0 asks for the length; on failure size keeps its old value.
void PrivateKeyCNG::GetProperty(const wchar_t* property, unsigned char* buffer, unsigned long& size,
                                unsigned long flags) const
{
    DWORD result = 0;
    const SECURITY_STATUS status =
        NCryptGetProperty(m_key, property, buffer, static_cast<DWORD>(size), &result, static_cast<DWORD>(flags));
    if (status != 0)
        QelPKI2Exception::Throw(208, L"NCryptGetProperty::GetProperty() '" + std::wstring(property) + L"' failed!",
                                status);
    size = result;
}

PrivateKeyCNG::WString PrivateKeyCNG::GetStringProperty(const wchar_t* property, unsigned long flags) const
{
    unsigned long size = 0;
    GetProperty(property, nullptr, size, flags);
    if (size == 0)
        return WString();
    // The provider answers UTF-16 with its terminator.
    std::u16string text(size / 2 + 1, u'\0');
    GetProperty(property, reinterpret_cast<unsigned char*>(&text[0]), size, flags);
    // Sizes are in bytes and units have two: "RSA" with its terminator is 8 bytes, so the text
    // starts with 5 units, is cut to 4 here and to 3 at the terminator.
    text.resize(std::min<size_t>(size / 2, text.size()));
    const size_t end = text.find(u'\0');
    if (end != std::u16string::npos)
        text.resize(end);
    // Copying unit by unit also works where wchar_t is wider than 16 bits.
    return WString(std::wstring(text.begin(), text.end()));
}

PrivateKeyCNG::WString PrivateKeyCNG::GetName() const
{
    if (!m_keyName.empty())
        return m_keyName;
    const_cast<PrivateKeyCNG*>(this)->m_keyName = GetStringProperty(NCRYPT_NAME_PROPERTY, 0);
    return m_keyName;
}

IPrivateKey::KeyGenerateAlgorithms PrivateKeyCNG::GetAlg() const
{
    // AlgUnknown doubles as "not read yet", so a key whose algorithm name is not recognised is
    // asked again on each call.
    if (m_algorithm != AlgUnknown)
        return static_cast<KeyGenerateAlgorithms>(m_algorithm);
    const int algorithm = AlgorithmOfName(GetStringProperty(NCRYPT_ALGORITHM_PROPERTY, 0));
    const_cast<PrivateKeyCNG*>(this)->m_algorithm = algorithm;
    return static_cast<KeyGenerateAlgorithms>(algorithm);
}

int PrivateKeyCNG::GetKeySize()
{
    if (m_keySize > 0)
        return m_keySize;
    DWORD bits = 0;
    unsigned long size = sizeof bits;
    // This read is silent whatever the global option says, so asking for the size shows no dialog.
    GetProperty(NCRYPT_LENGTH_PROPERTY, reinterpret_cast<unsigned char*>(&bits), size, NCRYPT_SILENT_FLAG);
    m_keySize = static_cast<int>(bits);
    return m_keySize;
}

// Unlike name and size, the usage is read from the key at every call, and m_keyFlags is refreshed
// with the result.
uint32_t PrivateKeyCNG::GetKeySpec() const
{
    DWORD usage = 0;
    unsigned long size = sizeof usage;
    GetProperty(kKeyUsage, reinterpret_cast<unsigned char*>(&usage), size, NCRYPT_SILENT_FLAG);
    const uint32_t flags = KeyUsageToKeyFlags(usage);
    const_cast<PrivateKeyCNG*>(this)->m_keyFlags = flags;
    return flags;
}

bool PrivateKeyCNG::IsEsignKey()
{
    // The temporary Held lives until the end of the full expression, so the provider cannot be
    // released while the call runs. The other forwarders below rely on the same rule.
    return m_owner.Required()->IsEsignKey(GetName(), GetKeySpecExtended());
}

bool PrivateKeyCNG::HasCert()
{
    // m_hasCert has three states: -1 not asked yet, 0 no certificate, 1 certificate present. Any
    // error of the query is remembered as 0.
    if (m_hasCert != -1)
        return m_hasCert == 1;
    DWORD size = 0;
    m_hasCert = NCryptGetProperty(m_key, NCRYPT_CERTIFICATE_PROPERTY, nullptr, 0, &size, 0) == 0 ? 1 : 0;
    return m_hasCert == 1;
}

PrivateKeyCNG::Bytes PrivateKeyCNG::GetCorrespondingCert()
{
    QELPKI2_FUNC_SCOPE();
    if (!m_cert.empty())
        return m_cert;
    // A failed read, whatever its cause, reaches the caller as 220 with the system error number
    // kept. m_cert is assigned after both reads succeeded, so a failure leaves no half-read
    // certificate in the cache.
    try {
        unsigned long size = 0;
        GetProperty(NCRYPT_CERTIFICATE_PROPERTY, nullptr, size, 0);
        Bytes der(size, 0);
        GetProperty(NCRYPT_CERTIFICATE_PROPERTY, der.data(), size, 0);
        der.resize(std::min<size_t>(size, der.size()));
        m_cert = der;
    } catch (const QelPKI2Exception& e) {
        Log::Debug() << "GetCorrespondingCert(): Key probably has no cert. " << e.ToString();
        QelPKI2Exception::Throw(220, L"GetCorrespondingCert(): Key probably has no cert!", e.GetSystemErrorNum());
    }
    m_hasCert = m_cert.empty() ? 0 : 1;
    return m_cert;
}

void PrivateKeyCNG::ImportCertificateImpl(const Bytes& certificateDer)
{
    QELPKI2_FUNC_SCOPE();
    // The hold stays until the method returns, covering the minidriver that is reached through the
    // provider. A key without a provider gets an empty hold and takes the property route below.
    const OwningProvider::Held provider = m_owner.Live();
    if (provider && provider->IsMinidriver()) {
        provider->GetMinidriverPtr()->ImportCert(
            GetName(), certificateDer,
            static_cast<unsigned long>(ProviderManagerImplWin::ConvertKeyFlagsToDefaultWindowsKeySpec(GetKeySpec())));
        return;
    }
    const Bytes encoded = EncodedCertificate(certificateDer);
    const SECURITY_STATUS status = NCryptSetProperty(m_key, NCRYPT_CERTIFICATE_PROPERTY, encoded.data(),
                                                     static_cast<DWORD>(encoded.size()), 0);
    // A certificate that is already there counts as success, so importing it twice does not fail.
    if (status == 0 || status == qelwin::NTE_EXISTS)
        return;
    // These two statuses get code 229 and the hint about free space; any other failure becomes
    // 219.
    if (status == static_cast<SECURITY_STATUS>(0x80090020u) || status == static_cast<SECURITY_STATUS>(0x8009000Eu))
        QelPKI2Exception::ThrowAndLog(229,
                                      L"NCryptSetProperty with NCRYPT_CERTIFICATE_PROPERTY failed! There is probably "
                                      L"not enought free space on card!",
                                      status);
    QelPKI2Exception::ThrowAndLog(219, L"Can not import certificate!", status);
}

void PrivateKeyCNG::DeleteCorrespondingCert()
{
    const SECURITY_STATUS status = NCryptSetProperty(m_key, NCRYPT_CERTIFICATE_PROPERTY, nullptr, 0, 0);
    if (status != 0)
        QelPKI2Exception::Throw(
            101, L"This provider can not delete certificate via this key! Delete cert directly through provider interface.",
            status);
}

void PrivateKeyCNG::DeleteKey()
{
    QELPKI2_FUNC_SCOPE();
    // Before the key goes: its provider's cache still lists it.
    const OwningProvider::Held provider = m_owner.Live();
    const SECURITY_STATUS status = NCryptDeleteKey(m_key, 0);
    if (status != 0)
        QelPKI2Exception::Throw(101, L"DeleteKey() failed for key \"" + std::wstring(GetName()) + L"\"", status);
    // The provider released the handle with the key.
    m_key = 0;
    // Done after the deletion succeeded, so a failed deletion leaves the cache entry in place. It
    // is the last step, and nothing uses this object afterwards.
    if (provider)
        provider->EraseKeyCache(this);
}

// Opens a second handle to the same stored key by name, so each object frees its own. The key must
// therefore be one that its provider can find by name. The cached certificate is not copied; the
// clone reads it when asked.
std::unique_ptr<IPrivateKey> PrivateKeyCNG::Clone() const
{
    NCRYPT_PROV_HANDLE provider = 0;
    unsigned long size = sizeof provider;
    GetProperty(kProviderHandle, reinterpret_cast<unsigned char*>(&provider), size, SilentFlag());
    const uint32_t flags = GetKeySpec();
    const int legacyKeySpec = ProviderManagerImplWin::ConvertKeyFlagsToKeySpec(flags);
    NCRYPT_KEY_HANDLE key = 0;
    const std::wstring name = GetName();
    // The key is first looked up with legacy key spec 0; if that fails, the spec derived from the
    // key's flags is tried, and the second status is the one reported.
    SECURITY_STATUS status = NCryptOpenKey(provider, &key, name.c_str(), 0, SilentFlag());
    if (status != 0)
        status = NCryptOpenKey(provider, &key, name.c_str(), static_cast<DWORD>(legacyKeySpec), SilentFlag());
    if (status != 0)
        QelPKI2Exception::Throw(208, L"NCryptOpenKey failed", status);
    // From here the copy owns the new handle, so an exception in the steps below still frees it.
    auto copy = std::make_unique<PrivateKeyCNG>(key, name);
    copy->m_algorithm = GetAlg();
    copy->m_owner = m_owner;
    copy->m_providerName = m_providerName;
    copy->m_providerType = m_providerType;
    copy->m_hasCert = m_hasCert;
    copy->m_parentWindow = m_parentWindow;
    copy->m_keySize = const_cast<PrivateKeyCNG*>(this)->GetKeySize();
    copy->SetKeySpec(flags);
    return copy;
}

void PrivateKeyCNG::GetAttributeSmartCardInfo(std::string& oid, Bytes& value)
{
    IPrivateKey::GetAttributeSmartCardInfo(m_owner.Required()->GetAttributeSmartCardInfo(GetName()), oid, value);
}

void PrivateKeyCNG::ImportRequest(const qelstd::QelBasicString<char>& requestPem)
{
    m_owner.Required()->ImportRequest(requestPem, GetName());
}

std::string PrivateKeyCNG::ExportRequest()
{
    return m_owner.Required()->ExportRequest(GetName());
}

void PrivateKeyCNG::DeleteRequest()
{
    m_owner.Required()->DeleteRequest(GetName());
}

void PrivateKeyCNG::SetAsDefaultContainer()
{
    m_owner.Required()->SetAsDefaultContainer(GetName());
}

} // namespace QelPKI2Lib
