// A "getcert4card" answer through the certificates-for-card worker's whole
// path after the exchange: the answer read, every CA text decoded (QELCMF
// package, OXB file or plain certificate), the certificates paired with the
// card's keys and imported, the issuer first when the card lacks it. The
// card's keys are those of the answer's certificates, so pairing is reached.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "signer/services/Cert4CardGetCertificatesAnsw.h"
#include "signer/services/TGetCert4CardThread.h"

namespace {

// A card that lacks every issuer until one is imported.
class Card : public TCertEngineServices {
public:
    int EnumCertsAndKeys(const std::string&, std::vector<TCertInfo>&, std::vector<TCertInfo>&) override { return 0; }
    bool ImportCertificate(const TCryptProvider&, const std::string&, const std::string&, uint32_t,
                           const std::vector<uint8_t>&) override {
        error_ = issuers_ > 0 ? 0 : 0x80090011;
        return error_ == 0;
    }
    bool ImportIssuerCertificate(const TCryptProvider&, const std::string&, const std::string&,
                                 const std::vector<uint8_t>& data, bool) override {
        issuers_ += data.empty() ? 0 : 1;
        return !data.empty();
    }
    uint32_t GetLastError() override { return error_; }
    std::string MakeFullContainerName(const std::string& reader, const std::string& container) override {
        return reader + "\\" + container;
    }
    void SelectNewestPerHolder(const std::vector<TCertInfo>& records, std::vector<TCertInfo>& out) override {
        out = records;
    }
    bool ContainerNameToFileTime(const std::string&, uint64_t&) override { return false; }

private:
    uint32_t error_ = 0;
    int issuers_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> body(data, data + size);
    std::vector<std::string> certificates;
    std::vector<std::string> caCertificates;
    Cert4CardGetCertificatesAnsw answer;
    if (answer.ProcessAnswer(body, certificates, caCertificates) != 0)
        return 0;
    std::vector<TGetCert4CardThread::PendingKey> keys;
    for (const std::string& text : certificates) {
        TCertInfo certificate;
        if (!CertInfoFromPem(text, certificate))
            continue;
        TGetCert4CardThread::PendingKey key;
        key.key.key.publicKey = certificate.key.publicKey;
        key.key.key.providerName = keys.size() % 2 == 0 ? "Microsoft Base Smart Card Crypto Provider" : "TarnelCSP";
        key.key.key.providerType = 1;
        key.key.key.containerName = "container";
        key.key.cardName = "Qel Starcos 3";
        keys.push_back(key);
    }
    TGetCert4CardThread::Work work("provider", "", std::make_shared<Card>());
    work.ImportCertificates(keys, certificates, caCertificates);
    return 0;
}
