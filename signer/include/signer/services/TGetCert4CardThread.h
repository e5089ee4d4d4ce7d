// The worker that completes a card: it lists the keys of the selected
// provider, asks the authority's "getcert4card" script for the certificates
// of those keys (by the SHA-1 of each modulus) and for their CA
// certificates, pairs what comes back with the keys and imports each
// certificate into its key's container, the issuer first when the card
// lacks it. Its result is the number of certificates imported.
//
// What the body uses (inputs, results, the engine) lives in a Work object
// shared with the running thread, so an owner that timed out may destroy
// the worker while the body still runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "signer/TCertInfo.h"
#include "signer/services/TCertEngineServices.h"
#include "signer/services/TThread.h"

class TGetCert4CardThread : public TThread {
public:
    enum Phase : int32_t { kListing = 1, kAsking = 2, kImporting = 3, kDone = 4 };

    // One key of the provider waiting for its certificate.
    struct PendingKey {
        TCertInfo key;
        std::string digest;
        std::vector<uint8_t> cmfPackage;
        std::vector<uint8_t> oxbFile;
        TCertInfo issuer;
    };

    class Work {
    public:
        Work(std::string providerName, std::string lookupUrl, std::shared_ptr<TCertEngineServices> engine)
            : lookupUrl(std::move(lookupUrl)), providerName(std::move(providerName)), engine(std::move(engine)) {}

        int32_t Run();
        bool CallWebScript(const std::string& algorithm, int validOnly, const std::string& digests,
                           std::vector<std::string>& certificates, std::vector<std::string>& caCertificates);
        int32_t ImportCertificates(std::vector<PendingKey>& keys, const std::vector<std::string>& certificates,
                                   const std::vector<std::string>& caCertificates);

        const std::string lookupUrl;
        const std::string providerName;
        const std::shared_ptr<TCertEngineServices> engine;
        std::atomic<int32_t> importedCount{0};
        std::atomic<int32_t> phase{0};

    private:
        bool ImportOne(PendingKey& pending);
        bool ImportIssuer(const PendingKey& pending, const TCryptProvider& provider);
    };

    TGetCert4CardThread(const std::string& providerName, const std::string& lookupUrl,
                        std::shared_ptr<TCertEngineServices> engine);

    bool Start(bool suspended) override;
    int32_t GetImportedCount() const { return work_->importedCount.load(); }
    int32_t GetPhase() const { return work_->phase.load(); }
    void SetImportedCount(int32_t count) { work_->importedCount.store(count); }
    Work& GetWork() { return *work_; }

    // "store_name=...,prov_name=...,prov_type=...,container=...,key_spec=...,key_len=..."
    static std::string DescribeKey(const TCertKeyInfo& key);

private:
    std::shared_ptr<Work> work_;
};
