// What one signing or encryption operation asks of the engine's core: the
// roles and steps, the certificates that go into the message, the options
// and the data items the confirmation dialog shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TCryptItem {
    std::vector<uint8_t> data;
    // The rich-text preview of a message; empty when there is none.
    std::string preview;
    // What the confirmation dialog last showed for the item.
    uint32_t hashAlgId = 0;
    std::string hash;
    // The file the data came from; empty for a message.
    std::u16string fileName;
};

struct TCryptRequest {
    // Operation bits: the roles signed with or encrypted for, and which
    // role certificates are fixed.
    static constexpr uint32_t kSignAuthentication = 0x01;
    static constexpr uint32_t kSignSignature = 0x02;
    static constexpr uint32_t kSenderKeyExchange = 0x04;
    static constexpr uint32_t kEncrypt = 0x08;
    static constexpr uint32_t kSignIdpAuthentication = 0x10;
    static constexpr uint32_t kSignatureCertFixed = 0x40;
    static constexpr uint32_t kReceiverCertFixed = 0x100;
    static constexpr uint32_t kBySerialNumber = 0x200;
    static constexpr uint32_t kSigning = kSignAuthentication | kSignSignature | kSignIdpAuthentication;
    static constexpr uint32_t kAuthentication = kSignAuthentication | kSignIdpAuthentication;

    uint32_t confirmed = 0;
    uint32_t operation = 0;
    // The add-certificates value: 0 none, 1 the signer, 2 and the sender
    // key-exchange certificate, 3 and the chain, 4 chain and key exchange.
    uint32_t certificateInclusion = 0;
    uint32_t cryptOptions = 0;
    uint32_t signOptions = 0;
    uint32_t fileList = 0;
    std::vector<TCryptItem> items;
    std::u16string issuerDN;
};
