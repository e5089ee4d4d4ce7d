// Which reader holds the card of each key read from a card provider.
#include <strings.h>

#include <set>

#include "signer/certificates/TSCard.h"
#include "signer/cryptoapi/QualifiedContainer.h"
#include "signer/cryptoapi/TCryptoapi.h"

using namespace qelwin;

namespace {

// The reader's card whose provider is `name`; empty when none is.
std::string CardOfProvider(const TSCardReader& reader, const std::string& name) {
    for (const auto& card : reader.cards)
        if (strcasecmp(card.second.c_str(), name.c_str()) == 0)
            return card.first;
    return std::string();
}

} // namespace

void TCryptoapi::AssignReaders(const std::string& name, uint32_t type, std::vector<TCertInfo>& certificates,
                               std::vector<TCertInfo>& keys) {
    TSCard scard;
    std::vector<TSCardReader> listed;
    scard.GetReadersWithCSP(name, listed);
    // A reader with two card types of the provider is still one reader.
    std::vector<TSCardReader> readers;
    std::set<std::string> seen;
    for (TSCardReader& reader : listed)
        if (seen.insert(reader.name).second)
            readers.push_back(std::move(reader));
    if (readers.size() <= 1) {
        if (readers.empty())
            return;
        const std::string card = CardOfProvider(readers.front(), name);
        for (std::vector<TCertInfo>* list : {&certificates, &keys})
            for (TCertInfo& record : *list) {
                record.cardName = card;
                if (!card.empty())
                    record.readerName = readers.front().name;
            }
        return;
    }
    const TCryptProvider wanted(name, type);
    for (std::vector<TCertInfo>* list : {&certificates, &keys})
        for (TCertInfo& record : *list) {
            if (!record.HasKeyProvInfo() || ProviderOfRecord(record) != wanted)
                continue;
            for (const TSCardReader& reader : readers) {
                if (reader.cards.empty())
                    continue;
                const std::string qualified = QualifiedContainerName(reader.name, record.key.containerName);
                HCRYPTPROV handle = 0;
                if (!CryptAcquireContext(&handle, qualified.c_str(), record.key.providerName.c_str(),
                                         record.key.providerType, record.key.keyFlags))
                    continue;
                CryptReleaseContext(handle, 0);
                record.readerName = reader.name;
                record.cardName = CardOfProvider(reader, name);
                break;
            }
        }
}
