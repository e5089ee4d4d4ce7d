// Providers and keys of the tests: a provider that answers every provider
// operation with nothing, and a provider of software keys (OpenSSL keys read
// from PEM files) that counts how often its key list is asked for and
// records the certificates handed to it.
#pragma once

#include "pki2/CertificateMemory.h"
#include "pki2/ICertStore.h"
#include "pki2/IPrivateKey.h"
#include "pki2/IProvider.h"
#include "pki2/OpenSSL_Utils.h"
#include "pki2/QelPKI2Exception.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Answers with empty lists, empty texts and null pointers, so a derived test provider overrides
// only what its test looks at. Overriding GetKey and IsEsignKey hides the base's other overloads
// of those names; the using declarations bring them back, and also make the listed base checks
// callable from tests.
class StubProvider : public QelPKI2Lib::IProvider {
public:
    using IProvider::GetKey;
    WString GetVersion() override { return WString(); }
    std::vector<QelPKI2Lib::AlgInfo> GetSupportedKeys() override { return {}; }
    std::vector<QelPKI2Lib::AlgInfo> GetSupportedHashAlgorithms() override { return {}; }
    std::vector<QelPKI2Lib::AlgInfo> GetSupportedSignAlgorithms() override { return {}; }
    std::shared_ptr<QelPKI2Lib::IPrivateKey> GetKey(const WString&, int) override { return nullptr; }
    void ImportRootCertificate(const QelPKI2Lib::RootCertificate&) override {}
    KeyList GetAllKeysImpl() override { return {}; }
    std::vector<WString> EnumerateContainersImpl() override { return {}; }
    std::unique_ptr<QelPKI2Lib::ICertStore> GetUserCertStoreImpl() override { return nullptr; }
    std::unique_ptr<QelPKI2Lib::ICertStore> GetRootCertStoreImpl() override { return nullptr; }
    void DeleteRootCertificateImpl(const Text&) override {}
    void ImportPartnerCertificateImpl(const Text&) override {}
    std::vector<std::unique_ptr<QelPKI2Lib::ICertificate>> GetPartnerCertificatesImpl() override { return {}; }
    void DeletePartnerCertificateImpl(const Text&) override {}
    bool IsEsignKey(const WString&, uint32_t) override { return false; }
    std::shared_ptr<QelPKI2Lib::IPrivateKey> ImportRSAKey(const RSA*, int, const WString&, uint32_t) override
    {
        return nullptr;
    }
    std::shared_ptr<QelPKI2Lib::IPrivateKey> ImportECCKey(const EC_KEY*, int, const WString&, uint32_t) override
    {
        return nullptr;
    }

    using IProvider::IsEOPCardAndProvider;
    using IProvider::IsEOP_Provider;
    using IProvider::IsEsignKey;
    using IProvider::IsTarnel;

protected:
    WString GetCardNumberImpl(const WString&) override { return WString(); }
};

// A key held by the tests: a name, flags and, optionally, an OpenSSL
// private key that SignData signs with as a card would.
class SoftwareKey : public QelPKI2Lib::IPrivateKey {
public:
    // The arguments of one SignData call, kept so that a test can see which hash, padding and data
    // reached the key.
    struct Call {
        std::string hashName;
        int padding;
        Bytes data;
    };

    // Without a key the object still works as a named entry, and m_algorithm keeps the base's
    // value. With one, anything that is not EC counts as RSA.
    explicit SoftwareKey(const wchar_t* name, std::shared_ptr<EVP_PKEY> key = nullptr) : m_key(std::move(key))
    {
        m_keyName = name;
        if (m_key)
            m_algorithm = EVP_PKEY_get_base_id(m_key.get()) == EVP_PKEY_EC ? AlgECC : AlgRSA;
    }

    // The private key of a PEM file.
    static std::shared_ptr<EVP_PKEY> ReadKey(const std::string& path)
    {
        FILE* file = std::fopen(path.c_str(), "r");
        if (file == nullptr)
            return nullptr;
        EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
        std::fclose(file);
        // A file that opens but holds no readable key gives a pointer that tests as null, like a
        // missing file; EVP_PKEY_free accepts null.
        return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
    }

