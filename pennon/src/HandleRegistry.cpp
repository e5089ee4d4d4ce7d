/*
 * Creates, checks and destroys the records behind the host's handles. Create stamps size and magic
 * into a new record and enters its address in one process-wide map; Validate looks the address up
 * there before it reads the header; Destroy validates, takes the address out and only then frees.
 * Add, Remove and IsLive each lock the registry's mutex themselves, and it is not recursive, so
 * they must not be called with it held.
 */
#include "HandleRegistry.h"

#include <platform/SecureWipe.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

namespace QelPennon {
namespace {

// Each live record and the magic of its kind.
std::unordered_map<const void*, std::string>& LiveRecords()
{
    static std::unordered_map<const void*, std::string> records;
    return records;
}

} // namespace

CertStoreRecord::~CertStoreRecord()
{
    // Password and raw data are overwritten here, while the members still own their memory; their
    // own destructors release it afterwards.
    qelwin::SecureWipe(password);
    if (!data.empty())
        qelwin::SecureWipe(data.data(), data.size());
}

HandleRegistry& HandleRegistry::Instance()
{
    static HandleRegistry registry;
    return registry;
}

void HandleRegistry::Add(const void* record, const char (&magic)[4])
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The length is passed because the magic is four characters with no closing NUL.
    LiveRecords()[record] = std::string(magic, sizeof magic);
}

bool HandleRegistry::Remove(const void* record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return LiveRecords().erase(record) == 1;
}

bool HandleRegistry::IsLive(const void* record, const char (&magic)[4]) const
{
    if (record == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = LiveRecords().find(record);
    return found != LiveRecords().end() && found->second == std::string(magic, sizeof magic);
}

template <typename Record>
Record* HandleRegistry::Create()
{
    auto* record = new Record();
    record->header.size = static_cast<uint32_t>(sizeof(Record));
    std::memcpy(record->header.magic, Record::kMagic, sizeof record->header.magic);
    Add(record, Record::kMagic);
    return record;
}

template <typename Record>
bool HandleRegistry::Destroy(const void* handle)
{
    Record* record = Validate<Record>(handle);
    // When two calls both get past Validate, Remove succeeds for one of them, so the record is
    // deleted once.
    if (record == nullptr || !Remove(record))
        return false;
    std::memset(record->header.magic, 0, sizeof record->header.magic);
    delete record;
    return true;
}

template <typename Record>
Record* HandleRegistry::Validate(const void* handle) const
{
    if (!IsLive(handle, Record::kMagic))
        return nullptr;
    // A live record of this kind is ours: reading it is safe.
    auto* record = static_cast<Record*>(const_cast<void*>(handle));
    // The map has already matched the kind; this compares the record's own header too, so an
    // overwritten size or magic makes the handle invalid, and Destroy then refuses it as well.
    if (record->header.size != sizeof(Record) ||
        std::memcmp(record->header.magic, Record::kMagic, sizeof record->header.magic) != 0)
        return nullptr;
    return record;
}

// The template bodies are in this source file, so each record kind needs its explicit
// instantiations here; a kind left out of the list fails to link when another source file uses it.
#define QEL_PENNON_RECORD_KIND(Record)                                                                        \
    template Record* HandleRegistry::Create<Record>();                                                        \
    template bool HandleRegistry::Destroy<Record>(const void*);                                               \
    template Record* HandleRegistry::Validate<Record>(const void*) const;

QEL_PENNON_RECORD_KIND(CertStoreRecord)
QEL_PENNON_RECORD_KIND(CertificateRecord)
QEL_PENNON_RECORD_KIND(TimeStampRecord)
QEL_PENNON_RECORD_KIND(CmsRecord)
QEL_PENNON_RECORD_KIND(CadesRecord)
QEL_PENNON_RECORD_KIND(PadesRecord)
QEL_PENNON_RECORD_KIND(CipherRecord)

#undef QEL_PENNON_RECORD_KIND

CertStoreRecord* ValidateCertStoreHandle(const void* handle)
{
    return HandleRegistry::Instance().Validate<CertStoreRecord>(handle);
}

CertificateRecord* ValidateCertificateHandle(const void* handle)
{
    return HandleRegistry::Instance().Validate<CertificateRecord>(handle);
}

TimeStampRecord* ValidateTimeStampHandle(const void* handle)
{
    return HandleRegistry::Instance().Validate<TimeStampRecord>(handle);
}

CmsRecord* ValidateCmsHandle(const void* handle)
{
    return HandleRegistry::Instance().Validate<CmsRecord>(handle);
}

CadesRecord* ValidateCadesHandle(const void* handle)
{
    return HandleRegistry::Instance().Validate<CadesRecord>(handle);
}

PadesRecord* ValidatePadesHandle(const void* handle)
{
    return HandleRegistry::Instance().Validate<PadesRecord>(handle);
}

CipherRecord* ValidateCipherHandle(const void* handle)
{
    return HandleRegistry::Instance().Validate<CipherRecord>(handle);
}

} // namespace QelPennon
