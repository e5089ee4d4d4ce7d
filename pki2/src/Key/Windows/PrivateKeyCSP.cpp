/*
 * Implements an RSA private key on top of a CryptoAPI key handle and the provider context it came
 * from. The object owns the key handle alone but shares the context with its clones, and the last
 * of them releases it. Certificates go through key parameters or, for a minidriver provider,
 * through the minidriver. Requests and the smart card proof are key parameters for Tarnel
 * providers and go to the owning provider otherwise. CryptoAPI delivers numbers and signatures
 * little-endian, so they are reversed before they leave here. SetProvider must come before the
 * methods that use Required, and SetProviderHandle before signing.
 */
#include "pki2/PrivateKeyCSP.h"

#include "pki2/CSPApi.h"
#include "pki2/CertificatesTools.h"
#include "pki2/KeyFlags.h"
#include "pki2/Log.h"
#include "pki2/OpenSSL_Utils.h"
#include "pki2/QelMinidriver.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/QelPKI2_GUI.h"
#include "pki2/Utils.h"

#include <platform/CryptoApiHash.h>
#include <platform/CryptoApiProvider.h>
#include <platform/LastError.h>
#include <platform/SecureWipe.h>
#include <platform/WinError.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace QelPKI2Lib {

using namespace qelwin;

namespace {

constexpr uint32_t kNteNotFound = 0x80090011;

// The little-endian part of `size` bytes at `offset`, turned big-endian.
void CutPart(const IPrivateKey::Bytes& blob, size_t& offset, size_t size, IPrivateKey::Bytes& part)
{
    part.assign(blob.begin() + static_cast<std::ptrdiff_t>(offset),
                blob.begin() + static_cast<std::ptrdiff_t>(offset + size));
    // CryptoAPI stores exponent 65537 as 01 00 01 00; reversed it is 00 01 00 01, the order that
    // the key builders get from the CNG blobs too.
    std::reverse(part.begin(), part.end());
    offset += size;
}

// Does no bounds check: the parser calls it after making sure that the 20-byte header is there.
uint32_t ReadWord(const IPrivateKey::Bytes& blob, size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, blob.data() + offset, sizeof value);
    return value;
}

void ReleaseContext(const HCRYPTPROV* context)
{
    // A failure is logged and not thrown, since this runs as a deleter, possibly during another
    // exception. The heap cell that holds the handle is freed in either case.
    if (*context != 0 && !CryptReleaseContext(*context, 0))
        Log::Error() << "CryptReleaseContext failed! " << Utils::GetLastErrorAsStringW(GetLastError());
    delete context;
}

} // namespace

RsaKeyBlobParts::~RsaKeyBlobParts()
{
    Wipe();
}

// Overwrites the bytes but keeps the sizes, so the parts are not empty afterwards. The parsers
// call it before refilling, because assigning may free an old buffer with the secret still in it.
void RsaKeyBlobParts::Wipe()
{
    for (Bytes* part : {&modulus, &publicExponent, &privateExponent, &prime1, &prime2, &exponent1, &exponent2,
                        &coefficient})
        SecureWipe(part->data(), part->size());
}

PrivateKeyCSP::PrivateKeyCSP(HCRYPTKEY key, WString name, DWORD windowsKeySpec)
    : m_windowsKeySpec(windowsKeySpec), m_key(key)
{
    m_keyName = std::move(name);
    // Fixed here without asking the provider: the blob parser of this class accepts RSA keys and
    // nothing else.
    m_algorithm = AlgRSA;
}

PrivateKeyCSP::~PrivateKeyCSP()
{
    // The body runs before the members are destroyed, so the context in m_context is still open
    // while the key handle goes. The handle is 0 in a clone whose construction failed halfway.
    if (m_key != 0 && !CryptDestroyKey(m_key))
        Log::Error() << "CryptDestroyKey failed! " << Utils::GetLastErrorAsStringW(GetLastError());
}