    void DeleteKey() override {}
    // The copy shares the OpenSSL key and takes over flags, specs and provider data. The recorded
    // calls, the fixed answer, the certificate and the request stay behind, so what is done to a
    // clone does not show on the original.
    std::unique_ptr<IPrivateKey> Clone() const override
    {
        auto copy = std::make_unique<SoftwareKey>(m_keyName.c_str(), m_key);
        copy->m_keyFlags = m_keyFlags;
        copy->extended = extended;
        copy->m_providerName = m_providerName;
        copy->m_providerType = m_providerType;
        return copy;
    }
    uint32_t GetKeySpecExtended() const override { return extended != 0 ? extended : GetKeySpec(); }
    void SetProviderType(QelPKI2Lib::IProvider::ProviderTypes type) { m_providerType = type; }
    bool IsEsignKey() override { return false; }
    int GetKeySize() override { return m_key ? EVP_PKEY_get_bits(m_key.get()) : 0; }

    // The data is expected to be a finished hash, since EVP_PKEY_sign does no hashing. Padding 1
    // selects PKCS#1 v1.5 and 6 selects PSS; any other value leaves the padding unset and returns
    // the signature in the raw ECDSA form.
    void SignData(const std::string& hashName, int padding, const Bytes& data, Bytes& signature) override
    {
        // Recorded before anything can throw, so failed attempts are listed too.
        calls.push_back({hashName, padding, data});
        // The fixed answer comes before any use of the key, so it also works for an object made
        // without one.
        if (!replacement.empty()) {
            signature = replacement;
            return;
        }
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(m_key.get(), nullptr),
                                                                        EVP_PKEY_CTX_free);
        if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1)
            QelPKI2Lib::QelPKI2Exception::Throw(101, L"sign init");
        if (padding == 1 &&
            (EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
             EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_get_digestbynid(NidOf(hashName))) != 1))
            QelPKI2Lib::QelPKI2Exception::Throw(101, L"sign parameters");
        // The salt is made as long as the hash, for example 32 bytes with SHA-256.
        if (padding == 6 &&
            (EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PSS_PADDING) != 1 ||
             EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_get_digestbynid(NidOf(hashName))) != 1 ||
             EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx.get(), RSA_PSS_SALTLEN_DIGEST) != 1))
            QelPKI2Lib::QelPKI2Exception::Throw(101, L"PSS parameters");
        size_t length = 0;
        // With a null buffer the call only reports the largest possible length; nothing is signed
        // yet.
        if (EVP_PKEY_sign(ctx.get(), nullptr, &length, data.data(), data.size()) != 1)
            QelPKI2Lib::QelPKI2Exception::Throw(101, L"sign length");
        Bytes der(length);
        if (EVP_PKEY_sign(ctx.get(), der.data(), &length, data.data(), data.size()) != 1)
            QelPKI2Lib::QelPKI2Exception::Throw(101, L"sign");
        // A DER ECDSA signature varies in length and is often shorter than the maximum reported,
        // so the unused tail is cut off.
        der.resize(length);
        signature = padding == 1 || padding == 6 ? der : RawEcdsa(der);
    }

    // The caller owns the returned key and must free it. Encoding and decoding the public part
    // yields a separate object without the private half.
    EVP_PKEY* GetPublicEVP_PKEY() override
    {
        if (!m_key)
            return nullptr;
        // The public half only, as a card hands it out.
        unsigned char* spki = nullptr;
        const int length = i2d_PUBKEY(m_key.get(), &spki);
        // The decoder advances the pointer it is given, so it gets a copy; spki must still point
        // to the start of the buffer when it is freed.
        const unsigned char* cursor = spki;
        EVP_PKEY* publicKey = length > 0 ? d2i_PUBKEY(nullptr, &cursor, length) : nullptr;
        OPENSSL_free(spki);
        return publicKey;
    }
    EVP_PKEY* GetPrivateEVP_PKEY() override
    {
        // The extra reference belongs to the caller, who can free the result while m_key stays
        // valid.
        if (m_key)
            EVP_PKEY_up_ref(m_key.get());
        return m_key.get();
    }
    Bytes GetCorrespondingCert() override { return certificate; }
    void DeleteCorrespondingCert() override { certificate.clear(); }
    void ImportRequest(const qelstd::QelBasicString<char>& requestPem) override { request = requestPem; }
    void ImportCertificateImpl(const Bytes& der) override { certificate = der; }
    void GetAttributeSmartCardInfo(std::string&, Bytes&) override {}

    std::vector<Call> calls;
    uint32_t extended = 0; // a wider key spec than the stored one
    Bytes replacement; // a fixed answer of SignData when not empty
    Bytes certificate;
    std::string request;

