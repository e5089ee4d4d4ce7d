// The library's door to one CryptoAPI provider (CSP): containers and keys,
// the maker's card contents behind its vendor provider parameters, provider
// information. Each operation acquires its own context and gives it back,
// except where a new key takes it over. The static helpers serve the whole
// library: certificate contexts, two certificate checks, ASN.1 encoding and
// decoding, algorithm ids, OIDs and names, and the installed CSPs.
#pragma once

#include "pki2/AlgInfo.h"
#include "pki2/Export.h"

#include <common/QelContainers.h>
#include <platform/CryptoApiCertContext.h>
#include <platform/CryptoApiTypes.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QelPKI2Lib {

class CardIdentifier;
class PrivateKeyCSP;
struct RootCertificate;

class QELPKI2_EXPORT CSPApi {
public:
    using WString = qelstd::QelBasicString<wchar_t>;
    using Bytes = qelstd::QelArray<unsigned char>;

    // Owns one certificate context; releases it with CertFreeCertificateContext.
    struct ContextRelease {
        void operator()(qelwin::PCCERT_CONTEXT context) const;
    };
    using CertHandle = std::unique_ptr<const qelwin::CERT_CONTEXT, ContextRelease>;

    // The vendor provider parameters of the maker's CSP.
    static constexpr qelwin::DWORD PP_GETROOTIDS = 0x10000002;
    static constexpr qelwin::DWORD PP_GETROOTCERT = 0x10000003;
    static constexpr qelwin::DWORD PP_DELETEROOTCERT = 0x10000004;
    static constexpr qelwin::DWORD PP_IMPORTROOTCERT = 0x10000005;
    static constexpr qelwin::DWORD PP_SET_DEFAULT_CONTAINER = 0x10000006;
    static constexpr qelwin::DWORD PP_GETPARTNERIDS = 0x10000007;
    static constexpr qelwin::DWORD PP_GETPARTNERCERT = 0x10000008;
    static constexpr qelwin::DWORD PP_DELETEPARTNERCERT = 0x10000009;
    static constexpr qelwin::DWORD PP_IMPORTPARTNERCERT = 0x1000000A;
    static constexpr qelwin::DWORD PP_CARDNUMBER = 0x10000021;

    CSPApi(qelwin::DWORD providerType, WString providerName);
    CSPApi(const CSPApi& other) = default;
    CSPApi& operator=(const CSPApi& other) = default;
    virtual ~CSPApi();

    WString GetProviderName() const { return m_providerName; }
    qelwin::DWORD GetType() const { return m_providerType; }
    // Container names go through this card's reader from now on (not owned).
    void UseCard(CardIdentifier* card) { m_card = card; }
    void RemoveCard() { m_card = nullptr; }
    bool IsTarnelCSP() const { return IsTarnelCSP(m_providerName); }

    qelstd::QelVector<WString> EnumerateContainers();
    // The key length in bits goes into the upper 16 bits of the flags.
    std::unique_ptr<PrivateKeyCSP> GenerateKey(const WString& containerName, unsigned keyBits,
                                               qelwin::DWORD keySpec, qelwin::DWORD flags);
    std::unique_ptr<PrivateKeyCSP> ImportKey(const Bytes& blob, const WString& containerName, qelwin::DWORD keySpec,
                                             qelwin::DWORD flags);
    std::unique_ptr<PrivateKeyCSP> OpenKey(const WString& containerName, qelwin::DWORD keySpec);
    // Only that key on the maker's CSP from 2.64 on, else the container.
    void DeleteKey(const WString& containerName, qelwin::DWORD keySpec);
    void DeleteContainer(const WString& containerName);
    void SetAsDefaultContainer(const WString& containerName);