void PrivateKeyCSP::SetProvider(IProvider* provider)
{
    // Throws on null before the pointer is used below.
    m_owner.Set(provider);
    m_providerName = provider->GetProviderName();
    m_providerType = provider->GetProviderType();
}

void PrivateKeyCSP::SetProviderHandle(HCRYPTPROV context)
{
    // Takes over the caller's context. Clones copy this pointer, so ReleaseContext runs when the
    // last key that uses the context is gone or gets another one.
    m_context = std::shared_ptr<const HCRYPTPROV>(new HCRYPTPROV(context), ReleaseContext);
}

bool PrivateKeyCSP::IsTarnel() const
{
    return CSPApi::IsTarnelCSP(m_providerName);
}

// Makes a hash object that carries a digest computed elsewhere, because CryptSignHash signs hash
// objects and not plain bytes. The hash belongs to m_context, so that context has to outlive it.
PrivateKeyCSP::HashHandle PrivateKeyCSP::CreateHashObject(const std::string& hashName, const Bytes& hashValue) const
{
    const ALG_ID algorithm =
        CSPApi::AlgorithmNameToAlgId(Utils::MultiByte2QelStringW(hashName.c_str(), "UTF-8"), CRYPT_HASH_ALG_OID_GROUP_ID);
    // The cell starts at 0, so the deleter does not destroy a hash that CryptCreateHash failed to
    // make.
    HashHandle hash(new HCRYPTHASH(0), [](HCRYPTHASH* handle) {
        if (*handle != 0 && !CryptDestroyHash(*handle))
            Log::Error() << "CryptDestroyHash failed! " << Utils::GetLastErrorAsStringW(GetLastError());
        delete handle;
    });
    if (!CryptCreateHash(m_context ? *m_context : 0, algorithm, 0, 0, hash.get()))
        QelPKI2Exception::ThrowAndLog(101, L"PrivateKeyCSP::CreateHashObject::CryptCreateHash failed!", LastErrorNumber());
    DWORD size = 0;
    DWORD sizeLength = sizeof size;
    if (!CryptGetHashParam(*hash, HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &sizeLength, 0))
        QelPKI2Exception::ThrowAndLog(101, L"PrivateKeyCSP::CreateHashObject::CryptGetHashParam failed!", LastErrorNumber());
    // CryptSetHashParam takes no length and reads as many bytes as the algorithm needs. A 20-byte
    // digest given for SHA256 would be read 12 bytes past its end, so it is refused here.
    if (size != hashValue.size())
        QelPKI2Exception::ThrowAndLog(101,
                                      L"PrivateKeyCSP::CreateHashObject:: Invalid hash size " + std::to_wstring(size) +
                                          L" != " + std::to_wstring(hashValue.size()),
                                      LastErrorNumber());
    if (!CryptSetHashParam(*hash, HP_HASHVAL, hashValue.data(), 0))
        QelPKI2Exception::ThrowAndLog(101, L"PrivateKeyCSP::CreateHashObject::CryptSetHashParam failed!", LastErrorNumber());
    return hash;
}

