// Client, partner and root certificates.
#include "NotYetBuilt.h"
#include "core/StarcosCard.h"

namespace Tarnel {
namespace Core {


// None of the parameters is read or written, so a record pointer passed in by the caller keeps its
// old value; the return code alone tells the outcome.
int32_t StarcosCard::CreateCertificateClient(const uint8_t*, uint32_t, CardPublicKeyRecord*, CardCertificateRecord**)
{
    return NotYetBuilt(ClassName(), "CreateCertificateClient");
}

int32_t StarcosCard::CreateCertificateRoot(const uint8_t*, uint32_t, CardCertificateRecord**)
{
    return NotYetBuilt(ClassName(), "CreateCertificateRoot");
}

int32_t StarcosCard::CreateCertificatePartner(const uint8_t*, uint32_t, CardCertificateRecord**)
{
    return NotYetBuilt(ClassName(), "CreateCertificatePartner");
}

int32_t StarcosCard::UpdateCertificateAttr(CardCertificateRecord*)
{
    return NotYetBuilt(ClassName(), "UpdateCertificateAttr");
}

// Callers without a flag get false. Both overloads share one body, so a single call leaves one
// pair of log lines.
int32_t StarcosCard::DeleteCertificate(CardCertificateRecord* record)
{
    return DeleteCertificate(record, false);
}

int32_t StarcosCard::DeleteCertificate(CardCertificateRecord*, bool)
{
    return NotYetBuilt(ClassName(), "DeleteCertificate");
}

int32_t StarcosCard::ExportCardCertificate(CardCertificateRecord*, int)
{
    return NotYetBuilt(ClassName(), "ExportCardCertificate");
}

} // namespace Core
} // namespace Tarnel