    // The maker's card contents.
    void ImportRootCert(const RootCertificate& root);
    void DeleteRootCert(const Bytes& der);
    void ImportPartnerCert(const Bytes& der);
    // Every partner certificate; with a certificate given, deletes that one
    // and returns none.
    qelstd::QelVector<Bytes> GetPartnerCerts(const Bytes& toDelete);
    WString GetCardNumber(const WString& readerName, qelwin::DWORD param);

    // CryptGetProvParam on a verification context (209 only when none can be had).
    qelwin::BOOL GetProperty(qelwin::DWORD param, qelwin::BYTE* data, qelwin::DWORD* size, qelwin::DWORD flags);
    static qelwin::BOOL GetProperty(qelwin::HCRYPTPROV provider, qelwin::DWORD param, qelwin::BYTE* data,
                                    qelwin::DWORD* size, qelwin::DWORD flags);
    WString GetVersion();
    qelwin::DWORD GetVersionNum();
    std::vector<qelwin::PROV_ENUMALGS_EX> LoadAlgorithmsInfo();
    // Null when the CSP has none; the caller closes it.
    qelwin::HCERTSTORE GetUserCertStore();
    qelwin::HCERTSTORE GetRootCertStore();

    static bool IsTarnelCSP(const WString& name);
    // Adds every installed CSP with its PROV_* type, overwriting known names.
    static void LoadProviders(std::map<WString, qelwin::DWORD>& providers);

    static AlgTypes AlgIdToAlgType(qelwin::ALG_ID algId);
    static qelstd::QelBasicString<char> AlgIdToOID(qelwin::ALG_ID algId);
    // 0 when the name is not known in the group (0 means any).
    static qelwin::ALG_ID AlgorithmNameToAlgId(const WString& name, qelwin::DWORD groupId);

    static CertHandle CreateCertContext(const Bytes& der);
    // PEM text (the first armoured block) or DER bytes held in a text.
    static CertHandle CreateCertContext(const qelstd::QelBasicString<char>& pem);

    // Every check asked for in `flags` passed.
    static bool CertVerify(qelwin::PCCERT_CONTEXT subject, qelwin::PCCERT_CONTEXT issuer, qelwin::DWORD flags);
    // Signed by its own key and its subject equals its issuer.
    static bool IsRootSimple(qelwin::PCCERT_CONTEXT certificate);

    static Bytes EncodeObject(qelwin::DWORD encoding, qelwin::LPCSTR structType, const void* structInfo);
    // The decoded structure followed by the data it points into; the
    // pointers hold only while these bytes are not copied.
    static Bytes DecodeObject(qelwin::DWORD encoding, qelwin::LPCSTR structType, const unsigned char* data,
                              qelwin::DWORD size);

private:
    // One acquired provider handle, released with it; empty after a
    // deletion or once a key took the handle over.
    class CSPContext {
    public:
        CSPContext() = default;
        explicit CSPContext(qelwin::HCRYPTPROV handle) : m_handle(handle) {}
        CSPContext(CSPContext&& other) noexcept : m_handle(other.Release()) {}
        CSPContext& operator=(CSPContext&& other) noexcept;
        ~CSPContext();
        qelwin::HCRYPTPROV Get() const { return m_handle; }
        qelwin::HCRYPTPROV Release();

    private:
        qelwin::HCRYPTPROV m_handle = 0;
    };

    CSPContext CreateContext(const WString& containerName, qelwin::DWORD flags);
    CSPContext CreateContextWithReader(const WString& readerName, qelwin::DWORD flags);
    CSPContext CreateContextImpl(const WString& fullName, qelwin::DWORD flags);
    std::unique_ptr<PrivateKeyCSP> MakeKey(CSPContext& context, qelwin::HCRYPTKEY key, const WString& containerName,
                                           qelwin::DWORD keySpec);
    qelwin::HCERTSTORE GetCertStore(qelwin::DWORD param);
    WString ReaderInUse() const;

    WString m_providerName;
    CardIdentifier* m_card = nullptr;
    qelwin::DWORD m_providerType = 0;
};

} // namespace QelPKI2Lib