void PrivateKeyCSP::SignData(const std::string& hashName, int padding, const Bytes& data, Bytes& signature)
{
    QELPKI2_FUNC_SCOPE();
    // Checked before anything is created; each value other than 1 throws, including 0.
    if (padding != 1)
        QelPKI2Exception::ThrowAndLog(
            210, L"PrivateKeyCSP::SignData wrong padding! CSP provider supports only RSA_PKCS1_PADDING.", LastErrorNumber());
    HashHandle hash = CreateHashObject(hashName, data);
    DWORD keySpec = static_cast<DWORD>(ProviderManagerImplWin::ConvertKeyFlagsToDefaultWindowsKeySpec(GetKeySpec()));
    DWORD length = 0;
    // Without an output buffer this reports the signature length. The key is chosen by key spec
    // within the context of the hash; m_key is not used for signing.
    if (!CryptSignHashW(*hash, keySpec, nullptr, 0, nullptr, &length))
        QelPKI2Exception::ThrowAndLog(101, L"PrivateKeyCSP::SignData::CryptSignHash failed!", LastErrorNumber());
    signature.assign(length, 0);
    keySpec = static_cast<DWORD>(ProviderManagerImplWin::ConvertKeyFlagsToDefaultWindowsKeySpec(GetKeySpec()));
    if (!CryptSignHashW(*hash, keySpec, nullptr, 0, signature.data(), &length))
        QelPKI2Exception::ThrowAndLog(101, L"PrivateKeyCSP::SignData::CryptSignHash failed!", LastErrorNumber());
    signature.resize(length);
    // CryptoAPI returns the signature little-endian, while PKCS#1 defines it big-endian.
    std::reverse(signature.begin(), signature.end());
}

// Returns false on failure, with the blob wiped and empty, and leaves it to the caller to throw.
bool PrivateKeyCSP::ExportKey(Bytes& blob, DWORD blobType) const
{
    QELPKI2_FUNC_SCOPE();
    DWORD length = 0;
    bool ok = CryptExportKey(m_key, 0, blobType, 0, nullptr, &length) != 0;
    if (ok) {
        // assign may free the old buffer, so whatever it held is cleared first.
        SecureWipe(blob.data(), blob.size());
        blob.assign(length, 0);
        ok = CryptExportKey(m_key, 0, blobType, 0, blob.data(), &length) != 0;
        // Only what the second call wrote is the blob.
        if (ok && length < blob.size()) {
            // Wiped before the resize, because shrinking leaves the bytes past the new end in
            // memory.
            SecureWipe(blob.data() + length, blob.size() - length);
            blob.resize(length);
        }
    }
    if (!ok) {
        // Read at once, before the wipe and the logging, as later system calls may replace the
        // thread's last error.
        const uint32_t error = GetLastError();
        SecureWipe(blob.data(), blob.size());
        blob.clear();
        Log::Error() << "CryptExportKey failed for key '" << m_keyName << "' System error(" << error << ") "
                     << Utils::GetLastErrorAsStringW(error);
    }
    return ok;
}

// Splits a PRIVATEKEYBLOB or PUBLICKEYBLOB into big-endian numbers. Any header that does not fit
// throws before parts is touched.
void PrivateKeyCSP::ParseKeyBlobStructure(const Bytes& blob, RsaKeyBlobParts& parts)
{
    QELPKI2_FUNC_SCOPE();
    if (blob.empty())
        QelPKI2Exception::ThrowAndLog(102, L"");
    constexpr size_t kHeader = 20;
    // The size test must stay first: the tests after it read bytes 0 to 7 and rely on it.
    if (blob.size() < kHeader || (blob[0] != PRIVATEKEYBLOB && blob[0] != PUBLICKEYBLOB) ||
        (ReadWord(blob, 4) != CALG_RSA_SIGN && ReadWord(blob, 4) != CALG_RSA_KEYX))
        QelPKI2Exception::ThrowAndLog(215, L"BLOBHEADER");
    const uint32_t magic = ReadWord(blob, 8);
    const bool isPrivate = magic == kRsaPrivateMagic;
    if (!isPrivate && magic != kRsaPublicMagic)
        QelPKI2Exception::ThrowAndLog(215, L"not RSAPUBKEY or RSAPRIVKEY");
    const size_t bits = ReadWord(blob, 12);
    // The header gives the modulus length in bits. For 2048 bits n is 256 and h, the size of each
    // prime and CRT value, is 128.
    const size_t n = bits / 8;
    const size_t h = bits / 16;
    // The sizes the header promises must be there.
    const size_t needed = kHeader + n + (isPrivate ? 5 * h + n : 0);
    if (n == 0 || blob.size() < needed)
        QelPKI2Exception::ThrowAndLog(215, L"Key blob is shorter than its header says");
    parts.Wipe();
    // Starts at 16, not at kHeader, because the last four header bytes are the public exponent,
    // which is cut like the other numbers.
    size_t offset = 16;
    CutPart(blob, offset, 4, parts.publicExponent);
    CutPart(blob, offset, n, parts.modulus);
    if (isPrivate) {
        // The order is that of the blob, and each cut moves the offset, so swapping two lines
        // would swap numbers of equal size without an error.
        CutPart(blob, offset, h, parts.prime1);
        CutPart(blob, offset, h, parts.prime2);
        CutPart(blob, offset, h, parts.exponent1);
        CutPart(blob, offset, h, parts.exponent2);
        CutPart(blob, offset, h, parts.coefficient);
        CutPart(blob, offset, n, parts.privateExponent);
    }
}

