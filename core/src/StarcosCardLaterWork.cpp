// Operations of the profiles that are built in a later step: key-pair
// generation and import, certificates, requests and file storages, and
// key-origin proofs.
// Until then each one logs its call and answers "not supported" (131), so
// that callers see a clear refusal and never a half-done change on the card.
#include "common/CoreResult.h"
#include "core/CoreLog.h"
#include "core/StarcosCard.h"

namespace Tarnel {
namespace Core {

namespace {
int32_t NotYet(const char* className, const char* operation)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::%s()", className, operation);
    CoreLogError(GetCoreLogTarget(), "%s::%s() => %d", className, operation, ERR_NOT_SUPPORTED);
    return ERR_NOT_SUPPORTED;
}
} // namespace

int32_t StarcosCard::ComputeProof(CardPublicKeyRecord*, uint8_t*, uint32_t*)
{
    return NotYet(ClassName(), "ComputeProof");
}

int32_t StarcosCard::GenerateKeyPair(CardContainerRecord*, uint32_t, CardPrivateKeyRecord**, CardPublicKeyRecord**,
                                     const RsaPrivateKeyData*)
{
    return NotYet(ClassName(), "GenerateKeyPair");
}

int32_t StarcosCard::UpdateKeyPairAttr(CardPrivateKeyRecord*, CardPublicKeyRecord*)
{
    return NotYet(ClassName(), "UpdateKeyPairAttr");
}

int32_t StarcosCard::DeleteKeyPair(CardPrivateKeyRecord*, CardPublicKeyRecord*)
{
    return NotYet(ClassName(), "DeleteKeyPair");
}

int32_t StarcosCard::CreateCertificateClient(const uint8_t*, uint32_t, CardPublicKeyRecord*, CardCertificateRecord**)
{
    return NotYet(ClassName(), "CreateCertificateClient");
}

int32_t StarcosCard::CreateCertificateRoot(const uint8_t*, uint32_t, CardCertificateRecord**)
{
    return NotYet(ClassName(), "CreateCertificateRoot");
}

int32_t StarcosCard::CreateCertificatePartner(const uint8_t*, uint32_t, CardCertificateRecord**)
{
    return NotYet(ClassName(), "CreateCertificatePartner");
}

int32_t StarcosCard::UpdateCertificateAttr(CardCertificateRecord*)
{
    return NotYet(ClassName(), "UpdateCertificateAttr");
}

int32_t StarcosCard::DeleteCertificate(CardCertificateRecord*)
{
    return NotYet(ClassName(), "DeleteCertificate");
}

int32_t StarcosCard::CreateCertificateRequest(const uint8_t*, uint32_t, CardContainerRecord*, CardFileStorageRecord**)
{
    return NotYet(ClassName(), "CreateCertificateRequest");
}

int32_t StarcosCard::DeleteCertificateRequest(CardFileStorageRecord*)
{
    return NotYet(ClassName(), "DeleteCertificateRequest");
}

int32_t StarcosCard::CreateFileStorage(const std::wstring&, uint32_t, uint32_t, const uint8_t*, uint32_t,
                                       CardFileStorageRecord**, bool)
{
    return NotYet(ClassName(), "CreateFileStorage");
}

int32_t StarcosCard::UpdateFileStorageAttr(CardFileStorageRecord*)
{
    return NotYet(ClassName(), "UpdateFileStorageAttr");
}

int32_t StarcosCard::DeleteFileStorage(CardFileStorageRecord*)
{
    return NotYet(ClassName(), "DeleteFileStorage");
}

int32_t StarcosCard::EraseCard(bool)
{
    // Deletes containers and file storages, which come with those operations.
    return NotYet(ClassName(), "EraseCard");
}

CardPublicKey* StarcosCard::GetCardPublicKey(CardPublicKeyRecord*, bool)
{
    // Exporting public keys comes with the key-pair operations.
    return nullptr;
}

} // namespace Core
} // namespace Tarnel
