// The engine's questions about the authority's providers and cards, and the
// card operations that have no CryptoAPI form (clearing the cached PINs,
// writing a CA certificate and a container's certificate), done through our
// minidriver loaded in the process (signer/services/MinidriverLink.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "signer/TCryptProvider.h"

class TarnelUtils {
public:
    virtual ~TarnelUtils() = default;

    static constexpr uint32_t kNteNotFound = 0x80090011;
    static constexpr uint32_t kNteFail = 0x80090020;

    static bool IsTarnelCsp(const TCryptProvider& provider);
    static bool IsTarnelCspName(const std::string& providerName);
    static bool IsTarnelCardName(const std::string& cardName);
    static bool IsMinidriverCardProvider(const TCryptProvider& provider, const std::string& cardName);
    static bool IsTarnelProvider(const TCryptProvider& provider, const std::string& cardName);
    static bool IsTarnelProviderName(const std::string& providerName, const std::string& cardName);
    // A minidriver (or the older CSP) file in the system folder.
    static bool IsMinidriverInstalled();
    static bool IsTarnelCspInstalled();

    // Tells the older CSP to forget its PINs, then, for a reader, ends the
    // minidriver's caching of the ordinary and the eSign PIN. Failures of
    // the minidriver part are thrown (MinidriverLinkError).
    static void ClearPinCache(const std::string& reader);
    // A CA certificate in DER or, with `ownFormat`, in the authority's signed
    // package; false on any failure.
    static bool ImportCACertificate(const std::string& reader, const std::vector<uint8_t>& certificate,
                                    bool ownFormat);
    // The certificate of a key container: 0, kNteNotFound when the container,
    // its key or the certificate's issuer is missing, else kNteFail.
    static uint32_t ImportCertificate(const std::string& reader, const std::string& container, uint32_t flags,
                                      const std::vector<uint8_t>& certificateDer);
};