bool PrivateKeyCSP::GetPublicKeyBlobStruc(Bytes& blob)
{
    return ExportKey(blob, PUBLICKEYBLOB);
}

EVP_PKEY* PrivateKeyCSP::GetPublicEVP_PKEY()
{
    QELPKI2_FUNC_SCOPE();
    Bytes blob;
    // The result is not tested because a failed export leaves the blob empty, and the parser below
    // throws on an empty one.
    GetPublicKeyBlobStruc(blob);
    RsaKeyBlobParts parts;
    ParseKeyBlobStructure(blob, parts);
    EVP_PKEY* key = MakeRSAPublicKey(parts.modulus, parts.publicExponent);
    if (key == nullptr)
        QelPKI2Exception::ThrowAndLog(215, L"MakeRSAPublicKey");
    return key;
}

EVP_PKEY* PrivateKeyCSP::GetPrivateEVP_PKEY()
{
    QELPKI2_FUNC_SCOPE();
    // Asked before the export, so a refusal ends the call before the private key is read out.
    if (!QelPKI2_GUI::GetInstance().ExportPrivateKeyMsgBox(GetName()))
        QelPKI2Exception::Throw(224, L"User cancled exporting private key operation!");
    Bytes blob;
    // Clears the exported private key on every way out, including the exceptions below; the parsed
    // parts wipe themselves.
    ScopedWipe<Bytes> wipeBlob{blob};
    if (!ExportKey(blob, PRIVATEKEYBLOB))
        QelPKI2Exception::Throw(209, L"Can not export private key!", LastErrorNumber());
    RsaKeyBlobParts parts;
    ParseKeyBlobStructure(blob, parts);
    EVP_PKEY* key = MakeRSAPublicPrivateKeyPair(parts.modulus, parts.publicExponent, parts.privateExponent,
                                                parts.prime1, parts.prime2, parts.exponent1, parts.exponent2,
                                                parts.coefficient);
    if (key == nullptr)
        QelPKI2Exception::ThrowAndLog(215, L"MakeRSAPublicKey");
    return key;
}

PrivateKeyCSP::WString PrivateKeyCSP::GetName() const
{
    if (!m_keyName.empty())
        return m_keyName;
    // The name is read once and kept.
    const_cast<PrivateKeyCSP*>(this)->m_keyName = GetProvParamString(PP_CONTAINER);
    return m_keyName;
}

// Both failing calls fall through to the one throw at the end. Without a provider handle the
// context is 0, and the query is left to fail.
PrivateKeyCSP::WString PrivateKeyCSP::GetProvParamString(DWORD param) const
{
    const HCRYPTPROV context = m_context ? *m_context : 0;
    DWORD length = 0;
    Bytes text;
    if (CryptGetProvParam(context, param, nullptr, &length, 0)) {
        text.assign(length, 0);
        if (CryptGetProvParam(context, param, text.data(), &length, 0))
            return Utils::MultiByte2QelStringW(reinterpret_cast<const char*>(text.data()),
                                               std::min<size_t>(length, strnlen(reinterpret_cast<const char*>(text.data()), length)),
                                               "UTF-8");
    }
    QelPKI2Exception::Throw(209, L"CryptGetProvParam(" + std::to_wstring(param) + L") failed!", LastErrorNumber());
}