private:
    static int NidOf(const std::string& hashName)
    {
        // Compares with the library's own hash names, so SignData accepts the names the library
        // passes to it.
        for (int nid : {NID_md5, NID_sha1, NID_sha256, NID_sha384, NID_sha512})
            if (hashName == QelPKI2Lib::HashID::GetByNid(nid)->name)
                return nid;
        return NID_undef;
    }

    // r and s of a DER ECDSA signature, each as wide as the curve's order.
    Bytes RawEcdsa(const Bytes& der) const
    {
        const unsigned char* cursor = der.data();
        ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size()));
        // Rounds up to whole bytes: 256 bits give 32, and 521 bits give 66, so a signature on that
        // curve has 132 bytes.
        const int width = (EVP_PKEY_get_bits(m_key.get()) + 7) / 8;
        Bytes raw(2 * static_cast<size_t>(width));
        // Pads with leading zeros to the full width; a short r would otherwise shift s out of its
        // half. The numbers still belong to sig, which is therefore freed only afterwards.
        BN_bn2binpad(ECDSA_SIG_get0_r(sig), raw.data(), width);
        BN_bn2binpad(ECDSA_SIG_get0_s(sig), raw.data() + width, width);
        ECDSA_SIG_free(sig);
        return raw;
    }

    std::shared_ptr<EVP_PKEY> m_key;
};

// A provider of software keys that counts the requests of its key list and
// keeps the partner and root certificates handed to it.
class SoftwareProvider : public StubProvider {
public:
    using IProvider::GetKey;
    SoftwareProvider() { m_providerName = WString(L"Software Test Provider"); }

    KeyList GetAllKeysImpl() override
    {
        // Counts the requests that get through to the provider, which lets a test tell them from
        // answers out of the base's key cache.
        ++keyListRequests;
        return keys;
    }
    std::shared_ptr<QelPKI2Lib::IPrivateKey> GetKey(const WString& name, int keySpec) override
    {
        // Noted before the search, so lookups that find nothing are listed as well, in the order
        // they were made.
        lookups.push_back(keySpec);
        // The name must match, and a nonzero answerSpec must equal the spec asked for: with
        // answerSpec 2, a request for spec 1 returns null. The caller gets a clone, so signing
        // with it adds nothing to the calls of the key in the list.
        for (const std::shared_ptr<QelPKI2Lib::IPrivateKey>& key : keys)
            if (key->GetName() == name && (answerSpec == 0 || keySpec == answerSpec))
                return key->Clone();
        return nullptr;
    }
    void ImportPartnerCertificateImpl(const Text& certificate) override { partners.push_back(certificate); }
    void ImportRootCertificate(const QelPKI2Lib::RootCertificate& root) override { roots.push_back(root.pem); }
    void DeleteRootCertificateImpl(const Text& certificate) override { deletedRoots.push_back(certificate); }
    // Only notes the request; the certificate stays in partners and is still returned by
    // GetPartnerCertificatesImpl.
    void DeletePartnerCertificateImpl(const Text& certificate) override { deletedPartners.push_back(certificate); }

    std::vector<std::unique_ptr<QelPKI2Lib::ICertificate>> GetPartnerCertificatesImpl() override
    {
        // Built anew from the stored PEM texts at each call, because the caller takes ownership of
        // the returned objects.
        std::vector<std::unique_ptr<QelPKI2Lib::ICertificate>> copies;
        for (const std::string& pem : partners)
            copies.push_back(std::make_unique<QelPKI2Lib::CertificateMemory>(
                QelCrypt2Lib::X509Certificate(pem.c_str()), nullptr));
        return copies;
    }

    using IProvider::EraseKeyCache;
    using IProvider::GetKeyCache;
    using IProvider::HandleUnsupportedCertStore;

    // Filled by the test; the entries are shared pointers, so the test can keep its own hold on a
    // key and inspect it later.
    KeyList keys;
    int keyListRequests = 0;
    int answerSpec = 0; // the only provider key spec GetKey answers (0: any)
    std::vector<int> lookups;
    std::vector<std::string> partners, roots, deletedRoots, deletedPartners;
};
