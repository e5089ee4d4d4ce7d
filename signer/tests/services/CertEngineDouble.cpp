#include "CertEngineDouble.h"

int CertEngineDouble::EnumCertsAndKeys(const std::string& providerName, std::vector<TCertInfo>& found,
                                       std::vector<TCertInfo>& foundKeys)
{
    if (enumGate.valid())
        enumGate.wait();
    listedProviders.push_back(providerName);
    found = certificates;
    foundKeys = keys;
    return enumResult;
}

bool CertEngineDouble::ImportCertificate(const TCryptProvider& /*provider*/, const std::string& cardName,
                                         const std::string& container, uint32_t keySpec, const Bytes& certificateDer)
{
    imports.push_back({cardName, container, keySpec, certificateDer});
    lastError = importRule(imports.back());
    return lastError == 0;
}

bool CertEngineDouble::ImportIssuerCertificate(const TCryptProvider& /*provider*/, const std::string& /*cardName*/,
                                               const std::string& reader, const Bytes& data, bool package)
{
    issuerImports.push_back({reader, data, package});
    return issuerRule(issuerImports.back());
}

std::string CertEngineDouble::MakeFullContainerName(const std::string& reader, const std::string& container)
{
    return "\\\\.\\" + reader + "\\" + container;
}

void CertEngineDouble::SelectNewestPerHolder(const std::vector<TCertInfo>& records, std::vector<TCertInfo>& out)
{
    for (const TCertInfo& record : records)
        selectedFor.push_back(record.pem);
    out = records;
}

bool CertEngineDouble::ContainerNameToFileTime(const std::string& container, uint64_t& fileTime)
{
    auto found = containerTimes.find(container);
    if (found == containerTimes.end())
        return false;
    fileTime = found->second;
    return true;
}

TCertInfo CertEngineDouble::KeyOf(const Bytes& certificateDer, const std::string& container, const std::string& reader,
                                  const std::string& cardName, const std::string& provider)
{
    TCertInfo certificate;
    CertInfoFromDer(certificateDer, certificate);
    TCertInfo key;
    key.key.publicKey = certificate.key.publicKey;
    key.key.providerName = provider;
    key.key.providerType = 1;
    key.key.containerName = container;
    key.key.keySpec = 1;
    key.readerName = reader;
    key.cardName = cardName;
    return key;
}
