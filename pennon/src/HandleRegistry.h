// The live handle records. A handle is read only after the registry has
// found it among the records the library made and not yet freed; a pointer
// the host made up, or one already freed, is never read.
#pragma once

#include "HandleRecords.h"

#include <mutex>

namespace QelPennon {

class HandleRegistry {
public:
    static HandleRegistry& Instance();

    // A new record of that kind, with its size and magic, now live.
    template <typename Record>
    Record* Create();
    // Takes the record out of the registry and frees it; false (nothing
    // freed) when it is not a live record of that kind.
    template <typename Record>
    bool Destroy(const void* handle);
    // The record when the handle is live and its size word and magic are
    // those of the kind; null otherwise (also for a null handle).
    template <typename Record>
    Record* Validate(const void* handle) const;

    // Registers a record as one of the kind of that magic.
    void Add(const void* record, const char (&magic)[4]);
    // False when the record is not registered.
    bool Remove(const void* record);
    // Whether the record is registered as one of the kind of that magic;
    // nothing is read from it.
    bool IsLive(const void* record, const char (&magic)[4]) const;

private:
    HandleRegistry() = default;

    mutable std::mutex m_mutex;
};

// The validators of the C interface, one per magic.
CertStoreRecord* ValidateCertStoreHandle(const void* handle);
CertificateRecord* ValidateCertificateHandle(const void* handle);
TimeStampRecord* ValidateTimeStampHandle(const void* handle);
CmsRecord* ValidateCmsHandle(const void* handle);
CadesRecord* ValidateCadesHandle(const void* handle);
PadesRecord* ValidatePadesHandle(const void* handle);
CipherRecord* ValidateCipherHandle(const void* handle);

} // namespace QelPennon
