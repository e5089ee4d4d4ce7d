// The abstract private key of a provider; the members every key shares.
#pragma once

#include "pki2/Export.h"
#include "pki2/IProvider.h"
#include "pki2/KeyFlags.h"

#include <common/QelContainers.h>

#include <string>

namespace QelPKI2Lib {

class QELPKI2_EXPORT IPrivateKey {
public:
    enum KeyGenerateAlgorithms { AlgUnknown = 0, AlgRSA = 1, AlgECC = 2 };
    using WString = qelstd::QelBasicString<wchar_t>;

    IPrivateKey();
    explicit IPrivateKey(WString fullContainerName);
    IPrivateKey& operator=(const IPrivateKey& other);
    virtual ~IPrivateKey();

    virtual void DeleteKey() = 0;
    virtual std::unique_ptr<IPrivateKey> Clone() const = 0;
    virtual WString GetName() const { return m_keyName; }
    virtual WString GetKeyID() const { return GetName(); }
    virtual uint32_t GetKeySpec() const { return m_keyFlags; }
    virtual uint32_t GetKeySpecExtended() const { return GetKeySpec(); }
    // SignEsign (0x04) is kept as Sign (0x01).
    virtual void SetKeySpec(uint32_t flags);
    virtual bool IsEsignKey() = 0;
    virtual int GetKeySize() = 0;
    virtual KeyGenerateAlgorithms GetAlg() const { return static_cast<KeyGenerateAlgorithms>(m_algorithm); }
    virtual void SignData(const std::string& hashName, int padding, const qelstd::QelArray<unsigned char>& data,
                          qelstd::QelArray<unsigned char>& signature) = 0;
    virtual std::string ExportRequest();
    virtual void DeleteRequest();
    virtual void SetAsDefaultContainer();
    virtual bool GetPublicKeyBlobStruc() { return false; }
    virtual WString GetProviderName() const { return m_providerName; }
    virtual IProvider::ProviderTypes GetProviderType() const { return m_providerType; }

    const WString& GetReaderName() const { return m_readerName; }
    int GetCertState() const { return m_hasCert; }
    const qelstd::QelArray<unsigned char>& GetCachedCert() const { return m_cert; }

protected:
    uint32_t m_keyFlags = 0;
    int m_keySize = 0;
    WString m_keyName;
    WString m_providerName;
    IProvider::ProviderTypes m_providerType = IProvider::CspRsaFull;
    int m_algorithm = AlgUnknown;
    int m_hasCert = -1;
    qelstd::QelArray<unsigned char> m_cert;
    WString m_readerName;
};

} // namespace QelPKI2Lib
