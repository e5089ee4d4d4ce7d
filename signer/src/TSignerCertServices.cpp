#include "signer/TSignerCertServices.h"

#include <map>
#include <utility>

#include "platform/LastError.h"

int TSignerCertServices::EnumCertsAndKeys(const std::string& providerName, std::vector<TCertInfo>& certificates,
                                          std::vector<TCertInfo>& keys) {
    return cryptoApi_.EnumCertsAndKeys(providerName, certificates, keys);
}

bool TSignerCertServices::ImportCertificate(const TCryptProvider& provider, const std::string& cardName,
                                            const std::string& container, uint32_t keySpec,
                                            const std::vector<uint8_t>& certificateDer) {
    return cryptoApi_.ImportCertificate(provider, cardName, container, keySpec, certificateDer);
}

bool TSignerCertServices::ImportIssuerCertificate(const TCryptProvider& provider, const std::string& cardName,
                                                  const std::string& reader, const std::vector<uint8_t>& data,
                                                  bool package) {
    return cryptoApi_.ImportCaCertificate(provider, cardName, reader, data, package, nullptr);
}

uint32_t TSignerCertServices::GetLastError() { return qelwin::GetLastError(); }

std::string TSignerCertServices::MakeFullContainerName(const std::string& reader, const std::string& container) {
    return "\\\\.\\" + reader + "\\" + container;
}

void TSignerCertServices::SelectNewestPerHolder(const std::vector<TCertInfo>& records, std::vector<TCertInfo>& out) {
    std::map<std::pair<bool, std::string>, size_t> newest;
    out.clear();
    for (const TCertInfo& record : records) {
        const auto holder = std::make_pair(record.IsQualified(), record.userId.empty() ? record.subjectName : record.userId);
        const auto found = newest.find(holder);
        if (found == newest.end()) {
            newest.emplace(holder, out.size());
            out.push_back(record);
        } else if (record.notBefore > out[found->second].notBefore) {
            out[found->second] = record;
        }
    }
}

bool TSignerCertServices::ContainerNameToFileTime(const std::string& container, uint64_t& fileTime) {
    return TCryptoapi::ParseContainerDate(container, fileTime);
}
