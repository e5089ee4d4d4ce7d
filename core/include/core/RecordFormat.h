// The byte formats of the metadata records on the four Starcos profiles:
// object records (containers, certificates, file storages, public and
// private keys), root-hash records and the object counters. Pure byte
// functions; results are core result codes.
//
// A used record is 01, a length byte L and L bytes of tag-length-value
// fields in a fixed order. Parsing never reads past the record: a field
// whose length runs beyond the record gives 117, like a record shorter
// than its own length byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/CardRecords.h"

namespace Tarnel {
namespace Core {

class RecordFormat {
public:
    // 128 bytes on Starcos 3.0, 256 on the other profiles.
    static size_t BufferSize(uint32_t cardType) { return cardType == 1 ? 128 : 256; }
    // Label field length: 40 on 3.0, 80 on the others.
    static size_t LabelLength(uint32_t cardType) { return cardType == 1 ? 40 : 80; }

    // 0 for a record of at least 2 bytes and at least its length byte + 2; else 117.
    static int32_t CheckRecord(const uint8_t* data, size_t length);

    // Write the record into the buffer; *written gets the record's length.
    // 104 when the buffer is too small, 117 when a field does not fit its place.
    static int32_t Serialize(const CardContainerRecord& record, uint32_t cardType, uint8_t* buffer, size_t capacity,
                             size_t* written);
    static int32_t Serialize(const CardCertificateRecord& record, uint32_t cardType, uint8_t* buffer,
                             size_t capacity, size_t* written);
    static int32_t Serialize(const CardFileStorageRecord& record, uint32_t cardType, uint8_t* buffer,
                             size_t capacity, size_t* written);
    static int32_t Serialize(const CardPublicKeyRecord& record, uint32_t cardType, uint8_t* buffer, size_t capacity,
                             size_t* written);
    static int32_t Serialize(const CardPrivateKeyRecord& record, uint32_t cardType, uint8_t* buffer,
                             size_t capacity, size_t* written);

    // Fill the record's fields from the bytes READ RECORD returned (the
    // record number is left alone). 117 for a damaged record.
    static int32_t Parse(CardContainerRecord* record, uint32_t cardType, const uint8_t* data, size_t length);
    static int32_t Parse(CardCertificateRecord* record, uint32_t cardType, const uint8_t* data, size_t length);
    static int32_t Parse(CardFileStorageRecord* record, uint32_t cardType, const uint8_t* data, size_t length);
    static int32_t Parse(CardPublicKeyRecord* record, uint32_t cardType, const uint8_t* data, size_t length);
    static int32_t Parse(CardPrivateKeyRecord* record, uint32_t cardType, const uint8_t* data, size_t length);
    static int32_t Parse(CardHashRecord* record, uint32_t cardType, const uint8_t* data, size_t length);

    // Object-id counter (record 1): the id it holds and the record to write
    // back. 117 for a damaged record, 118 when the counter is at FFFF.
    static int32_t NextObjectId(const uint8_t* data, size_t length, uint32_t* objectId,
                                std::vector<uint8_t>* updated);
    // Set-id counter (record 2); on 3.0 the old two-byte form is read as a
    // four-byte value and written back in the long form.
    static int32_t NextSetId(uint32_t cardType, const uint8_t* data, size_t length, uint32_t* setId,
                             std::vector<uint8_t>* updated);
};

} // namespace Core
} // namespace Tarnel
