// What the engine gives its certificate workers: the provider's keys and
// certificates, the imports into a card and the choice of the records to
// look up, over a CryptoAPI layer of its own (the worker's thread never
// touches the engine's).
#pragma once

#include "signer/cryptoapi/TCSPManager.h"
#include "signer/services/TCertEngineServices.h"

class TSignerCertServices : public TCertEngineServices {
public:
    int EnumCertsAndKeys(const std::string& providerName, std::vector<TCertInfo>& certificates,
                         std::vector<TCertInfo>& keys) override;
    bool ImportCertificate(const TCryptProvider& provider, const std::string& cardName, const std::string& container,
                           uint32_t keySpec, const std::vector<uint8_t>& certificateDer) override;
    bool ImportIssuerCertificate(const TCryptProvider& provider, const std::string& cardName,
                                 const std::string& reader, const std::vector<uint8_t>& data, bool package) override;
    uint32_t GetLastError() override;
    std::string MakeFullContainerName(const std::string& reader, const std::string& container) override;
    // Per holder (its user identifier, else its subject) and kind
    // (qualified or not) the certificate that starts last.
    void SelectNewestPerHolder(const std::vector<TCertInfo>& records, std::vector<TCertInfo>& out) override;
    bool ContainerNameToFileTime(const std::string& container, uint64_t& fileTime) override;

private:
    TCSPManager cryptoApi_;
};
