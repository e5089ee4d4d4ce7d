#include "core/RecordFormat.h"

#include <cstring>

#include "common/CoreResult.h"

namespace Tarnel {
namespace Core {

namespace {

uint32_t BigEndian(const uint8_t* bytes, size_t count)
{
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// Builds the content of a record: tag-length-value fields after 01 L.
class RecordWriter {
public:
    RecordWriter(uint8_t* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}

    void Field(uint8_t tag, const uint8_t* value, size_t length)
    {
        if (length > 255) {
            tooLong_ = true;
            return;
        }
        Put(tag);
        Put(static_cast<uint8_t>(length));
        for (size_t i = 0; i < length; ++i)
            Put(value[i]);
    }
    void Number(uint8_t tag, uint32_t value, size_t bytes)
    {
        uint8_t out[4];
        for (size_t i = 0; i < bytes; ++i)
            out[i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
        Field(tag, out, bytes);
    }
    // Text padded with spaces to the full field; longer text does not fit.
    void Text(uint8_t tag, const char* text, size_t maxText, size_t fieldLength)
    {
        const size_t used = strnlen(text, maxText + 1);
        if (used > fieldLength) {
            tooLong_ = true;
            return;
        }
        uint8_t field[255];
        std::memset(field, ' ', fieldLength);
        std::memcpy(field, text, used);
        Field(tag, field, fieldLength);
    }

    int32_t Finish(size_t* written)
    {
        if (tooLong_)
            return ERR_CARD_DATA_INVALID;
        const size_t content = position_;
        if (content > 255)
            return ERR_CARD_DATA_INVALID;
        if (content + 2 > capacity_)
            return ERR_BUFFER_TOO_SMALL;
        // The content was written from offset 2 on.
        buffer_[0] = 0x01;
        buffer_[1] = static_cast<uint8_t>(content);
        *written = content + 2;
        return OK;
    }

private:
    void Put(uint8_t byte)
    {
        if (position_ + 2 < capacity_)
            buffer_[position_ + 2] = byte;
        ++position_;
    }

    uint8_t* buffer_;
    size_t capacity_;
    size_t position_ = 0;
    bool tooLong_ = false;
};

// Walks the fields of a record's content. Tags are not compared.
class RecordReader {
public:
    RecordReader(const uint8_t* data, size_t length) : data_(data), end_(length) {}

    // 0: a field; 1: no more fields; 117: a field runs past the record.
    int32_t Next(const uint8_t** value, size_t* length)
    {
        if (position_ >= end_) {
            *value = nullptr;
            *length = 0;
            return 1;
        }
        if (position_ + 2 > end_)
            return ERR_CARD_DATA_INVALID;
        const size_t size = data_[position_ + 1];
        if (position_ + 2 + size > end_)
            return ERR_CARD_DATA_INVALID;
        *value = data_ + position_ + 2;
        *length = size;
        position_ += 2 + size;
        return OK;
    }

private:
    const uint8_t* data_;
    size_t end_;
    size_t position_ = 2;
};

// Copies a text field cut at its length, trailing spaces removed.
void TakeText(char* out, size_t outSize, const uint8_t* value, size_t length, size_t limit)
{
    std::memset(out, 0, outSize);
    if (length > limit || length >= outSize)
        return;
    while (length > 0 && value[length - 1] == ' ')
        --length;
    std::memcpy(out, value, length);
}

// Copies raw bytes right-aligned into a big-endian field when they fit.
void TakeRaw(uint8_t* out, size_t outSize, const uint8_t* value, size_t length)
{
    std::memset(out, 0, outSize);
    if (length <= outSize && length > 0)
        std::memcpy(out + outSize - length, value, length);
}

void TakeNumber(uint32_t* out, const uint8_t* value, size_t length)
{
    *out = length <= 4 ? BigEndian(value, length) : 0;
}

void WriteHeader(RecordWriter& writer, const CardRecordCommon& common, uint32_t cardType)
{
    const size_t labelLength = RecordFormat::LabelLength(cardType);
    writer.Text(0x01, common.label, sizeof(common.label) - 1, labelLength);
    writer.Field(0x02, common.objectId, 4);
    writer.Number(0x03, cardType == 4 ? common.flags & 0xFFFF : common.flags & 0xFF, cardType == 4 ? 2 : 1);
    char time[14];
    std::memset(time, '0', sizeof(time));
    const size_t timeLength = strnlen(common.creationTime, 14);
    std::memcpy(time, common.creationTime, timeLength);
    writer.Field(0x04, reinterpret_cast<const uint8_t*>(time), 14);
    writer.Field(0x05, &common.accessClass, 1);
    writer.Field(0x06, common.containerId, 4);
    if (cardType != 1) {
        uint8_t aux[33] = {};
        if (common.auxDataLength <= 32) {
            aux[0] = static_cast<uint8_t>(common.auxDataLength);
            std::memcpy(aux + 1, common.auxData, common.auxDataLength);
        }
        writer.Field(0x07, aux, sizeof(aux));
    }
}

// A record about to be parsed: empty but for its record number.
template <typename Record>
void ClearKeepingNumber(Record* record)
{
    const uint8_t number = record->recordNumber;
    record->Clear();
    record->recordNumber = number;
}

// Starts a parse: checks the record, clears the fields and reads the header.
template <typename Record>
int32_t ReadHeader(Record* record, uint32_t cardType, const uint8_t* data, size_t length, RecordReader& reader,
                   bool* complete)
{
    const int32_t check = RecordFormat::CheckRecord(data, length);
    if (check != OK)
        return check;
    ClearKeepingNumber(record);
    record->common.cardType = cardType;
    CardRecordCommon& common = record->common;
    const int fields = cardType == 1 ? 6 : 7;
    *complete = false;
    for (int i = 0; i < fields; ++i) {
        const uint8_t* value = nullptr;
        size_t size = 0;
        const int32_t step = reader.Next(&value, &size);
        if (step == 1)
            return OK; // a record that ends early keeps the rest empty
        if (step != OK)
            return step;
        switch (i) {
        case 0:
            TakeText(common.label, sizeof(common.label), value, size, RecordFormat::LabelLength(cardType));
            break;
        case 1:
            TakeRaw(common.objectId, 4, value, size);
            break;
        case 2:
            TakeNumber(&common.flags, value, size);
            break;
        case 3:
            std::memset(common.creationTime, 0, sizeof(common.creationTime));
            if (size <= 14)
                std::memcpy(common.creationTime, value, size);
            break;
        case 4:
            common.accessClass = size >= 1 ? value[0] : 0;
            break;
        case 5:
            TakeRaw(common.containerId, 4, value, size);
            break;
        case 6:
            if (size >= 1 && size <= 33 && value[0] < 33 && value[0] <= size - 1) {
                common.auxDataLength = value[0];
                std::memcpy(common.auxData, value + 1, value[0]);
            }
            break;
        }
    }
    *complete = true;
    return OK;
}

// Reads the kind-specific fields in order into the callbacks.
template <typename Handler>
int32_t ReadFields(RecordReader& reader, int count, Handler handle)
{
    for (int i = 0; i < count; ++i) {
        const uint8_t* value = nullptr;
        size_t size = 0;
        const int32_t step = reader.Next(&value, &size);
        if (step == 1)
            return OK;
        if (step != OK)
            return step;
        handle(i, value, size);
    }
    return OK;
}

// Parses a record: its header, then the fields of its kind, handed to `take`
// with their index. `fieldCount` gives their number once the header is read.
template <typename Record, typename Count, typename Take>
int32_t ParseRecordWith(Record* record, uint32_t cardType, const uint8_t* data, size_t length, Count fieldCount,
                        Take take)
{
    RecordReader reader(data, length);
    bool complete = false;
    const int32_t result = ReadHeader(record, cardType, data, length, reader, &complete);
    if (result != OK || !complete)
        return result;
    return ReadFields(reader, fieldCount(), take);
}

template <typename Record, typename Take>
int32_t ParseRecord(Record* record, uint32_t cardType, const uint8_t* data, size_t length, int fields, Take take)
{
    return ParseRecordWith(record, cardType, data, length, [fields] { return fields; }, take);
}

} // namespace

int32_t RecordFormat::CheckRecord(const uint8_t* data, size_t length)
{
    if (data == nullptr || length < 2 || length < static_cast<size_t>(data[1]) + 2)
        return ERR_CARD_DATA_INVALID;
    return OK;
}

int32_t RecordFormat::Serialize(const CardContainerRecord& record, uint32_t cardType, uint8_t* buffer,
                                size_t capacity, size_t* written)
{
    RecordWriter writer(buffer, capacity);
    WriteHeader(writer, record.common, cardType);
    writer.Number(0x10, record.containerKind & 0xFF, 1);
    return writer.Finish(written);
}

int32_t RecordFormat::Serialize(const CardCertificateRecord& record, uint32_t cardType, uint8_t* buffer,
                                size_t capacity, size_t* written)
{
    RecordWriter writer(buffer, capacity);
    WriteHeader(writer, record.common, cardType);
    writer.Field(0x10, record.dataPath, 4);
    writer.Field(0x11, &record.reservedByte, 1);
    writer.Number(0x12, record.dataLength, 4);
    writer.Field(0x13, record.setId, 4);
    return writer.Finish(written);
}

int32_t RecordFormat::Serialize(const CardFileStorageRecord& record, uint32_t cardType, uint8_t* buffer,
                                size_t capacity, size_t* written)
{
    RecordWriter writer(buffer, capacity);
    WriteHeader(writer, record.common, cardType);
    writer.Field(0x10, record.dataPath, 4);
    writer.Number(0x11, record.dataLength, 4);
    if (cardType != 1)
        writer.Text(0x15, record.description, sizeof(record.description) - 1, 40);
    return writer.Finish(written);
}

int32_t RecordFormat::Serialize(const CardPublicKeyRecord& record, uint32_t cardType, uint8_t* buffer,
                                size_t capacity, size_t* written)
{
    RecordWriter writer(buffer, capacity);
    WriteHeader(writer, record.common, cardType);
    writer.Field(0x10, record.dataPath, 6);
    writer.Field(0x11, record.setId, 4);
    if (cardType == 4 && record.IsEllipticCurve()) {
        writer.Number(0x15, record.keyLength & 0xFFFF, 2);
        writer.Field(0x16, &record.curveId, 1);
    } else {
        writer.Number(0x13, record.keyLength & 0xFFFF, 2);
        writer.Number(0x14, record.exponentLength & 0xFF, 1);
    }
    return writer.Finish(written);
}

int32_t RecordFormat::Serialize(const CardPrivateKeyRecord& record, uint32_t cardType, uint8_t* buffer,
                                size_t capacity, size_t* written)
{
    RecordWriter writer(buffer, capacity);
    WriteHeader(writer, record.common, cardType);
    writer.Field(0x10, record.dataPath, 4);
    writer.Field(0x11, record.setId, 4);
    if (cardType == 4 && (record.common.flags & 0x200)) {
        writer.Number(0x13, record.keyLength & 0xFFFF, 2);
        writer.Field(0x14, &record.curveId, 1);
    } else {
        writer.Number(0x12, record.keyLength & 0xFFFF, 2);
    }
    return writer.Finish(written);
}

int32_t RecordFormat::Parse(CardContainerRecord* record, uint32_t cardType, const uint8_t* data, size_t length)
{
    return ParseRecord(record, cardType, data, length, 1, [&](int, const uint8_t* value, size_t size) {
        TakeNumber(&record->containerKind, value, size);
    });
}

int32_t RecordFormat::Parse(CardCertificateRecord* record, uint32_t cardType, const uint8_t* data, size_t length)
{
    return ParseRecord(record, cardType, data, length, 4, [&](int i, const uint8_t* value, size_t size) {
        switch (i) {
        case 0:
            TakeRaw(record->dataPath, 4, value, size);
            break;
        case 1:
            record->reservedByte = size >= 1 ? value[0] : 0;
            break;
        case 2:
            TakeNumber(&record->dataLength, value, size);
            break;
        case 3:
            TakeRaw(record->setId, 4, value, size);
            break;
        }
    });
}

int32_t RecordFormat::Parse(CardFileStorageRecord* record, uint32_t cardType, const uint8_t* data, size_t length)
{
    return ParseRecord(record, cardType, data, length, cardType == 1 ? 2 : 3, [&](int i, const uint8_t* value, size_t size) {
        switch (i) {
        case 0:
            TakeRaw(record->dataPath, 4, value, size);
            break;
        case 1:
            TakeNumber(&record->dataLength, value, size);
            break;
        case 2:
            TakeText(record->description, sizeof(record->description), value, size, 40);
            break;
        }
    });
}

int32_t RecordFormat::Parse(CardPublicKeyRecord* record, uint32_t cardType, const uint8_t* data, size_t length)
{
    return ParseRecord(record, cardType, data, length, 4, [&](int i, const uint8_t* value, size_t size) {
        switch (i) {
        case 0:
            TakeRaw(record->dataPath, 6, value, size);
            break;
        case 1:
            TakeRaw(record->setId, 4, value, size);
            break;
        case 2:
            TakeNumber(&record->keyLength, value, size);
            break;
        case 3:
            if (record->IsEllipticCurve())
                record->curveId = size == 1 ? value[0] : 0;
            else
                TakeNumber(&record->exponentLength, value, size);
            break;
        }
    });
}

int32_t RecordFormat::Parse(CardPrivateKeyRecord* record, uint32_t cardType, const uint8_t* data, size_t length)
{
    const auto fields = [record] { return (record->common.flags & 0x200) != 0 ? 4 : 3; };
    return ParseRecordWith(record, cardType, data, length, fields, [&](int i, const uint8_t* value, size_t size) {
        switch (i) {
        case 0:
            TakeRaw(record->dataPath, 4, value, size);
            break;
        case 1:
            TakeRaw(record->setId, 4, value, size);
            break;
        case 2:
            TakeNumber(&record->keyLength, value, size);
            break;
        case 3:
            record->curveId = size == 1 ? value[0] : 0;
            break;
        }
    });
}

int32_t RecordFormat::Parse(CardHashRecord* record, uint32_t, const uint8_t* data, size_t length)
{
    const int32_t check = CheckRecord(data, length);
    if (check != OK)
        return check;
    ClearKeepingNumber(record);
    const size_t size = data[1] <= 32 ? data[1] : 32;
    std::memcpy(record->hash, data + 2, size);
    record->hashLength = static_cast<uint32_t>(size);
    return OK;
}

int32_t RecordFormat::NextObjectId(const uint8_t* data, size_t length, uint32_t* objectId,
                                   std::vector<uint8_t>* updated)
{
    if (CheckRecord(data, length) != OK || data[1] < 2)
        return ERR_CARD_DATA_INVALID;
    const uint8_t hi = data[2];
    const uint8_t lo = data[3];
    if (hi == 0xFF && lo == 0xFF)
        return ERR_CARD_OBJECT_ID_OVERFLOW;
    *objectId = static_cast<uint32_t>(hi) * 256 + lo;
    const uint32_t next = *objectId + 1;
    updated->assign(data, data + 2 + data[1]);
    (*updated)[2] = static_cast<uint8_t>(next >> 8);
    (*updated)[3] = static_cast<uint8_t>(next);
    return OK;
}

int32_t RecordFormat::NextSetId(uint32_t cardType, const uint8_t* data, size_t length, uint32_t* setId,
                                std::vector<uint8_t>* updated)
{
    if (CheckRecord(data, length) != OK)
        return ERR_CARD_DATA_INVALID;
    uint8_t value[4];
    if (data[1] >= 4) {
        std::memcpy(value, data + 2, 4);
    } else if (cardType == 1 && data[1] == 2) {
        // The older short form of the 3.0 cards.
        value[0] = value[1] = 0;
        value[2] = data[2];
        value[3] = data[3];
    } else {
        return ERR_CARD_DATA_INVALID;
    }
    if (value[2] == 0xFF && value[3] == 0xFF)
        return ERR_CARD_OBJECT_ID_OVERFLOW;
    *setId = BigEndian(value, 4);
    const uint32_t low = ((static_cast<uint32_t>(value[2]) << 8) | value[3]) + 1;
    value[2] = static_cast<uint8_t>(low >> 8);
    value[3] = static_cast<uint8_t>(low);
    if (data[1] >= 4) {
        updated->assign(data, data + 2 + data[1]);
        std::memcpy(updated->data() + 2, value, 4);
    } else {
        updated->assign({data[0], 0x04, value[0], value[1], value[2], value[3]});
    }
    return OK;
}

} // namespace Core
} // namespace Tarnel
