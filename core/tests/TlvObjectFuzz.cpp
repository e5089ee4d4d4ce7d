// Fuzz target of the card-answer parsers: BER-TLV objects (walked as a
// sequence and into constructed values, to a bounded depth), TLV elements,
// public-key data objects, the key-export template and audit-log records.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>

#include "common/CoreExceptions.h"
#include "common/QelException.h"
#include "core/AuditLogRecord.h"
#include "core/PublicKeyDataObject.h"
#include "core/PublicKeyExportDataObject.h"
#include "core/TlvElement.h"
#include "core/TlvObject.h"

using namespace Tarnel::Core;

namespace {

constexpr int kMaxDepth = 8;

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void Walk(const uint8_t* data, uint32_t length, int depth)
{
    uint32_t pos = 0;
    while (pos < length) {
        uint32_t used = 0;
        try {
            TlvObject object(data + pos, length - pos, &used);
            Check(used >= 2 && used <= length - pos);
            // The encoding parses back to the same object.
            const std::vector<uint8_t> encoded = object.Encode();
            uint32_t again = 0;
            TlvObject back(encoded.data(), static_cast<uint32_t>(encoded.size()), &again);
            Check(again == encoded.size() && back.GetTag() == object.GetTag() && back.GetValue() == object.GetValue());
            try {
                object.TagNumber();
            } catch (const TarnelCoreException&) {
            }
            // Constructed objects (bit 6 of the first tag byte) hold more.
            if ((object.GetTag()[0] & 0x20) != 0 && depth < kMaxDepth && !object.GetValue().empty())
                Walk(object.GetValue().data(), static_cast<uint32_t>(object.GetValue().size()), depth + 1);
        } catch (const TarnelCoreException&) {
            return;
        }
        pos += used;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const uint32_t length = static_cast<uint32_t>(size);
    // A non-null pointer also for empty input, as a card answer buffer is.
    static const uint8_t empty = 0;
    const uint8_t* bytes = size != 0 ? data : &empty;

    Walk(bytes, length, 0);

    try {
        TlvElement element(bytes, bytes + length);
        Check(element.EncodedSize() == element.Encode().size());
    } catch (const std::runtime_error&) {
    }

    try {
        uint32_t used = 0;
        std::unique_ptr<PublicKeyDataObject> key = PublicKeyDataObject::Decode(bytes, length, &used);
        Check(key != nullptr && used <= length);
    } catch (const TarnelCoreException&) {
    }

    try {
        PublicKeyExportDataObject exported;
        uint32_t used = 0;
        exported.Decode(bytes, length, &used);
        Check(exported.GetPublicKey() != nullptr && used <= length && exported.GetSignedData().size() < used);
    } catch (const TarnelCoreException&) {
    }

    std::unique_ptr<AuditLog::AuditLogRecord> record = AuditLog::ParseAuditLogRecord(bytes, length);
    Check(record != nullptr);
    try {
        const std::vector<uint8_t> serialised = record->ToBytes();
        Check(serialised.size() == 13 || serialised.size() == 9);
    } catch (const TarnelCoreException&) {
    }
    return 0;
}