int PrivateKeyCSP::GetKeySize()
{
    // Values below 1 mean that the size has not been read yet.
    if (m_keySize >= 1)
        return m_keySize;
    DWORD bits = 0;
    DWORD length = sizeof bits;
    if (!CryptGetKeyParam(m_key, KP_KEYLEN, reinterpret_cast<BYTE*>(&bits), &length, 0))
        QelPKI2Exception::Throw(101, L"PrivateKeyCSP::GetKeySize CryptGetKeyParam()", LastErrorNumber());
    m_keySize = static_cast<int>(bits);
    return m_keySize;
}

// Asks for the extended key spec and converts it to key flags. A provider that does not answer
// this parameter is no error: the plain GetKeySpec is used instead.
uint32_t PrivateKeyCSP::GetKeySpecExtended() const
{
    DWORD value = 0;
    DWORD length = sizeof value;
    if (CryptGetKeyParam(m_key, KP_KEYSPEC_EXTENDED, reinterpret_cast<BYTE*>(&value), &length, 0))
        return static_cast<uint32_t>(ProviderManagerImplWin::ConvertKeySpecToKeyFlags(static_cast<int>(value)));
    return GetKeySpec();
}

bool PrivateKeyCSP::IsEsignKey()
{
    return m_owner.Required()->IsEsignKey(GetName(), GetKeySpecExtended());
}

PrivateKeyCSP::Bytes PrivateKeyCSP::GetKeyParam(DWORD param, DWORD flags) const
{
    DWORD length = 0;
    if (!CryptGetKeyParam(m_key, param, nullptr, &length, flags)) {
        const uint32_t error = GetLastError();
        // The length query may report ERROR_MORE_DATA although it delivered the length, so that
        // error, like an error number of 0, lets the read go on.
        if (error != 0 && error != static_cast<uint32_t>(ERROR_MORE_DATA))
            QelPKI2Exception::Throw(209, L"CryptGetKeyParam failed", static_cast<int>(error));
    }
    Bytes out(length, 0);
    if (!CryptGetKeyParam(m_key, param, out.data(), &length, flags))
        QelPKI2Exception::Throw(209, L"CryptGetKeyParam failed", LastErrorNumber());
    // The second call sets the real length, which may be smaller than the first answer.
    out.resize(std::min<size_t>(length, out.size()));
    return out;
}

// Works like GetKeyParam but returns false instead of throwing, so each caller can pick its own
// error. If the second call fails, out has already been overwritten with zeros and must not be
// used.
bool PrivateKeyCSP::ReadKeyParam(DWORD param, Bytes& out) const
{
    DWORD length = 0;
    if (!CryptGetKeyParam(m_key, param, nullptr, &length, 0))
        return false;
    out.assign(length, 0);
    if (!CryptGetKeyParam(m_key, param, out.data(), &length, 0))
        return false;
    out.resize(std::min<size_t>(length, out.size()));
    return true;
}

bool PrivateKeyCSP::HasCert()
{
    // The answer is kept after the first query: -1 means not asked yet, and a failed query counts
    // as no certificate.
    if (m_hasCert != -1)
        return m_hasCert == 1;
    DWORD length = 0;
    m_hasCert = CryptGetKeyParam(m_key, KP_CERTIFICATE, nullptr, &length, 0) ? 1 : 0;
    return m_hasCert == 1;
}

