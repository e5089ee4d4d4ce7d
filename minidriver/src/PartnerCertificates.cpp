// The partner-certificate store of a card's file system: the card's partner
// certificate records by ascending object id, as one certificate bag.
#include <algorithm>

#include "CardScopes.h"
#include "MinidriverContext.h"
#include "MinidriverErrors.h"
#include "VirtualFileSystem.h"
#include "common/QelLog.h"
#include "core/ReaderCardPair.h"
#include "platform/WinError.h"

namespace TarnelMinidriver {
namespace {

namespace w = qelwin;
using Tarnel::Core::CardCertificateRecord;

constexpr uint32_t kPartnerFlag = 0x20;
// A store that keeps differing from the card after this many fresh reads is
// given up on.
constexpr int kMaxReloads = 3;

std::vector<CardCertificateRecord*> PartnerRecords(Tarnel::Core::ReaderCardPair& pair, bool fresh)
{
    Tarnel::Core::List<CardCertificateRecord>* list = pair.GetCertificateList(fresh);
    if (list == nullptr)
        ThrowScardError(w::SCARD_E_UNEXPECTED, "Failed to get card cert list");
    std::vector<CardCertificateRecord*> partners;
    uint32_t id = 0;
    for (CardCertificateRecord* record = list->GetFirst(&id); record != nullptr; record = list->GetNext(&id))
        if (record->common.flags & kPartnerFlag)
            partners.push_back(record);
    std::sort(partners.begin(), partners.end(), [](const CardCertificateRecord* a, const CardCertificateRecord* b) {
        return a->GetObjectId() < b->GetObjectId();
    });
    return partners;
}

Bytes CertificateBytes(Tarnel::Core::ReaderCardPair& pair, CardCertificateRecord* record)
{
    Tarnel::Core::CardCertificate* certificate = pair.GetCardCertificate(record, false);
    if (certificate == nullptr)
        ThrowScardError(w::SCARD_E_CERTIFICATE_UNAVAILABLE, "Failed to get certificate");
    return Bytes(certificate->Data(), certificate->Data() + certificate->Length());
}

} // namespace

void VirtualFileSystem::LoadPartnerCertificates(MinidriverContext& context, bool fresh)
{
    Tarnel::Core::ReaderCardPair& pair = context.ReaderCardPair();
    Pkcs7CertStore loaded;
    for (CardCertificateRecord* record : PartnerRecords(pair, fresh)) {
        const Bytes der = CertificateBytes(pair, record);
        loaded.AddCert(der.data(), der.size());
    }
    const Bytes bag = loaded.Serialize();
    partnerCertificates_.LoadFromDer(bag.data(), bag.size());
}

Bytes VirtualFileSystem::GetPartnerCertificates(MinidriverContext& context)
{
    std::lock_guard<std::recursive_mutex> lock(stateLock_);
    if (partnerCertificates_.Count() == 0)
        LoadPartnerCertificates(context, false);
    return partnerCertificates_.Serialize();
}

void VirtualFileSystem::AddPartnerCertificate(MinidriverContext& context, const Bytes& der)
{
    std::lock_guard<std::recursive_mutex> lock(stateLock_);
    if (partnerCertificates_.Count() == 0)
        LoadPartnerCertificates(context, false);
    for (size_t i = 0; i < partnerCertificates_.Count(); ++i)
        if (partnerCertificates_.CertAt(i) == der)
            return;
    Tarnel::Core::ReaderCardPair& pair = context.ReaderCardPair();
    Tarnel::Core::CardCertificateRecord* created = nullptr;
    RaiseCoreResult(pair.CreateCertificatePartner(der.data(), static_cast<uint32_t>(der.size()), &created), &pair,
                    "Cert creation failed");
    partnerCertificates_.AddCert(der.data(), der.size());
}

void VirtualFileSystem::RemovePartnerCertificate(MinidriverContext& context, const Bytes& der)
{
    std::lock_guard<std::recursive_mutex> lock(stateLock_);
    Tarnel::Core::ReaderCardPair& pair = context.ReaderCardPair();
    for (int reload = 0; reload <= kMaxReloads; ++reload) {
        const std::vector<CardCertificateRecord*> partners = PartnerRecords(pair, false);
        size_t position = partnerCertificates_.Count();
        for (size_t i = 0; i < partnerCertificates_.Count(); ++i) {
            if (partnerCertificates_.CertAt(i) == der) {
                position = i;
                break;
            }
        }
        if (position == partnerCertificates_.Count())
            ThrowScardError(w::SCARD_E_NO_SUCH_CERTIFICATE, "Cert to delete not found");
        if (position < partners.size() && CertificateBytes(pair, partners[position]) == der) {
            RaiseCoreResult(pair.DeleteCertificate(partners[position]), &pair, "Deletion failed");
            partnerCertificates_.RemoveCertAt(position);
            return;
        }
        LoadPartnerCertificates(context, true);
    }
    ThrowScardError(w::SCARD_E_NO_SUCH_CERTIFICATE, "Cert to delete not found");
}

} // namespace TarnelMinidriver
