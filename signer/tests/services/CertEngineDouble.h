// A stand-in of the signing engine's provider and card operations for the
// certificate workers: keys and certificates as the test sets them, imports
// recorded and answered by the test's rules. Called on the worker's thread;
// the test reads it after the thread's end.
#pragma once

#include "signer/services/TCertEngineServices.h"

#include <functional>
#include <future>
#include <map>
#include <string>
#include <vector>

class CertEngineDouble : public TCertEngineServices {
public:
    using Bytes = std::vector<uint8_t>;
    struct Import {
        std::string cardName;
        std::string container;
        uint32_t keySpec;
        Bytes der;
    };
    struct IssuerImport {
        std::string reader;
        Bytes data;
        bool package;
    };

    int EnumCertsAndKeys(const std::string& providerName, std::vector<TCertInfo>& certificates,
                         std::vector<TCertInfo>& keys) override;
    bool ImportCertificate(const TCryptProvider& provider, const std::string& cardName, const std::string& container,
                           uint32_t keySpec, const Bytes& certificateDer) override;
    bool ImportIssuerCertificate(const TCryptProvider& provider, const std::string& cardName,
                                 const std::string& reader, const Bytes& data, bool package) override;
    uint32_t GetLastError() override { return lastError; }
    // "\\.\<reader>\<container>"
    std::string MakeFullContainerName(const std::string& reader, const std::string& container) override;
    // Every record is its holder's newest.
    void SelectNewestPerHolder(const std::vector<TCertInfo>& records, std::vector<TCertInfo>& out) override;
    bool ContainerNameToFileTime(const std::string& container, uint64_t& fileTime) override;

    // A key record of the provider for the public key of a certificate.
    static TCertInfo KeyOf(const Bytes& certificateDer, const std::string& container, const std::string& reader,
                           const std::string& cardName, const std::string& provider);

    int enumResult = 0;
    std::vector<TCertInfo> certificates;
    std::vector<TCertInfo> keys;
    // When set, the listing waits for it.
    std::shared_future<void> enumGate;
    std::vector<std::string> listedProviders;
    // A certificate import's answer: 0 taken, else the provider's error.
    std::function<uint32_t(const Import&)> importRule = [](const Import&) { return 0u; };
    std::function<bool(const IssuerImport&)> issuerRule = [](const IssuerImport&) { return true; };
    std::vector<Import> imports;
    std::vector<IssuerImport> issuerImports;
    std::vector<std::string> selectedFor;
    // Container names that carry a date, and the date.
    std::map<std::string, uint64_t> containerTimes;
    uint32_t lastError = 0;
};
