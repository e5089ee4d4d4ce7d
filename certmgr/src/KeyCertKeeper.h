// Gathers a card's user certificates, public keys and requests into groups
// of one key each, keyed by an identifier the caller gives (the CKA_ID, or
// the container's); certificates also join by the maker's interconnection
// or Duora identifier. Internal to the card.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "certmgr/Card.h"

namespace QelPKIParser {
class Certificate;
}

namespace QelCertMgrc {

class KeyCertKeeper {
public:
    KeyCertKeeper() = default;
    KeyCertKeeper(const KeyCertKeeper&) = delete;
    KeyCertKeeper& operator=(const KeyCertKeeper&) = delete;
    // Deletes the objects of groups not taken.
    ~KeyCertKeeper();

    using Id = std::vector<unsigned char>;
    using Request = Extensions::FileStorage::FileHandle;

    // Each takes ownership of the object.
    void AddCertificate(Object* certificate, const QelPKIParser::Certificate& parsed, const Id& id);
    void AddPublicKey(Object* key, const Id& id);
    // A request whose key is not on the card: a group of its own.
    void AddRequestWithoutKey(const Request& request);
    // A request of the key with this identifier.
    void AddRequest(const Request& request, const Id& keyId);

    // The groups in order, owned by the caller.
    qelstd::QelVector<KeyCertGroup*> Take();

private:
    size_t GroupOf(const std::vector<unsigned char>& id);

    std::vector<KeyCertGroup*> groups_;
    std::unordered_map<std::string, size_t> links_;
    // Byte by byte, a shorter string before a longer one that it begins.
    std::map<std::vector<unsigned char>, size_t> ids_;
};

} // namespace QelCertMgrc
