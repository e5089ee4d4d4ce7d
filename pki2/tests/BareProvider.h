// A provider of the tests that answers every provider operation with
// nothing and asks for no store, and the catching of the library's
// exception. Only the provider base is seen here: it builds beside the
// CNG and card-data headers, which do not share a unit with the CryptoAPI ones.
#pragma once

#include "pki2/ICertificate.h"
#include "pki2/IProvider.h"
#include "pki2/QelPKI2Exception.h"

#include <gtest/gtest.h>

#include <stdexcept>

class BareProvider : public QelPKI2Lib::IProvider {
public:
    BareProvider(ProviderTypes type, const wchar_t* name) : IProvider(type, name) {}
    WString GetVersion() override { return WString(); }
    std::vector<QelPKI2Lib::AlgInfo> GetSupportedKeys() override { return {}; }
    std::vector<QelPKI2Lib::AlgInfo> GetSupportedHashAlgorithms() override { return {}; }
    std::vector<QelPKI2Lib::AlgInfo> GetSupportedSignAlgorithms() override { return {}; }
    std::shared_ptr<QelPKI2Lib::IPrivateKey> GetKey(const WString&, int) override { return nullptr; }
    void ImportRootCertificate(const QelPKI2Lib::RootCertificate&) override {}
    KeyList GetAllKeysImpl() override { return {}; }
    std::vector<WString> EnumerateContainersImpl() override { return {}; }
    std::unique_ptr<QelPKI2Lib::ICertStore> GetUserCertStoreImpl() override { throw std::logic_error("no store"); }
    std::unique_ptr<QelPKI2Lib::ICertStore> GetRootCertStoreImpl() override { throw std::logic_error("no store"); }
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

protected:
    WString GetCardNumberImpl(const WString&) override { return WString(); }
};

// The library's exception that the call raises; a test failure when none.
template <class F>
QelPKI2Lib::QelPKI2Exception Caught(F&& call)
{
    try {
        call();
    } catch (const QelPKI2Lib::QelPKI2Exception& e) {
        return e;
    }
    ADD_FAILURE() << "no exception";
    return QelPKI2Lib::QelPKI2Exception(0);
}
