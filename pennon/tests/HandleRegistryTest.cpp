// Handles are read only when the registry knows them as live records of the
// expected kind: made-up, freed, damaged and foreign handles are refused
// without being read.
#include "HandleRegistry.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <functional>

using namespace QelPennon;

namespace {

// Checks which pointers the handle registry accepts, by passing live, damaged, freed, copied and
// invented addresses to the validators. The table gives the validators one common signature, so a
// test can loop over them, and LiveRecords supplies one record for each in the same order. A
// validator answers with the pointer it was given or with null. The registry is a single shared
// instance, so each test destroys the records it creates.
struct Validator {
    const char* name;
    std::function<const void*(const void*)> validate;
};

// The position in this table is also the index into LiveRecords::records, so a new kind has to be
// added at the same place in both. The casts to const void* hide the different record types behind
// one signature.
const Validator kValidators[] = {
    {"store", [](const void* h) { return static_cast<const void*>(ValidateCertStoreHandle(h)); }},
    {"certificate", [](const void* h) { return static_cast<const void*>(ValidateCertificateHandle(h)); }},
    {"time stamp", [](const void* h) { return static_cast<const void*>(ValidateTimeStampHandle(h)); }},
    {"cms", [](const void* h) { return static_cast<const void*>(ValidateCmsHandle(h)); }},
    {"cades", [](const void* h) { return static_cast<const void*>(ValidateCadesHandle(h)); }},
    {"pades", [](const void* h) { return static_cast<const void*>(ValidatePadesHandle(h)); }},
    {"cipher", [](const void* h) { return static_cast<const void*>(ValidateCipherHandle(h)); }},
};

// One live record of each kind, in the order of kValidators.
struct LiveRecords {
    LiveRecords()
    {
        HandleRegistry& registry = HandleRegistry::Instance();
        records = {registry.Create<CertStoreRecord>(), registry.Create<CertificateRecord>(),
                   registry.Create<TimeStampRecord>(), registry.Create<CmsRecord>(),
                   registry.Create<CadesRecord>(),     registry.Create<PadesRecord>(),
                   registry.Create<CipherRecord>()};
    }
    ~LiveRecords()
    {
        HandleRegistry& registry = HandleRegistry::Instance();
        // Destroy refuses a record of another kind, so each index must be paired with the type it
        // was created with, or the record would stay live in the shared registry.
        registry.Destroy<CertStoreRecord>(records[0]);
        registry.Destroy<CertificateRecord>(records[1]);
        registry.Destroy<TimeStampRecord>(records[2]);
        registry.Destroy<CmsRecord>(records[3]);
        registry.Destroy<CadesRecord>(records[4]);
        registry.Destroy<PadesRecord>(records[5]);
        registry.Destroy<CipherRecord>(records[6]);
    }
    std::vector<void*> records;
};

TEST(HandleRegistryTest, EachValidatorTakesOnlyLiveRecordsOfItsOwnKind)
{
    LiveRecords live;
    for (size_t v = 0; v < std::size(kValidators); ++v) {
        EXPECT_EQ(kValidators[v].validate(nullptr), nullptr) << kValidators[v].name << " null";
        for (size_t r = 0; r < live.records.size(); ++r) {
            // Only the pair with equal indexes may succeed: the cms validator (3) accepts
            // records[3] and must answer null for the other six.
            const void* expected = r == v ? live.records[r] : nullptr;
            EXPECT_EQ(kValidators[v].validate(live.records[r]), expected)
                << kValidators[v].name << " validator given the " << kValidators[r].name << " record";
        }
    }
}

TEST(HandleRegistryTest, CadesAndPadesRecordsAreToldApart)
{
    HandleRegistry& registry = HandleRegistry::Instance();
    CadesRecord* cades = registry.Create<CadesRecord>();
    PadesRecord* pades = registry.Create<PadesRecord>();
    EXPECT_EQ(ValidatePadesHandle(cades), nullptr);
    EXPECT_EQ(ValidateCadesHandle(pades), nullptr);
    EXPECT_NE(std::memcmp(cades->header.magic, pades->header.magic, 4), 0);
    // Freeing through the other kind's path frees nothing.
    EXPECT_FALSE(registry.Destroy<PadesRecord>(cades));
    // The refused Destroy must have left the record live, which the successful one after it
    // confirms.
    EXPECT_EQ(ValidateCadesHandle(cades), cades);
    EXPECT_TRUE(registry.Destroy<CadesRecord>(cades));
    EXPECT_TRUE(registry.Destroy<PadesRecord>(pades));
}

TEST(HandleRegistryTest, DamagedRecordsAreRefused)
{
    HandleRegistry& registry = HandleRegistry::Instance();
    CertificateRecord* record = registry.Create<CertificateRecord>();
    ASSERT_EQ(ValidateCertificateHandle(record), record);

    // The record stays registered throughout, so a refusal can only come from its header. Each
    // field is damaged alone and restored before the next, and the last validation shows that a
    // refusal does not remove the record.
    record->header.magic[3] = '2';
    EXPECT_EQ(ValidateCertificateHandle(record), nullptr) << "magic of another kind";
    record->header.magic[3] = '1';
    record->header.size += 8;
    EXPECT_EQ(ValidateCertificateHandle(record), nullptr) << "wrong size word";
    record->header.size -= 8;
    EXPECT_EQ(ValidateCertificateHandle(record), record);
    EXPECT_TRUE(registry.Destroy<CertificateRecord>(record));
}

TEST(HandleRegistryTest, FreedMadeUpAndUnmappedHandlesAreRefusedWithoutReadingThem)
{
    HandleRegistry& registry = HandleRegistry::Instance();
    // The address of a freed record, kept as a number: the memory there is
    // no longer ours, and only the registry is asked about it.
    const uintptr_t freed = reinterpret_cast<uintptr_t>(registry.Create<CipherRecord>());
    ASSERT_TRUE(registry.Destroy<CipherRecord>(reinterpret_cast<const void*>(freed)));
    // This is asked before any other record is created, because a new one could be given the same
    // address and make the handle valid again.
    EXPECT_EQ(ValidateCipherHandle(reinterpret_cast<const void*>(freed)), nullptr);
    EXPECT_FALSE(registry.Destroy<CipherRecord>(reinterpret_cast<const void*>(freed))) << "a second free";

    // A copy of a live record is not the record.
    CertificateRecord* live = registry.Create<CertificateRecord>();
    CertificateRecord lookalike;
    // The header is identical to that of the live record, so only the address can tell the two
    // apart.
    lookalike.header = live->header;
    EXPECT_EQ(ValidateCertificateHandle(&lookalike), nullptr);
    EXPECT_TRUE(registry.Destroy<CertificateRecord>(live));

    // A page that is no longer mapped: reading it would end the process.
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    // The page is unmapped before the validators run. Its address stays a plausible, page-aligned
    // pointer, but a validator that looked at the header first would crash here.
    ASSERT_EQ(munmap(page, 4096), 0);
    for (const Validator& validator : kValidators)
        EXPECT_EQ(validator.validate(page), nullptr) << validator.name;
    // A small address that is not null gets past a plain null check and must still be refused.
    const auto* odd = reinterpret_cast<const void*>(uintptr_t{0x10});
    for (const Validator& validator : kValidators)
        EXPECT_EQ(validator.validate(odd), nullptr) << validator.name;
}

} // namespace
