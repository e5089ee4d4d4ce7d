// The CryptoAPI provider: each operation through the provider's CSPApi.
#include "pki2/ProviderCSP.h"

#include "pki2/CertStoreWindows.h"
#include "pki2/CertificateWindows.h"
#include "pki2/CertificatesTools.h"
#include "pki2/ICertStore.h"
#include "pki2/KeyFlags.h"
#include "pki2/Log.h"
#include "pki2/PrivateKeyCSP.h"
#include "pki2/QelMinidriver.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/SystemStoreWindows.h"

#include "RsaPrivateParts.h"
#include "WindowsProviderStores.h"

#include <common/QelException.h>
#include <platform/SecureWipe.h>

#include <openssl/bn.h>

#include <cstring>
#include <map>

namespace QelPKI2Lib {

using namespace qelwin;

namespace {

using Steps = WindowsProviderSteps<ProviderCSP>;

// The lowest version for which GetKeySpecAdjusted lets specs 6 and 10 through unchanged.
constexpr DWORD kTarnelVersionWithQualifiedSpecs = 0x0232;

void PutWord(CSPApi::Bytes& blob, size_t offset, uint32_t value)
{
    std::memcpy(blob.data() + offset, &value, sizeof value);
}

// The number least significant byte first, padded to `size` bytes; false
// when it does not fit.
bool PutNumber(CSPApi::Bytes& blob, size_t& offset, const BIGNUM* number, size_t size)
{
    // CryptoAPI key blobs hold their numbers low byte first, the reverse of the CNG ones: with a
    // size of 4, 65537 becomes 01 00 01 00.
    if (number == nullptr || BN_bn2lebinpad(number, blob.data() + offset, static_cast<int>(size)) < 0)
        return false;
    offset += size;
    return true;
}

} // namespace

// The base receives the library's provider type converted from the Windows number, while CSPApi
// keeps the Windows number itself.
ProviderCSP::ProviderCSP(DWORD windowsType, const WString& name)
    : IProvider(static_cast<ProviderTypes>(ProviderManagerImplWin::ConvertProvTypeWinToPki(windowsType)), name),
      m_api(std::make_unique<CSPApi>(windowsType, name))
{
}

ProviderCSP::~ProviderCSP()
{
    // Before its own members go: a key's call on another thread ends first.
    ReleaseLifetime();
}

void ProviderCSP::LoadProviders(std::vector<std::shared_ptr<IProvider>>& providers)
{
    QELPKI2_FUNC_SCOPE();
    std::map<WString, DWORD> installed;
    CSPApi::LoadProviders(installed);
    for (const auto& [name, type] : installed) {
        // Only the two RSA provider types are taken; every other installed type is passed over
        // without a log entry.
        if (type != PROV_RSA_FULL && type != PROV_RSA_AES)
            continue;
        // A QelPKI2Exception from one provider's constructor is logged and the loop goes on with
        // the next name.
        try {
            providers.push_back(std::make_shared<ProviderCSP>(type, name));
        } catch (const QelPKI2Exception& e) {
            Log::Warning() << e.GetErrorDescription() << " System error: " << e.GetSystemErrorStr();
        }
    }
}

IProvider::WString ProviderCSP::GetVersion()
{
    QELPKI2_FUNC_SCOPE();
    return Steps::GetVersion(*this);
}

std::vector<AlgInfo> ProviderCSP::GetSupportedKeys()
{
    QELPKI2_FUNC_SCOPE();
    return LoadAlgorithmsInfo(AlgTypeKey);
}

std::vector<AlgInfo> ProviderCSP::GetSupportedHashAlgorithms()
{
    QELPKI2_FUNC_SCOPE();
    return LoadAlgorithmsInfo(AlgTypeHash);
}

std::vector<AlgInfo> ProviderCSP::GetSupportedSignAlgorithms()
{
    QELPKI2_FUNC_SCOPE();
    return LoadAlgorithmsInfo(AlgTypeSignature);
}

// One enumeration serves keys, hashes and signatures: records are filtered by the type their
// ALG_ID maps to, and those without an OID are dropped. A QelException is logged and the records
// gathered so far are returned, so an empty result can also mean a failed enumeration.
std::vector<AlgInfo> ProviderCSP::LoadAlgorithmsInfo(AlgTypes wanted)
{
    Log::Debug() << "Provider: " << m_providerName;
    std::vector<AlgInfo> result;
    try {
        for (const PROV_ENUMALGS_EX& record : m_api->LoadAlgorithmsInfo()) {
            if (CSPApi::AlgIdToAlgType(record.aiAlgid) != wanted)
                continue;
            // strnlen stops at the end of the array, so a name that fills szName without a
            // terminator is still read within bounds.
            const std::string name(record.szName, strnlen(record.szName, sizeof record.szName));
            const std::string oid = CSPApi::AlgIdToOID(record.aiAlgid);
            if (oid.empty()) {
                Log::Debug() << "Can not find OID to ALG: " << name << ", ALG_ID=" << record.aiAlgid;
                continue;
            }
            result.emplace_back(name, oid, static_cast<int>(record.dwMinLen), static_cast<int>(record.dwMaxLen),
                                wanted);
        }
    } catch (const qelstd::QelException& e) {
        Log::Error() << e.GetErrorDescription();
    }
    return result;
}

void ProviderCSP::UseCard(CardIdentifier* card)
{
    Steps::UseCard(*this, card);
}

void ProviderCSP::RemoveCard()
{
    Steps::RemoveCard(*this);
}

std::vector<IProvider::WString> ProviderCSP::EnumerateContainersImpl()
{
    QELPKI2_FUNC_SCOPE();
    return m_api->EnumerateContainers();
}

IProvider::KeyList ProviderCSP::GetAllKeysImpl()
{
    QELPKI2_FUNC_SCOPE();
    KeyList all;
    for (const WString& name : EnumerateContainersImpl()) {
        // A container can hold more than one key, so each name contributes a list and not a single
        // key.
        KeyList keys = GetKeys(name);
        all.insert(all.end(), keys.begin(), keys.end());
    }
    return all;
}

// Takes sole ownership, gives the key a plain pointer back to this provider and turns it into a
// shared key.
std::shared_ptr<IPrivateKey> ProviderCSP::Bind(std::unique_ptr<PrivateKeyCSP> key)
{
    key->SetProvider(this);
    return std::shared_ptr<IPrivateKey>(std::move(key));
}

std::shared_ptr<IPrivateKey> ProviderCSP::GetKey(const WString& name, int keySpec)
{
    QELPKI2_FUNC_SCOPE();
    // Every exception, whatever its type, becomes null here, so the caller learns only that no key
    // was opened.
    try {
        return Bind(m_api->OpenKey(name, static_cast<DWORD>(keySpec)));
    } catch (...) {
        return nullptr;
    }
}

void ProviderCSP::DeleteEmptyContainer(const WString& containerName)
{
    QELPKI2_FUNC_SCOPE();
    // A key found in the container raises error 227 before the deletion is reached.
    if (IProvider::GetKey(containerName))
        QelPKI2Exception::Throw(227, L"Container \"" + containerName + L"\" is not empty!");
    m_api->DeleteContainer(containerName);
}

// On Tarnel versions below 0x0232 the specs 6 and 10 fall back to AT_SIGNATURE: version 0x0231
// turns 6 into AT_SIGNATURE, 0x0232 keeps 6. The version is tested last, so it is asked for only
// with these specs on a Tarnel provider.
int ProviderCSP::GetKeySpecAdjusted(int keySpec)
{
    if ((keySpec == 6 || keySpec == 10) && IsTarnel() && m_api->GetVersionNum() < kTarnelVersionWithQualifiedSpecs)
        return AT_SIGNATURE;
    return keySpec;
}

// The base derives the spec from the flags first; adjusting it here means the result already suits
// the installed version.
int ProviderCSP::ConvertKeySpec(uint32_t flags)
{
    return GetKeySpecAdjusted(IProvider::ConvertKeySpec(flags));
}

// Flags other than these three add nothing. With Exportable and UserProtected set the result is
// CRYPT_EXPORTABLE | CRYPT_USER_PROTECTED.
DWORD ProviderCSP::GetKeyGenFlags(uint32_t flags)
{
    DWORD result = 0;
    if (flags & Exportable)
        result |= CRYPT_EXPORTABLE;
    if (flags & UserProtected)
        result |= CRYPT_USER_PROTECTED;
    if (flags & ProtectionHigh)
        result |= CRYPT_FORCE_KEY_PROTECTION_HIGH;
    return result;
}

std::shared_ptr<IPrivateKey> ProviderCSP::GenerateKeyRSA(int keySpec, int keyBits, const WString& keyName,
                                                         unsigned keyFlags, void* parentWindow)
{
    QELPKI2_FUNC_SCOPE();
    // Stays empty without a minidriver. Declared at this level, it outlives the key generation
    // below and is released on return; the spec it answers replaces the caller's.
    std::unique_ptr<DefaultSignatureKeyTypeGuard> guard;
    if (IsMinidriver()) {
        guard = std::make_unique<DefaultSignatureKeyTypeGuard>(keySpec, GetMinidriverPtr());
        keySpec = guard->GetKeySpecToUse();
    }
    std::unique_ptr<PrivateKeyCSP> key = m_api->GenerateKey(keyName, static_cast<unsigned>(keyBits),
                                                            static_cast<DWORD>(keySpec), GetKeyGenFlags(keyFlags));
    key->SetParentWindow(parentWindow);
    return Bind(std::move(key));
}

std::shared_ptr<IPrivateKey> ProviderCSP::GenerateKeyECC(int, const Text&, const WString&, unsigned, void*)
{
    QelPKI2Exception::Throw(102, L"Provider doesn't support ECC algorithm!");
}

std::shared_ptr<IPrivateKey> ProviderCSP::ImportECCKey(const EC_KEY*, int, const WString&, uint32_t)
{
    QelPKI2Exception::Throw(102, L"Provider doesn't support ECC keys!");
}

// Layout: a 20-byte head, then n, p, q, dmp1, dmq1, iqmp and d, low byte first. A 2048-bit key has
// a modulus of 256 bytes and a half of 128, so the blob takes 20 + 2 * 256 + 5 * 128 = 1172 bytes.
CSPApi::Bytes ProviderCSP::MakePrivateKeyBlob(const RSA* key, int keySpec)
{
    const RsaPrivateParts parts(key);
    const auto& [n, e, d, p, q, dmp1, dmq1, iqmp] = parts;
    // The public exponent is one word of the blob.
    if (BN_num_bits(e) > 32)
        QelPKI2Exception::Throw(102, L"Imported RSA key is not complete!");
    const size_t modulus = static_cast<size_t>(BN_num_bytes(n));
    // Rounded up, so a modulus of 129 bytes gives halves of 65. The blob records no prime lengths:
    // each prime has to fit the half, and a longer one makes PutNumber fail.
    const size_t half = (modulus + 1) / 2;
    CSPApi::Bytes blob(20 + modulus * 2 + half * 5, 0);
    qelwin::ScopedWipe<CSPApi::Bytes> wipeOnFailure{blob};
    // Bytes 2 and 3 of the head are reserved and keep the zero the blob was filled with.
    blob[0] = PRIVATEKEYBLOB;
    blob[1] = CUR_BLOB_VERSION;
    PutWord(blob, 4, keySpec == AT_SIGNATURE ? CALG_RSA_SIGN : CALG_RSA_KEYX);
    PutWord(blob, 8, kRsaPrivateMagic);
    PutWord(blob, 12, static_cast<uint32_t>(modulus * 8));
    // The check above limits e to 32 bits, so the cast loses nothing; 65537 needs 17.
    PutWord(blob, 16, static_cast<uint32_t>(BN_get_word(e)));
    size_t offset = 20;
    // The format fixes this order, and each call moves the offset for the next. The chain stops at
    // the first number that is missing or too wide.
    const bool fits = PutNumber(blob, offset, n, modulus) && PutNumber(blob, offset, p, half) &&
                      PutNumber(blob, offset, q, half) && PutNumber(blob, offset, dmp1, half) &&
                      PutNumber(blob, offset, dmq1, half) && PutNumber(blob, offset, iqmp, half) &&
                      PutNumber(blob, offset, d, modulus);
    if (!fits)
        QelPKI2Exception::Throw(102, L"Imported RSA key is not consistent!");
    CSPApi::Bytes result;
    result.swap(blob);
    return result;
}

std::shared_ptr<IPrivateKey> ProviderCSP::ImportRSAKey(const RSA* key, int keySpec, const WString& name,
                                                       uint32_t flags)
{
    QELPKI2_FUNC_SCOPE();
    CSPApi::Bytes blob = MakePrivateKeyBlob(key, keySpec);
    // The blob holds the private key in plain form, so it is wiped on every way out, an exception
    // from ImportKey included.
    qelwin::ScopedWipe<CSPApi::Bytes> wipe{blob};
    return Bind(m_api->ImportKey(blob, name, static_cast<DWORD>(keySpec), GetKeyGenFlags(flags)));
}

bool ProviderCSP::IsEsignKey(const WString& keyName, uint32_t flags)
{
    QELPKI2_FUNC_SCOPE();
    return Steps::IsEsignKey(*this, keyName, flags);
}

IProvider::WString ProviderCSP::GetCardNumberImpl(const WString& readerName)
{
    QELPKI2_FUNC_SCOPE();
    // Tarnel providers are asked through a parameter of their own, the others for the smart card
    // GUID.
    return m_api->GetCardNumber(readerName, IsTarnel() ? CSPApi::PP_CARDNUMBER : PP_SMARTCARD_GUID);
}

std::unique_ptr<ICertStore> ProviderCSP::GetUserCertStoreImpl()
{
    QELPKI2_FUNC_SCOPE();
    return Steps::OpenCertStore(*this, true);
}

std::unique_ptr<ICertStore> ProviderCSP::GetRootCertStoreImpl()
{
    QELPKI2_FUNC_SCOPE();
    return Steps::OpenCertStore(*this, false);
}

void ProviderCSP::ImportRootCertificate(const RootCertificate& root)
{
    QELPKI2_FUNC_SCOPE();
    // The minidriver comes first, even for a Tarnel provider; the provider's own calls are used
    // only without one, and a provider with neither ends in Unsupported. SetAsDefaultContainer and
    // the import and listing of partner certificates choose in the same order.
    if (IsMinidriver())
        GetMinidriverPtr()->ImportRootCert(root);
    else if (IsTarnel())
        m_api->ImportRootCert(root);
    else
        Steps::Unsupported(*this, L"Importing root certificate");
}

void ProviderCSP::DeleteRootCertificateImpl(const Text& certificate)
{
    QELPKI2_FUNC_SCOPE();
    if (IsMinidriver())
        GetMinidriverPtr()->DeleteRootCertificate(CertificatesTools::ConvertRootCertificate(certificate).der);
    else if (IsTarnel())
        m_api->DeleteRootCert(CertificatesTools::ConvertRootCertificate(certificate).der);
    else
        Steps::Unsupported(*this, L"Deleting root certificate");
}

void ProviderCSP::ImportPartnerCertificateImpl(const Text& certificate)
{
    QELPKI2_FUNC_SCOPE();
    if (IsMinidriver())
        GetMinidriverPtr()->ImportPartnerCert(CertificatesTools::PemToDer(certificate));
    else if (IsTarnel())
        m_api->ImportPartnerCert(CertificatesTools::PemToDer(certificate));
    else
        Steps::Unsupported(*this, L"Importing partner certificate");
}

std::vector<std::unique_ptr<ICertificate>> ProviderCSP::GetPartnerCertificatesImpl()
{
    QELPKI2_FUNC_SCOPE();
    std::vector<std::unique_ptr<ICertificate>> result;
    if (IsMinidriver()) {
        for (std::unique_ptr<ICertificate>& certificate : GetMinidriverPtr()->GetPartnerCerts())
            result.push_back(std::move(certificate));
    } else if (IsTarnel()) {
        // This path yields raw DER, so each entry is wrapped in a CertificateWindows that is given
        // this provider.
        for (const CSPApi::Bytes& der : m_api->GetPartnerCerts(CSPApi::Bytes()))
            result.push_back(std::make_unique<CertificateWindows>(der, this));
    } else {
        Steps::Unsupported(*this, L"Get partners certificates");
    }
    return result;
}

void ProviderCSP::DeletePartnerCertificateImpl(const Text& certificate)
{
    QELPKI2_FUNC_SCOPE();
    if (IsMinidriver())
        GetMinidriverPtr()->DeletePartnerCert(CertificatesTools::PemToDer(certificate));
    else if (IsTarnel())
        m_api->GetPartnerCerts(CertificatesTools::PemToDer(certificate));
    else
        Steps::Unsupported(*this, L"Delete partner certificate");
}

void ProviderCSP::SetAsDefaultContainer(const WString& containerName)
{
    QELPKI2_FUNC_SCOPE();
    if (IsMinidriver())
        GetMinidriverPtr()->SetAsDefaultContainer(containerName);
    else if (IsTarnel())
        m_api->SetAsDefaultContainer(containerName);
    else
        Steps::Unsupported(*this, L"Set key container as default");
}

IProvider::WString ProviderCSP::GetDefaultContainer()
{
    QELPKI2_FUNC_SCOPE();
    return Steps::Minidriver(*this, L"Get default key container").GetDefaultContainer();
}

} // namespace QelPKI2Lib
