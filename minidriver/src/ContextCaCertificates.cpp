// Root and partner certificates written to the card through the vendor
// properties: root certificates are listed in "msroots", partner
// certificates in the file system's partner-certificate store.
#include "CardScopes.h"
#include "ConfigMd.h"
#include "core/SignedPackages.h"
#include "MinidriverContext.h"
#include "MinidriverErrors.h"
#include "MinidriverLog.h"
#include "VirtualFileSystem.h"
#include "common/QelLog.h"
#include "core/ReaderCardPair.h"
#include "platform/WinError.h"

namespace TarnelMinidriver {
namespace {

namespace w = qelwin;
using Tarnel::Core::CardCertificateRecord;
using Tarnel::Core::SignedBlob;
using Tarnel::Core::VerifyCmfFile;

// Adds and removes root and partner certificates, with a user-role check before deletions and
// before unsigned root imports. A signed package is verified first and its content then takes the
// same path as a plain root, without the role check. Root imports and deletions search the card
// for an exact copy before changing anything. After a root changes, LoadMsRoots() runs before
// UpdateCachedData(), so the root list is rebuilt before the cached data are brought up to date.
constexpr uint32_t kRootFlag = 0x08;

// The card's root certificate record holding exactly `der`, or null.
CardCertificateRecord* RootRecordOf(Tarnel::Core::ReaderCardPair& pair, const Bytes& der, const char* readFailure)
{
    Tarnel::Core::List<CardCertificateRecord>* list = pair.GetCertificateList(false);
    if (list == nullptr)
        ThrowScardError(w::SCARD_E_UNEXPECTED, "Failed to get cert list");
    // The cursor that GetFirst and GetNext advance; it has to be the same variable throughout the
    // walk.
    uint32_t id = 0;
    for (CardCertificateRecord* record = list->GetFirst(&id); record != nullptr; record = list->GetNext(&id)) {
        // Other certificates are skipped before their content is requested, so an unreadable one
        // of those does not stop the search.
        if ((record->common.flags & kRootFlag) == 0)
            continue;
        Tarnel::Core::CardCertificate* certificate = pair.GetCardCertificate(record, false);
        // An unreadable root ends the search with an error. Skipping it could report "not found"
        // for a certificate that is present, and an import would then add it twice.
        if (certificate == nullptr)
            ThrowScardError(w::SCARD_E_UNEXPECTED, readFailure);
        // Length and every byte must agree, so a certificate with the same subject or key but
        // different bytes is not a match.
        if (Bytes(certificate->Data(), certificate->Data() + certificate->Length()) == der)
            return record;
    }
    return nullptr;
}

} // namespace

void MinidriverContext::ImportRootCertificate(const Bytes& der, bool requireUserPin)
{
    // A root certificate decides which certificates the card accepts later:
    // one without the authority's signature needs a caller who proved the user PIN.
    if (requireUserPin && (AuthenticatedRoles() & (1u << w::ROLE_USER)) == 0)
        ThrowScardError(w::SCARD_W_SECURITY_VIOLATION, "Importing root certs requires authentication");
    // Held from the search to the final update, so the duplicate check and the creation happen
    // under one scope.
    OpenScope scope = OpenCard(m_readerCardPair);
    // Importing the same root again succeeds and changes nothing.
    if (RootRecordOf(m_readerCardPair, der, "Failed to get root cert") != nullptr) {
        QelLog::LogInfo() << "Cert already exists, succeeding";
        return;
    }
    CardCertificateRecord* created = nullptr;
    RaiseCoreResult(m_readerCardPair.CreateCertificateRoot(der.data(), static_cast<uint32_t>(der.size()), &created),
                    &m_readerCardPair, "Root cert import failed");
    LoadMsRoots();
    UpdateCachedData();
}

// Tries two package formats in turn. Parse decides which applies: once it accepts the package, a
// failed signature is final and the CMF check is not tried.
void MinidriverContext::ImportSignedRootCertificate(const Bytes& package)
{
    const ConfigMd& config = GetConfigMd();
    SignedBlob blob;
    const int parsed = blob.Parse(package);
    if (parsed == 0) {
        const int verified = blob.Verify(config.qelSig1KeyId, config.qelSig1KeyPem);
        // The content is copied out before Clear() empties the blob, and it is used only after the
        // verification result has been checked.
        const Bytes der = blob.Data();
        blob.Clear();
        if (verified != 0)
            ThrowMinidriverError(MinidriverException::CauseScard, static_cast<uint32_t>(w::SCARD_E_INVALID_PARAMETER),
                                 "Failed to verify OXB signature. OXB err: ", verified);
        // The verified signature takes the place of the user PIN, hence false.
        ImportRootCertificate(der, false);
        return;
    }
    blob.Clear();
    Bytes content;
    const int cmf = VerifyCmfFile(package, config.qelCmfKeyPem, &content);
    // The error carries both codes, because a package that fits neither format has failed twice
    // for different reasons.
    if (cmf != 0)
        ThrowMinidriverError(MinidriverException::CauseScard, static_cast<uint32_t>(w::SCARD_E_INVALID_PARAMETER),
                             "Failed to parse OXB, no other formats supported for now. OXB err: ", parsed,
                             ", CMF err: ", std::to_string(cmf).c_str());
    ImportRootCertificate(content, false);
}

// The role is checked before the card is searched, and the certificate must be found before the
// login starts, so an unknown certificate gives its own error without a login.
void MinidriverContext::DeleteRootCertificate(const Bytes& der)
{
    if ((AuthenticatedRoles() & (1u << w::ROLE_USER)) == 0)
        ThrowScardError(w::SCARD_W_SECURITY_VIOLATION, "Deleting root certs requires authentication");
    CardCertificateRecord* record = nullptr;
    {
        OpenScope scope = OpenCard(m_readerCardPair);
        record = RootRecordOf(m_readerCardPair, der, "Failed to get root cert");
    }
    if (record == nullptr)
        ThrowScardError(w::SCARD_E_NO_SUCH_CERTIFICATE, "Root cert was not found");
    // Has to stay in scope through the deletion and the updates that follow.
    LoginScope login = LoginCard(w::ROLE_USER);
    RaiseCoreResult(m_readerCardPair.DeleteCertificate(record), &m_readerCardPair, "Failed to delete root cert");
    LoadMsRoots();
    UpdateCachedData();
}

void MinidriverContext::ImportPartnerCertificate(const Bytes& der)
{
    OpenScope scope = OpenCard(m_readerCardPair);
    FileSystem().AddPartnerCertificate(*this, der);
    UpdateCachedData();
}

// There is no search here as there is for roots: RemovePartnerCertificate gets the raw bytes and
// does the matching, while the login is held.
void MinidriverContext::DeletePartnerCertificate(const Bytes& der)
{
    if ((AuthenticatedRoles() & (1u << w::ROLE_USER)) == 0)
        ThrowScardError(w::SCARD_W_SECURITY_VIOLATION, "Deleting root certs requires authentication");
    LoginScope login = LoginCard(w::ROLE_USER);
    FileSystem().RemovePartnerCertificate(*this, der);
    UpdateCachedData();
}

} // namespace TarnelMinidriver
