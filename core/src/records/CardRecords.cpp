#include "core/CardRecords.h"

#include <cstring>

#include "core/Certificate.h"
#include "core/DataObjectBytes.h"

namespace Tarnel {
namespace Core {

namespace {
template <typename T, size_t N>
bool Same(const T (&a)[N], const T (&b)[N])
{
    return std::memcmp(a, b, sizeof(a)) == 0;
}

template <typename T>
std::unique_ptr<T> CopyOwned(const std::unique_ptr<T>& object)
{
    return object ? std::make_unique<T>(object->Data(), object->Length()) : nullptr;
}
} // namespace

// Containers.
CardContainerRecord::CardContainerRecord(const Card* card) : CardRecord(card) {}

void CardContainerRecord::Clear()
{
    ClearCommon();
    containerKind = 0;
}

bool CardContainerRecord::operator==(const CardContainerRecord& other) const
{
    return CommonEquals(other) && containerKind == other.containerKind;
}

// Certificates.
CardCertificateRecord::CardCertificateRecord(const Card* card) : CardRecord(card) {}

CardCertificateRecord::CardCertificateRecord(const Card* card, const uint8_t* der, uint32_t derLength,
                                             bool isCaCertificate)
    : CardRecord(card)
{
    certificate = std::make_unique<CardCertificate>(der, derLength);
    if (isCaCertificate) {
        if (common.cardType == 4) {
            common.flags = 0x88;
            recordNumber = 123;
        } else {
            common.flags = 8;
        }
    }
}

CardCertificateRecord::CardCertificateRecord(const Card* card, const Certificate& certificate)
    : CardCertificateRecord(card, certificate.GetDer(), certificate.GetDerLength(), certificate.IsCA())
{
}

CardCertificateRecord::CardCertificateRecord(const CardCertificateRecord& other)
    : CardRecord(other), reservedByte(other.reservedByte), dataLength(other.dataLength),
      certificate(CopyOwned(other.certificate))
{
    std::memcpy(dataPath, other.dataPath, sizeof(dataPath));
    std::memcpy(setId, other.setId, sizeof(setId));
}

CardCertificateRecord& CardCertificateRecord::operator=(const CardCertificateRecord& other)
{
    if (this != &other) {
        CardCertificateRecord copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void CardCertificateRecord::Clear()
{
    ClearCommon();
    std::memset(dataPath, 0, sizeof(dataPath));
    reservedByte = 0;
    dataLength = 0;
    std::memset(setId, 0, sizeof(setId));
    certificate.reset();
}

bool CardCertificateRecord::operator==(const CardCertificateRecord& other) const
{
    return CommonEquals(other) && Same(dataPath, other.dataPath) && reservedByte == other.reservedByte &&
           dataLength == other.dataLength && Same(setId, other.setId);
}

uint32_t CardCertificateRecord::GetSetId() const { return ReadUInt32BigEndian(setId); }
void CardCertificateRecord::SetSetId(uint32_t id) { WriteUInt32BigEndian(setId, id); }

// Public keys.
CardPublicKeyRecord::CardPublicKeyRecord(const Card* card) : CardRecord(card) {}

CardPublicKeyRecord::CardPublicKeyRecord(const CardPublicKeyRecord& other)
    : CardRecord(other), keyLength(other.keyLength), exponentLength(other.exponentLength), curveId(other.curveId),
      publicKey(other.publicKey ? other.publicKey->Clone() : nullptr)
{
    std::memcpy(dataPath, other.dataPath, sizeof(dataPath));
    std::memcpy(setId, other.setId, sizeof(setId));
}

CardPublicKeyRecord& CardPublicKeyRecord::operator=(const CardPublicKeyRecord& other)
{
    if (this != &other) {
        CardPublicKeyRecord copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void CardPublicKeyRecord::Clear()
{
    ClearCommon();
    std::memset(dataPath, 0, sizeof(dataPath));
    std::memset(setId, 0, sizeof(setId));
    keyLength = 0;
    exponentLength = 0;
    curveId = 0;
    publicKey.reset();
}

bool CardPublicKeyRecord::operator==(const CardPublicKeyRecord& other) const
{
    if (!CommonEquals(other) || !Same(dataPath, other.dataPath) || !Same(setId, other.setId) ||
        keyLength != other.keyLength)
        return false;
    // The curve byte of elliptic-curve keys takes no part in the comparison.
    return IsEllipticCurve() || exponentLength == other.exponentLength;
}

uint32_t CardPublicKeyRecord::GetSetId() const { return ReadUInt32BigEndian(setId); }
void CardPublicKeyRecord::SetSetId(uint32_t id) { WriteUInt32BigEndian(setId, id); }

// Private keys.
CardPrivateKeyRecord::CardPrivateKeyRecord(const Card* card) : CardRecord(card) {}

void CardPrivateKeyRecord::Clear()
{
    ClearCommon();
    std::memset(dataPath, 0, sizeof(dataPath));
    std::memset(setId, 0, sizeof(setId));
    keyLength = 0;
    curveId = 0;
}

bool CardPrivateKeyRecord::operator==(const CardPrivateKeyRecord& other) const
{
    return CommonEquals(other) && Same(dataPath, other.dataPath) && Same(setId, other.setId) &&
           keyLength == other.keyLength;
}

uint32_t CardPrivateKeyRecord::GetSetId() const { return ReadUInt32BigEndian(setId); }
void CardPrivateKeyRecord::SetSetId(uint32_t id) { WriteUInt32BigEndian(setId, id); }

// File storages.
CardFileStorageRecord::CardFileStorageRecord(const Card* card) : CardRecord(card) {}

CardFileStorageRecord::CardFileStorageRecord(const CardFileStorageRecord& other)
    : CardRecord(other), dataLength(other.dataLength), fileStorage(CopyOwned(other.fileStorage))
{
    std::memcpy(dataPath, other.dataPath, sizeof(dataPath));
    std::memcpy(description, other.description, sizeof(description));
}

CardFileStorageRecord& CardFileStorageRecord::operator=(const CardFileStorageRecord& other)
{
    if (this != &other) {
        CardFileStorageRecord copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void CardFileStorageRecord::Clear()
{
    ClearCommon();
    std::memset(dataPath, 0, sizeof(dataPath));
    dataLength = 0;
    std::memset(description, 0, sizeof(description));
    fileStorage.reset();
}

bool CardFileStorageRecord::operator==(const CardFileStorageRecord& other) const
{
    return CommonEquals(other) && Same(dataPath, other.dataPath) && dataLength == other.dataLength &&
           std::memcmp(description, other.description, 40) == 0;
}

// Hashes.
CardHashRecord::CardHashRecord(const Card*) {}

void CardHashRecord::Clear()
{
    recordNumber = 0;
    std::memset(hash, 0, sizeof(hash));
    hashLength = 0;
}

bool CardHashRecord::operator==(const CardHashRecord& other) const
{
    if (hashLength != other.hashLength)
        return false;
    const size_t n = hashLength <= sizeof(hash) ? hashLength : sizeof(hash);
    return std::memcmp(hash, other.hash, n) == 0;
}

} // namespace Core
} // namespace Tarnel
