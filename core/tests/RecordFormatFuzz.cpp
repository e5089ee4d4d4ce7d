// Every parser of the profiles' record bytes on the same input: the object
// records of each profile, root hashes, counters and the PIN-file records.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/PinStateRecords.h"
#include "core/RecordFormat.h"

using namespace Tarnel::Core;

// Most results are ignored on purpose: damaged input may be refused, and a run fails only through
// a crash or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The same bytes go through all four card types, because field widths and the set of tags
    // differ between them.
    for (uint32_t type = 1; type <= 4; ++type) {
        CardContainerRecord container;
        RecordFormat::Parse(&container, type, data, size);
        CardCertificateRecord certificate;
        RecordFormat::Parse(&certificate, type, data, size);
        CardFileStorageRecord storage;
        RecordFormat::Parse(&storage, type, data, size);
        CardPublicKeyRecord publicKey;
        // Only a record that parsed is serialized, which exercises the writer with field values
        // that come from the input.
        if (RecordFormat::Parse(&publicKey, type, data, size) == 0) {
            uint8_t buffer[256];
            size_t written = 0;
            RecordFormat::Serialize(publicKey, type, buffer, sizeof(buffer), &written);
        }
        CardPrivateKeyRecord privateKey;
        RecordFormat::Parse(&privateKey, type, data, size);
        CardHashRecord hash;
        RecordFormat::Parse(&hash, type, data, size);
        uint32_t id = 0;
        std::vector<uint8_t> updated;
        RecordFormat::NextSetId(type, data, size, &id, &updated);
    }
    uint32_t id = 0;
    std::vector<uint8_t> updated;
    RecordFormat::NextObjectId(data, size, &id, &updated);
    uint8_t value = 0;
    PinStateRecords::ValueByte(data, size, &value);
    char text[15];
    // The ticks conversion reads `text`, so it runs only after a successful parse has filled it.
    if (PinStateRecords::ParseLastPinChange(data, size, text) == 0) {
        int64_t ticks = 0;
        PinStateRecords::LastPinChangeTicks(text, &ticks);
    }
    PinPolicy policy{};
    // The first input byte doubles as the extra argument, letting the fuzzer vary it. Empty input
    // has no such byte, so 1 is passed instead of reading data[0].
    PinStateRecords::ParsePolicy(data, size, size > 0 ? data[0] : 1, &policy);
    bool deactivated = false;
    PinStateRecords::ParsePukState(data, size, &value, &deactivated);
    PinHistoryEntry entry;
    PinStateRecords::ParsePinHistory(data, size, 1, &entry);
    return 0;
}
