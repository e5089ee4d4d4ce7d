// The CryptoAPI object the engine embeds: the table of the providers the
// engine knows with their capability bits (0x04 a smart-card provider whose
// certificates come from its key containers, 0x80 one whose certificates
// come from the personal store) and the selection of the current provider.
#pragma once

#include <string>
#include <vector>

#include "signer/cryptoapi/TCryptoapi.h"

struct TCspEntry {
    std::string name;
    uint32_t capabilities = 0;
    uint32_t enabled = 1;
};

class TCSPManager : public TCryptoapi {
public:
    TCSPManager() { BuildCspTable(); }

    void BuildCspTable();
    bool FindCsp(const std::string& name, TCspEntry& entry) const;
    bool HasCapability(const std::string& name, uint32_t mask) const;
    bool IsCapable(const std::string& name, uint32_t mask) const;
    bool CurrentHasCapability(uint32_t mask) const;
    // Names of the enabled entries whose capabilities meet the mask, in
    // table order; with `installedOnly` those installed.
    size_t ListCsps(std::vector<std::string>& names, uint32_t mask, bool installedOnly) const;
    // 5008 for a provider that is not installed; a failed selection makes
    // the default provider of type 1 current.
    virtual int SelectProvider(const std::string& name, const std::string& reader, bool loadCertificates);
    const std::vector<TCspEntry>& GetCspTable() const { return cspTable_; }

    // True when the certificate service should be asked for certificates
    // for the present card: none read, none valid for `notAfterMinutes`
    // more, a qualified or commercial pair without its partner, or a key
    // without certificate named with a date after the start of the last
    // `emptyKeyMinutes` of a certificate.
    bool IsGetCert4CardCondition(int32_t notAfterMinutes, int32_t emptyKeyMinutes);
    // The certificate into the key container (through the minidriver for a
    // qualified container of a minidriver card), and a CA certificate into
    // the card (provider parameter 0x10000005 outside the minidriver).
    bool ImportCertificate(const TCryptProvider& provider, const std::string& cardName,
                           const std::string& qualifiedContainer, uint32_t keySpec,
                           const std::vector<uint8_t>& certificate);
    bool ImportCaCertificate(const TCryptProvider& provider, const std::string& cardName,
                             const std::string& readerOrContainer, const std::vector<uint8_t>& certificate,
                             bool ownFormat, uint32_t* value);

private:
    std::vector<TCspEntry> cspTable_;
};
