// CMAC (NIST SP 800-38B) over OpenSSL's EVP_MAC; the result is one cipher block.
#pragma once

#include "core/MAC.h"

typedef struct evp_mac_st EVP_MAC;
typedef struct evp_mac_ctx_st EVP_MAC_CTX;

namespace Tarnel {
namespace Core {

class CMAC : public MAC {
public:
    // Throws TarnelCoreException 103 when the OpenSSL context cannot be made.
    explicit CMAC(const Cipher& cipher);
    ~CMAC() override;
    CMAC(const CMAC&) = delete;
    CMAC& operator=(const CMAC&) = delete;

    std::vector<uint8_t> Compute(const uint8_t* data, size_t length) override;
    std::vector<uint8_t> Compute(const std::vector<uint8_t>& data) override;
    MAC* Clone() const override;

private:
    EVP_MAC* mac_ = nullptr;
    EVP_MAC_CTX* ctx_ = nullptr;
};

} // namespace Core
} // namespace Tarnel