PrivateKeyCSP::Bytes PrivateKeyCSP::GetCorrespondingCert()
{
    QELPKI2_FUNC_SCOPE();
    if (!m_cert.empty())
        return m_cert;
    // Any read error becomes 220 with the system number kept, so callers have one code for a
    // missing certificate.
    try {
        m_cert = GetKeyParam(KP_CERTIFICATE, 0);
    } catch (const QelPKI2Exception& e) {
        Log::Debug() << "GetCorrespondingCert(): Key probably has no cert. " << e.ToString();
        QelPKI2Exception::Throw(220, L"GetCorrespondingCert(): Key probably has no cert!", e.GetSystemErrorNum());
    }
    m_hasCert = m_cert.empty() ? 0 : 1;
    return m_cert;
}

void PrivateKeyCSP::ImportCertificateImpl(const Bytes& certificateDer)
{
    QELPKI2_FUNC_SCOPE();
    // Held to the end of the method, so the provider and its minidriver stay usable during the
    // import. A key without a provider skips this branch.
    const OwningProvider::Held provider = m_owner.Live();
    if (provider && provider->IsMinidriver()) {
        provider->GetMinidriverPtr()->ImportCert(
            GetName(), certificateDer,
            static_cast<unsigned long>(ProviderManagerImplWin::ConvertKeyFlagsToDefaultWindowsKeySpec(GetKeySpec())));
        return;
    }
    CSPApi::CertHandle context = CSPApi::CreateCertContext(certificateDer);
    if (!CryptSetKeyParam(m_key, KP_CERTIFICATE, context->pbCertEncoded, 0)) {
        // Saved before IsTarnel and the exception code run, since they could change the last
        // error.
        const uint32_t error = GetLastError();
        // The hint about the root certificate applies to Tarnel providers; the same error from
        // another provider ends as 219.
        if (error == kNteNotFound && IsTarnel())
            QelPKI2Exception::ThrowAndLog(221, L"Can not import certificate! Need root certificate!",
                                          static_cast<int>(error));
        if (error == NTE_FAIL)
            QelPKI2Exception::ThrowAndLog(
                229, L"CryptSetKeyParam with KP_CERTIFICATE failed! There is probably not enought free space on card!",
                static_cast<int>(error));
        QelPKI2Exception::ThrowAndLog(219, L"Can not import certificate, CryptSetKeyParam with KP_CERTIFICATE failed!",
                                      static_cast<int>(error));
    }
}

void PrivateKeyCSP::DeleteCorrespondingCert()
{
    QELPKI2_FUNC_SCOPE();
    if (!IsTarnel())
        QelPKI2Exception::ThrowAndLog(210, L"Can not delete certificate, this provider does not support it!");
    if (!CryptSetKeyParam(m_key, KP_CERTIFICATE, nullptr, 0))
        QelPKI2Exception::ThrowAndLog(219, L"Can not delete certificate!", LastErrorNumber());
    // Both cached answers are reset once the provider has agreed, so HasCert says no without a new
    // query and GetCorrespondingCert does not return the deleted bytes.
    m_hasCert = 0;
    m_cert.clear();
}

void PrivateKeyCSP::DeleteKey()
{
    QELPKI2_FUNC_SCOPE();
    // Throws if no provider is set, before anything is deleted, because the card and the key cache
    // are needed below.
    const OwningProvider::Held provider = m_owner.Required();
    // The deletion goes through a CSPApi object of its own, opened by provider type and name, and
    // not through m_key or m_context. If the provider works with a certain card, that card must be
    // set before DeleteKey.
    CSPApi csp(m_windowsProviderType, m_providerName);
    if (provider->GetUsedCard() != nullptr)
        csp.UseCard(provider->GetUsedCard());
    csp.DeleteKey(GetName(),
                  static_cast<DWORD>(ProviderManagerImplWin::ConvertKeyFlagsToDefaultWindowsKeySpec(GetKeySpecExtended())));
    // Reached when the deletion did not throw, so a key that still exists stays in the cache.
    // Nothing uses this object after it.
    provider->EraseKeyCache(this);
}

