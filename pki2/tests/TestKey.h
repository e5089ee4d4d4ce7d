// A key object of the tests: a name and flags, no key material.
#pragma once

#include "pki2/IPrivateKey.h"

#include <memory>

// Key operations do nothing or return nothing, so it suits tests that only need an object with a
// name; SignData leaves the signature as the caller passed it.
class TestKey : public QelPKI2Lib::IPrivateKey {
public:
    explicit TestKey(const wchar_t* name) { m_keyName = name; }
    void DeleteKey() override {}
    std::unique_ptr<IPrivateKey> Clone() const override
    {
        // The constructor takes only the name, so the flags have to be copied by hand.
        auto copy = std::make_unique<TestKey>(m_keyName.c_str());
        copy->m_keyFlags = m_keyFlags;
        return copy;
    }
    bool IsEsignKey() override { return false; }
    int GetKeySize() override { return 2048; }
    void SignData(const std::string&, int, const qelstd::QelArray<unsigned char>&,
                  qelstd::QelArray<unsigned char>&) override
    {
    }
    // Null stands for no key here, although GetKeySize reports 2048 bits.
    EVP_PKEY* GetPublicEVP_PKEY() override { return nullptr; }
    EVP_PKEY* GetPrivateEVP_PKEY() override { return nullptr; }
    Bytes GetCorrespondingCert() override { return {}; }
    void DeleteCorrespondingCert() override {}
    void ImportRequest(const qelstd::QelBasicString<char>&) override {}
    void GetAttributeSmartCardInfo(std::string&, Bytes&) override {}
    void ImportCertificateImpl(const Bytes&) override {}
};
