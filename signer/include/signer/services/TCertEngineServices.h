// What the certificate workers use of the signing engine: the provider's
// keys and certificates, the import of certificates into a card, and the
// engine's choices about the records it hands over. The engine supplies it;
// it is shared with the worker's thread and lives as long as the thread
// uses it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "signer/TCertInfo.h"
#include "signer/TCryptProvider.h"

class TCertEngineServices {
public:
    virtual ~TCertEngineServices() = default;

    // The certificates and the key containers of the provider as records (a
    // key record with its key information, reader and card name); 0 on success.
    virtual int EnumCertsAndKeys(const std::string& providerName, std::vector<TCertInfo>& certificates,
                                 std::vector<TCertInfo>& keys) = 0;
    // Writes the certificate into the key's container; on failure
    // GetLastError holds the provider's error (0x80090011 when the issuer is
    // missing on the card).
    virtual bool ImportCertificate(const TCryptProvider& provider, const std::string& cardName,
                                   const std::string& container, uint32_t keySpec,
                                   const std::vector<uint8_t>& certificateDer) = 0;
    // A CA certificate into the card: a signed package (QELCMF or OXB) when
    // `package` is set, else an encoded certificate. `reader` may be empty.
    virtual bool ImportIssuerCertificate(const TCryptProvider& provider, const std::string& cardName,
                                         const std::string& reader, const std::vector<uint8_t>& data,
                                         bool package) = 0;
    virtual uint32_t GetLastError() = 0;
    // The fully qualified name of a container in a reader.
    virtual std::string MakeFullContainerName(const std::string& reader, const std::string& container) = 0;
    // One record per certificate holder, the newest.
    virtual void SelectNewestPerHolder(const std::vector<TCertInfo>& records, std::vector<TCertInfo>& out) = 0;
    // True when the container's name carries a creation date (FILETIME).
    virtual bool ContainerNameToFileTime(const std::string& container, uint64_t& fileTime) = 0;
};