std::string PrivateKeyCSP::ExportRequest()
{
    QELPKI2_FUNC_SCOPE();
    // The Tarnel route reads the request from the key itself and needs no owning provider; the
    // other route throws if none is set.
    if (IsTarnel()) {
        Bytes request;
        if (!ReadKeyParam(KP_REQUEST, request))
            QelPKI2Exception::ThrowAndLog(101, L"CryptGetKeyParam with KP_REQUEST failed!");
        return CertificatesTools::RequestPemBytesToString(request);
    }
    return m_owner.Required()->ExportRequest(GetName());
}

void PrivateKeyCSP::ImportRequest(const qelstd::QelBasicString<char>& requestPem)
{
    QELPKI2_FUNC_SCOPE();
    if (IsTarnel()) {
        // The request arrives as PEM text, while the key parameter takes the DER bytes.
        const Bytes der = CertificatesTools::RequestPemToDer(requestPem);
        if (!CryptSetKeyParam(m_key, KP_REQUEST, der.data(), 0))
            QelPKI2Exception::ThrowAndLog(101, L"CryptSetKeyParam with KP_REQUEST failed!", LastErrorNumber());
        return;
    }
    m_owner.Required()->ImportRequest(requestPem, GetName());
}

void PrivateKeyCSP::DeleteRequest()
{
    m_owner.Required()->DeleteRequest(GetName());
}

void PrivateKeyCSP::SetAsDefaultContainer()
{
    m_owner.Required()->SetAsDefaultContainer(GetName());
}

void PrivateKeyCSP::GetAttributeSmartCardInfo(std::string& oid, Bytes& value)
{
    QELPKI2_FUNC_SCOPE();
    Bytes proof;
    if (IsTarnel()) {
        if (!ReadKeyParam(KP_PROOF, proof))
            QelPKI2Exception::ThrowAndLog(212, L"CryptGetKeyParam(KP_PROOF) failed!", LastErrorNumber());
    } else {
        proof = m_owner.Required()->GetAttributeSmartCardInfo(GetName());
    }
    // Both routes end in the base class method, which fills oid and value from the proof, so the
    // result has one form whatever the provider.
    IPrivateKey::GetAttributeSmartCardInfo(proof, oid, value);
}

std::unique_ptr<IPrivateKey> PrivateKeyCSP::Clone() const
{
    // The copy starts with key handle 0, so if a step below throws, its destructor has no handle
    // to destroy. Key size and certificate are not copied; the clone reads them when asked.
    auto copy = std::make_unique<PrivateKeyCSP>(0, GetName(), m_windowsKeySpec);
    copy->m_owner = m_owner;
    copy->m_providerName = m_providerName;
    copy->m_providerType = m_providerType;
    // Shares the context instead of opening a new one; it stays open until both keys are gone.
    copy->m_context = m_context;
    copy->m_windowsProviderType = m_windowsProviderType;
    copy->m_algorithm = m_algorithm;
    copy->m_parentWindow = m_parentWindow;
    copy->m_hasCert = m_hasCert;
    copy->m_readerName = m_readerName;
    copy->SetKeySpec(GetKeySpec());
    HCRYPTKEY key = 0;
    if (!CryptDuplicateKey(m_key, nullptr, 0, &key)) {
        const uint32_t error = GetLastError();
        // A provider need not implement duplication. In that case the key is opened again from the
        // shared context by its key spec; any other error is final.
        if (error != static_cast<uint32_t>(ERROR_CALL_NOT_IMPLEMENTED))
            QelPKI2Exception::Throw(209, L"CryptDuplicateKey failed!", static_cast<int>(error));
        if (!CryptGetUserKey(m_context ? *m_context : 0, m_windowsKeySpec, &key))
            QelPKI2Exception::Throw(209, L"CryptGetUserKey() failed!", LastErrorNumber());
    }
    // Set last, so the copy takes ownership of a handle that is known to be good, and each object
    // destroys its own.
    copy->m_key = key;
    return copy;
}

} // namespace QelPKI2Lib
