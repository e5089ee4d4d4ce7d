// A certificate bag held as one DER CMS SignedData without signers and
// without encapsulated content ("msroots", the partner certificates).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

typedef struct CMS_ContentInfo_st CMS_ContentInfo;

namespace TarnelMinidriver {

class Pkcs7CertStore {
public:
    Pkcs7CertStore();
    ~Pkcs7CertStore();
    Pkcs7CertStore(const Pkcs7CertStore&) = delete;
    Pkcs7CertStore& operator=(const Pkcs7CertStore&) = delete;

    // Adds a DER certificate unless the bag holds one with the same encoding.
    void AddCert(const uint8_t* der, size_t length);
    void RemoveCertAt(size_t index);
    std::vector<uint8_t> Serialize();
    void LoadFromDer(const uint8_t* der, size_t length);
    size_t Count() const;
    std::vector<uint8_t> CertAt(size_t index) const;

private:
    void EnsureCreated();

    struct CmsFree {
        void operator()(CMS_ContentInfo* cms) const;
    };
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms_;
};

} // namespace TarnelMinidriver
