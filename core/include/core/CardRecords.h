// The six record kinds that a card object keeps of the card's metadata
// files. The card formats (Serialize/Parse) belong to the profiles.
#pragma once

#include <cstdint>
#include <memory>

#include "core/CardCertificate.h"
#include "core/CardFileStorage.h"
#include "core/CardPublicKey.h"
#include "core/CardRecord.h"

namespace Tarnel {
namespace Core {

class Certificate;

class CardContainerRecord : public CardRecord {
public:
    explicit CardContainerRecord(const Card* card = nullptr);
    void Clear();
    bool operator==(const CardContainerRecord& other) const;
    bool operator!=(const CardContainerRecord& other) const { return !(*this == other); }

    uint32_t containerKind = 0;
};

class CardCertificateRecord : public CardRecord {
public:
    explicit CardCertificateRecord(const Card* card = nullptr);
    // Owns a copy of the certificate's DER. A CA certificate gets flags 0x88
    // and record number 123 on card type 4, flags 8 on the others.
    CardCertificateRecord(const Card* card, const uint8_t* der, uint32_t derLength, bool isCaCertificate);
    // The same for a parsed certificate (CA: basic constraints with cA set).
    CardCertificateRecord(const Card* card, const Certificate& certificate);
    CardCertificateRecord(const CardCertificateRecord& other);
    CardCertificateRecord(CardCertificateRecord&& other) noexcept = default;
    CardCertificateRecord& operator=(const CardCertificateRecord& other);
    CardCertificateRecord& operator=(CardCertificateRecord&& other) noexcept = default;
    void Clear();
    bool operator==(const CardCertificateRecord& other) const;
    bool operator!=(const CardCertificateRecord& other) const { return !(*this == other); }

    uint32_t GetSetId() const;
    void SetSetId(uint32_t id);

    uint8_t dataPath[4] = {};
    uint8_t reservedByte = 0;
    uint32_t dataLength = 0;
    uint8_t setId[4] = {};
    std::unique_ptr<CardCertificate> certificate; // null until exported
};

class CardPublicKeyRecord : public CardRecord {
public:
    explicit CardPublicKeyRecord(const Card* card = nullptr);
    CardPublicKeyRecord(const CardPublicKeyRecord& other);
    CardPublicKeyRecord(CardPublicKeyRecord&& other) noexcept = default;
    CardPublicKeyRecord& operator=(const CardPublicKeyRecord& other);
    CardPublicKeyRecord& operator=(CardPublicKeyRecord&& other) noexcept = default;
    void Clear();
    bool operator==(const CardPublicKeyRecord& other) const;
    bool operator!=(const CardPublicKeyRecord& other) const { return !(*this == other); }

    uint32_t GetSetId() const;
    void SetSetId(uint32_t id);
    bool IsEllipticCurve() const { return (common.flags & 0x200) != 0; }

    uint8_t dataPath[6] = {};
    uint8_t setId[4] = {};
    uint32_t keyLength = 0;
    uint32_t exponentLength = 0; // RSA
    uint8_t curveId = 0;         // elliptic curve (flags 0x200)
    std::unique_ptr<CardPublicKey> publicKey; // null until exported
};

class CardPrivateKeyRecord : public CardRecord {
public:
    explicit CardPrivateKeyRecord(const Card* card = nullptr);
    void Clear();
    bool operator==(const CardPrivateKeyRecord& other) const;
    bool operator!=(const CardPrivateKeyRecord& other) const { return !(*this == other); }

    uint32_t GetSetId() const;
    void SetSetId(uint32_t id);

    uint8_t dataPath[4] = {};
    uint8_t setId[4] = {};
    uint32_t keyLength = 0;
    uint8_t curveId = 0;
};

class CardFileStorageRecord : public CardRecord {
public:
    explicit CardFileStorageRecord(const Card* card = nullptr);
    CardFileStorageRecord(const CardFileStorageRecord& other);
    CardFileStorageRecord(CardFileStorageRecord&& other) noexcept = default;
    CardFileStorageRecord& operator=(const CardFileStorageRecord& other);
    CardFileStorageRecord& operator=(CardFileStorageRecord&& other) noexcept = default;
    void Clear();
    bool operator==(const CardFileStorageRecord& other) const;
    bool operator!=(const CardFileStorageRecord& other) const { return !(*this == other); }

    uint8_t dataPath[4] = {};
    uint32_t dataLength = 0;
    char description[41] = {}; // card types 2 to 4
    std::unique_ptr<CardFileStorage> fileStorage; // null until exported
};

// A trusted root-certificate hash, also the entry of the Starcos 3.7 PIN history.
class CardHashRecord {
public:
    explicit CardHashRecord(const Card* card = nullptr);
    void Clear();
    bool operator==(const CardHashRecord& other) const;
    bool operator!=(const CardHashRecord& other) const { return !(*this == other); }

    uint8_t recordNumber = 0;
    uint8_t hash[32] = {};
    uint32_t hashLength = 0;
};

} // namespace Core
} // namespace Tarnel
