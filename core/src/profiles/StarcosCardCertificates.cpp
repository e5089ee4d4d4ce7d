// Client, partner and root certificates: creating them with their records
// and content files, rewriting their records, deleting them (with the
// container of a partner or root certificate) and reading them back. On
// 3.7 root certificates are kept by the process's CA-certificate storage,
// not by the card; every change of that storage is logged.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>
#include <mutex>

#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "common/CoreResult.h"
#include "core/AuditLogRecord.h"
#include "core/CACertStorage.h"
#include "core/Certificate.h"
#include "core/CoreLog.h"
#include "core/CoreTextConv.h"
#include "core/StarcosCard.h"
#include "core/Wsc.h"
#include "platform/WinError.h"
#include "base/LogHex.h"
#include "profiles/ProfileTexts.h"

namespace Tarnel {
namespace Core {

namespace {

constexpr uint32_t kFlagRootCertificate = 0x08;
constexpr uint32_t kFlagPartnerCertificate = 0x20;
constexpr uint32_t kFlagClientCertificate = 0x40;
constexpr uint32_t kFlagHeldByStorage = 0x80;
// The two key flags are tested on a public key record's flags, the four above on a certificate
// record's. The values overlap, 0x80 being both kFlagHeldByStorage and kKeyFlagEsign, so a flag
// must not be tested on the other kind of record.
constexpr uint32_t kKeyFlagImported = 0x04;
constexpr uint32_t kKeyFlagEsign = 0x80;
// Content files have a two-byte size.
constexpr uint32_t kMaxContentLength = 0xFFFF;

const wchar_t* CertificateWord()
{
    // Indexed directly by WordLanguage(), so the table needs an entry for each value that function
    // can return.
    static const wchar_t* const words[] = {L"Certificate", L"Certifik\u00e1t", L"Certifik\u00e1t"};
    return words[WordLanguage()];
}

// Subject and SHA-1 thumbprint of a certificate, for the storage's log lines.
std::string Describe(const std::string& der)
{
    // The digest covers the bytes as given, so the thumbprint is there even for data that does not
    // parse as a certificate; only the subject then stays "?".
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(der.data()), der.size(), digest);
    std::string thumbprint;
    // Two digits and the terminator. The leading zero matters: byte 0x0A has to give "0A" for the
    // thumbprint to keep its 40 digits.
    char hex[3];
    for (unsigned char byte : digest) {
        std::snprintf(hex, sizeof(hex), "%02X", byte);
        thumbprint += hex;
    }
    std::string subject = "?";
    // d2i_X509 moves the pointer it is given past the parsed bytes, so it gets a separate cursor.
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
    if (X509* parsed = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()))) {
        char name[256];
        // With a buffer passed in, OpenSSL cuts a longer subject to fit, so the log line can hold
        // a shortened name.
        if (X509_NAME_oneline(X509_get_subject_name(parsed), name, sizeof(name)) != nullptr)
            subject = name;
        X509_free(parsed);
    }
    return "'" + subject + "' (SHA-1 " + thumbprint + ")";
}

// Data that does not parse counts as not being a CA certificate. X509_free accepts null, so both
// outcomes share one way out.
bool IsCaCertificate(const std::string& der)
{
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
    X509* parsed = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
    const bool isCa = parsed != nullptr && (X509_get_extension_flags(parsed) & EXFLAG_CA) != 0;
    X509_free(parsed);
    return isCa;
}

} // namespace

// Builds the certificate in three places: an entry in the in-memory list, a metadata record and a
// content file on the card. A failure takes back the steps already done, and *record is written
// only on success. The list keeps the entry; the caller gets a pointer into it. A setId of 0 asks
// for a new one, as for a certificate in its own container, while a client certificate brings the
// set ID of its public key.
int32_t StarcosCard::CreateCertificateObject(const uint8_t* certificate, uint32_t length, uint32_t flags,
                                             uint32_t containerObjectId, uint32_t setId,
                                             CardCertificateRecord** record)
{
    if (certificate == nullptr || length == 0 || containerObjectId == 0 || record == nullptr)
        return ERR_INVALID_PARAMETER;
    // A certificate of 65535 bytes still passes, one of 65536 does not. The check stands before
    // any change to the list or the card.
    if (length > kMaxContentLength)
        return ERR_INVALID_PARAMETER;
    if (!IsOpen())
        return ERR_CARD_NOT_OPEN;
    List<CardCertificateRecord>* list = GetCertificateList(false);
    if (list == nullptr)
        return ERR_OPERATION_FAILED;
    uint32_t listId = 0;
    try {
        // The entry is added before the card is touched, so running out of memory here leaves
        // nothing on the card to undo. The steps below fill in the list's own entry, fetched by
        // its ID, not this local one.
        CardCertificateRecord prepared(this);
        prepared.common.cardType = cardType_;
        prepared.certificate = std::make_unique<CardCertificate>(certificate, length);
        listId = list->Add(prepared);
    } catch (const std::bad_alloc&) {
        listId = 0;
    }
    CardCertificateRecord* made = listId != 0 ? list->GetById(listId) : nullptr;
    if (made == nullptr)
        return ERR_NO_MEMORY;

    int32_t result = cardType_ == CardTypeStarcos37 ? Authenticate() : OK;
    // Starcos 3.0 gets no record number here, and its label below does without one.
    if (result == OK && cardType_ != CardTypeStarcos30)
        result = GetFreeMetaDataCertificateRecordId(&made->recordNumber, 0);
    uint32_t objectId = 0;
    if (result == OK)
        result = GetActualObjectId(&objectId, cardType_ == CardTypeStarcos30 ? 0 : 1);
    if (result == OK && setId == 0)
        result = GetActualSetId(&setId, 2);
    if (result == OK) {
        // On 3.0 the label is the bare word in ANSI, held to 41 bytes. On the other types it is
        // UTF-8 with the record number, so record 5 gives "Certificate #5" in English. The
        // accented letter takes two bytes in UTF-8, so the byte length can exceed the number of
        // letters.
        char label[81] = {};
        if (cardType_ == CardTypeStarcos30) {
            WideToAnsi(CertificateWord(), label, 41);
        } else {
            char word[81] = {};
            WideToUtf8(CertificateWord(), word, sizeof(word));
            FormatLabel(label, "%s #%d", word, made->recordNumber);
        }
        made->SetLabel(label);
        made->SetObjectId(objectId);
        made->common.flags = flags;
        made->SetCreationTimeNow();
        made->common.accessClass = 0x01;
        made->SetContainerId(containerObjectId);
        // Path of the content file in two-byte steps, high byte first: object ID 0x1234 gives 3F
        // 20 12 34. Only the low 16 bits of the ID go in, the same 16 bits that name the file
        // created below, so record and file agree.
        made->dataPath[0] = 0x3F;
        made->dataPath[1] = 0x20;
        made->dataPath[2] = static_cast<uint8_t>(objectId >> 8);
        made->dataPath[3] = static_cast<uint8_t>(objectId);
        made->reservedByte = 0x00;
        made->dataLength = length;
        made->SetSetId(setId);
        // The metadata record is written before the content file. If the file cannot be created,
        // the record is deleted again, so that it does not point to a file that is not there. The
        // outcome of that deletion is dropped and the caller sees the error of the file.
        result = WriteMetaDataCertificate(made, 1);
    }
    if (result == OK) {
        const uint32_t dataDirectory[] = {0x3F00, 0x3F50, 0x3F20};
        result = CreateDataFile(static_cast<uint16_t>(objectId), dataDirectory, 3, certificate, length, false, 0);
        if (result != OK)
            DeleteMetaDataCertificate(made, 0);
    }
    if (result != OK) {
        // This ends the life of the entry, so made must not be used or handed out after it.
        list->Remove(listId);
        return result;
    }
    *record = made;
    return OK;
}

// Stores a certificate for a key that is already on the card: container and set ID come from the
// public key record, which ties the two together. For an eSIGN card the certificate arguments are
// checked here, because they may be parsed before CreateCertificateObject gets to check them.
int32_t StarcosCard::CreateCertificateClient(const uint8_t* certificate, uint32_t length,
                                             CardPublicKeyRecord* publicKey, CardCertificateRecord** record)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::CreateCertificateClient(0x%X, 0x%X, 0x%X)", ClassName(), Hex(certificate),
                Hex(publicKey), Hex(record));
    CardCertificateRecord* made = nullptr;
    int32_t result = OK;
    if (publicKey == nullptr || record == nullptr || (IsEsign() && (certificate == nullptr || length == 0))) {
        result = ERR_INVALID_PARAMETER;
    } else if (IsEsign() && (publicKey->common.flags & kKeyFlagEsign)) {
        // A qualified key takes only a certificate that says so.
        Certificate parsed;
        // Runs before anything is written, so a refused certificate leaves the card as it was. A
        // certificate that does not parse returns the parser's error, one without the statement
        // ERR_OPERATION_NOT_ALLOWED.
        result = parsed.Parse(certificate, length);
        if (result == OK && !parsed.HasQcSscdStatement()) {
            CoreLogError(GetCoreLogTarget(), "%s::CreateCertificateClient(eSIGN): QSCD is required", ClassName());
            result = ERR_OPERATION_NOT_ALLOWED;
        }
    }
    if (result == OK)
        result = CreateCertificateObject(certificate, length, kFlagClientCertificate, publicKey->GetContainerId(),
                                         publicKey->GetSetId(), &made);
    // Only 3.7 keeps this log, and keys flagged as imported get no entry. The entry takes the IDs
    // and the creation time from the finished record, so it can only be made after the object
    // exists.
    if (result == OK && cardType_ == CardTypeStarcos37 && !(publicKey->common.flags & kKeyFlagImported)) {
        // The audit log's outcome does not change the import's.
        AppendAuditLogRecord(AuditLog::CreatePersonalCertImportRecord(
            static_cast<uint16_t>(made->GetObjectId()), static_cast<uint16_t>(made->GetSetId()),
            made->common.creationTime));
    }
    if (result == OK)
        *record = made;
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result),
                   "%s::CreateCertificateClient() => %d, *certificateRecord=0x%X", ClassName(), result, Hex(made));
    return result;
}

// Partner and root certificates have no key on the card to share a container with, so each gets a
// new one named after its subject CN. The container comes first because the certificate record
// needs its object ID.
int32_t StarcosCard::CreateCertificateInOwnContainer(const uint8_t* certificate, uint32_t length,
                                                     uint32_t certificateFlags, uint32_t containerKind,
                                                     CardCertificateRecord** record)
{
    if (certificate == nullptr || length == 0 || record == nullptr)
        return ERR_INVALID_PARAMETER;
    if (!IsOpen())
        return ERR_CARD_NOT_OPEN;
    // Parsing comes before CreateContainer, both because it supplies the name and because
    // unreadable data then causes no change on the card.
    Certificate parsed;
    int32_t result = parsed.Parse(certificate, length);
    if (result != OK)
        return result;
    CardContainerRecord* container = nullptr;
    result = CreateContainer(Utf8ToWide(parsed.GetSubjectCN().c_str()), 0, containerKind, &container, true);
    // WARN_CARD_CONTAINER_NAME_CHANGED is let through: the container exists, only under another
    // name than the one asked for.
    if (result > WARN_CARD_CONTAINER_NAME_CHANGED)
        return result;
    // The set ID of 0 makes CreateCertificateObject fetch a new one. If it fails, the container
    // just made is deleted again, and the error returned is still that of the certificate.
    result = CreateCertificateObject(certificate, length, certificateFlags, container->GetObjectId(), 0, record);
    if (result != OK)
        DeleteContainer(container, false, false);
    return result;
}

// On 3.7 no container, metadata record or content file is made for a root. The certificate goes to
// the storage shared by the process, and this card object gets only a list entry that carries its
// own copy.
int32_t StarcosCard::AddRootToCaStorage(const uint8_t* certificate, uint32_t length, CardCertificateRecord** record)
{
    if (certificate == nullptr || length == 0 || record == nullptr)
        return ERR_INVALID_PARAMETER;
    if (!IsOpen())
        return ERR_CARD_NOT_OPEN;
    List<CardCertificateRecord>* list = GetCertificateList(false);
    if (list == nullptr)
        return ERR_OPERATION_FAILED;
    const std::string der(reinterpret_cast<const char*>(certificate), length);
    CACertStorage& storage = CACertStorage::Instance();
    // Held over both the change and GetLastError, since the error belongs to the storage as a
    // whole: without the lock another thread's call could replace it in between. The early returns
    // release it as well.
    std::lock_guard<std::recursive_mutex> storageLock(storage.Mutex());
    storage.AddCertificate(der);
    if (storage.GetLastError() != CACertStorage::kErrNone) {
        CoreLogError(GetCoreLogTarget(), "%s::CreateCertificateRoot(): CA certificate %s refused by the CA-certificate storage (error %d)",
                     ClassName(), Describe(der).c_str(), storage.GetLastError());
        return ERR_CA_STORAGE_REFUSED;
    }
    CoreLogInfo(GetCoreLogTarget(), "%s::CreateCertificateRoot(): CA certificate %s added to the CA-certificate storage",
                ClassName(), Describe(der).c_str());
    uint32_t listId = 0;
    try {
        // Built from the certificate alone, with no record number or file path from the card. The
        // last argument tells whether the certificate itself carries the CA mark.
        listId = list->Add(CardCertificateRecord(this, certificate, length, IsCaCertificate(der)));
    } catch (const std::bad_alloc&) {
        listId = 0;
    }
    if (listId == 0)
        return ERR_NO_MEMORY;
    *record = list->GetById(listId);
    return OK;
}

int32_t StarcosCard::CreateCertificateRoot(const uint8_t* certificate, uint32_t length, CardCertificateRecord** record)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::CreateCertificateRoot(0x%X, 0x%X)", ClassName(), Hex(certificate),
                Hex(record));
    CardCertificateRecord* made = nullptr;
    // The card type picks the route: the storage on 3.7, otherwise a container of kind 3 with the
    // root flag.
    const int32_t result = cardType_ == CardTypeStarcos37
                               ? AddRootToCaStorage(certificate, length, &made)
                               : CreateCertificateInOwnContainer(certificate, length, kFlagRootCertificate, 3, &made);
    if (result == OK)
        *record = made;
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result),
                   "%s::CreateCertificateRoot() => %d, *certificateRecord=0x%X", ClassName(), result, Hex(made));
    return result;
}

// Partner certificates go to the card on all types, 3.7 included, in a container of kind 2.
int32_t StarcosCard::CreateCertificatePartner(const uint8_t* certificate, uint32_t length,
                                              CardCertificateRecord** record)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::CreateCertificatePartner(0x%X, 0x%X)", ClassName(), Hex(certificate),
                Hex(record));
    CardCertificateRecord* made = nullptr;
    const int32_t result =
        CreateCertificateInOwnContainer(certificate, length, kFlagPartnerCertificate, 2, &made);
    if (result == OK)
        *record = made;
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result),
                   "%s::CreateCertificatePartner() => %d, *certificateRecord=0x%X", ClassName(), result, Hex(made));
    return result;
}

// If RecordsRewritten() is false, the call succeeds without a write, and the change stays in the
// in-memory record.
int32_t StarcosCard::UpdateCertificateAttr(CardCertificateRecord* record)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::UpdateCertificateAttr(0x%X)", ClassName(), Hex(record));
    int32_t result = AttributeUpdateAllowed(record != nullptr);
    if (result == OK && RecordsRewritten())
        result = UpdateMetaDataCertificate(record, 0);
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::UpdateCertificateAttr() => %d", ClassName(),
                   result);
    return result;
}

int32_t StarcosCard::DeleteCertificate(CardCertificateRecord* record)
{
    // Called for the certificate itself, so the container of a partner or root certificate may be
    // deleted too. Code that is already deleting the container passes true to the other overload.
    return DeleteCertificate(record, false);
}

// The storage finds the certificate by its DER bytes, so a record whose content has not been
// loaded cannot be removed and gives ERR_INVALID_PARAMETER.
int32_t StarcosCard::RemoveRootFromCaStorage(CardCertificateRecord* record)
{
    if (!record->certificate)
        return ERR_INVALID_PARAMETER;
    const std::string der(reinterpret_cast<const char*>(record->certificate->Data()), record->certificate->Length());
    CACertStorage& storage = CACertStorage::Instance();
    std::lock_guard<std::recursive_mutex> storageLock(storage.Mutex());
    storage.RemoveCertificate(der);
    if (storage.GetLastError() != CACertStorage::kErrNone) {
        // The record stays: the storage still holds the certificate.
        CoreLogError(GetCoreLogTarget(), "%s::DeleteCertificate(): CA certificate %s not removed from the CA-certificate storage (error %d)",
                     ClassName(), Describe(der).c_str(), storage.GetLastError());
        return ERR_CA_STORAGE_REFUSED;
    }
    CoreLogInfo(GetCoreLogTarget(), "%s::DeleteCertificate(): CA certificate %s removed from the CA-certificate storage",
                ClassName(), Describe(der).c_str());
    // The entry goes only after the storage has confirmed the removal. After this the caller's
    // record pointer is no longer valid.
    if (const uint32_t id = certificates_.IdOf(record))
        certificates_.Remove(id);
    return OK;
}

// Selects the directory and then deletes the file by its ID. The return value is the result for
// callers; *wscResult carries the raw code of the delete command alone and stays 0 if a selection
// fails before it.
int32_t StarcosCard::DeleteContentFile(uint16_t fileId, bool isCertificate, int32_t* wscResult)
{
    *wscResult = 0;
    int32_t result = OK;
    if (!IsEsign()) {
        const int32_t mf = wsc_->SelectFile(0x3F00, 0x00, 0x0C, nullptr, nullptr);
        if (mf != 0) {
            Wsc::CoreLogResult(mf, "Wsc::SelectFile(MF)");
            StoreLastError(mf);
            return ERR_SCARD_FCE_FAILED;
        }
        const int32_t data = wsc_->SelectFile(0x3F20, 0x01, 0x0C, nullptr, nullptr);
        if (data != 0) {
            Wsc::CoreLogResult(data, "Wsc::SelectFile(FsData)");
            StoreLastError(data);
            return ERR_SCARD_FCE_FAILED;
        }
    } else {
        // Under eSIGN, certificates lie one level deeper than other content files: in 3F20 below
        // 3F50 instead of in 3F50 itself.
        result = isCertificate ? SelectDfPath({0x3F00, 0x3F50, 0x3F20}, 0) : SelectDfPath({0x3F00, 0x3F50}, 0);
        if (result != OK)
            return result;
    }
    *wscResult = wsc_->DeleteFile(0x02, fileId);
    if (*wscResult == 0)
        return OK;
    Wsc::CoreLogResult(*wscResult, isCertificate ? "Wsc::DeleteFile(EF certificate)" : "Wsc::DeleteFile(EF file storage)");
    return RefusalResult(*wscResult);
}

// Removes, in this order, the content file, the metadata record and the list entry, then adds the
// audit entry on 3.7 and deletes the container where that applies. An error stops the steps after
// it, but the ones already done are not taken back. After success the caller's record pointer is
// dead.
int32_t StarcosCard::DeleteCertificate(CardCertificateRecord* record, bool fromContainer)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::DeleteCertificate(0x%X)", ClassName(), Hex(record));
    int32_t result = OK;
    int32_t deleteResult = 0;
    bool deleteTried = false;
    CardContainerRecord* container = nullptr;
    if (record == nullptr) {
        result = ERR_INVALID_PARAMETER;
    } else if (!IsOpen()) {
        result = ERR_CARD_NOT_OPEN;
    } else if (cardType_ == CardTypeStarcos37 && (record->common.flags & kFlagHeldByStorage)) {
        // Handled apart from the rest: such a root has no container and no file on the card, so
        // the container lookup below would have nothing to find.
        result = RemoveRootFromCaStorage(record);
        CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::DeleteCertificate() => %d", ClassName(),
                       result);
        return result;
    } else if ((container = FindContainerOfCertificate(record)) == nullptr) {
        result = ERR_OPERATION_FAILED;
    }
    if (result == OK && cardType_ == CardTypeStarcos37)
        result = Authenticate();
    // Copied now because the record is gone when the flags are needed again for the audit entry
    // and the container. The null test is needed since this line also runs after a failed check.
    const uint32_t flags = record != nullptr ? record->common.flags : 0;
    // A client certificate with bit 0x04 set, flags 0x44 for instance, has the same bit cleared in
    // its container first: container flags 0x05 become 0x01. If that update fails, the certificate
    // is left alone.
    if (result == OK && (flags & kFlagClientCertificate) && (flags & 0x04))
        result = UpdateContainer(container, container->common.flags & ~0x04u);
    if (result == OK) {
        deleteTried = true;
        result = DeleteContentFile(static_cast<uint16_t>(record->GetObjectId()), true, &deleteResult);
    }
    // The record goes only once the file is gone. If the file cannot be deleted, the record still
    // names it and the deletion can be tried again.
    if (result == OK)
        result = DeleteMetaDataCertificate(record, 0);
    if (result == OK) {
        // Both IDs are read before the list drops the entry, as the audit record needs them
        // afterwards. Setting record to null keeps later code from using the dead pointer.
        const uint32_t objectId = record->GetObjectId();
        const uint32_t setId = record->GetSetId();
        if (const uint32_t id = certificates_.IdOf(record))
            certificates_.Remove(id);
        record = nullptr;
        if (cardType_ == CardTypeStarcos37 && (flags & kFlagClientCertificate))
            AppendAuditLogRecord(AuditLog::CreatePersonalCertDeletionRecord(
                static_cast<uint16_t>(objectId), static_cast<uint16_t>(setId), FormatTimestamp(true)));
        // The container of a partner or root certificate goes with it,
        // unless it is being deleted already or is one the card keeps.
        if (!fromContainer && (flags & (kFlagPartnerCertificate | kFlagRootCertificate)) &&
            !IsReservedObjectId(container->GetObjectId()))
            result = DeleteContainer(container, false, false);
    }
    if (deleteTried)
        StoreLastError(deleteResult);
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::DeleteCertificate() => %d", ClassName(),
                   result);
    return result;
}

// Fills content with exactly length bytes or leaves it empty on a failed read; a part of a file is
// not returned. The expected length is the one stored in the record, so the file is checked
// against it in both directions.
int32_t StarcosCard::ReadContentFile(const std::vector<uint32_t>& path, int mode, uint32_t length,
                                     bool isFileStorage, std::vector<uint8_t>* content)
{
    // The length comes from a card record: never more than a file can hold.
    if (length > kMaxContentLength)
        return ERR_CARD_DATA_INVALID;
    try {
        content->assign(length, 0);
    } catch (const std::bad_alloc&) {
        return ERR_NO_MEMORY;
    }
    int32_t result = SelectPath(path, mode);
    if (result != OK)
        return result;
    // Goes in as the room available and comes back as the number of bytes read. If the record says
    // 1200 and the file gives 1100, the card command succeeds but the result is
    // ERR_CARD_DATA_INVALID.
    int32_t read = static_cast<int32_t>(length);
    const int32_t wscResult = wsc_->ReadBinaryFile(content->data(), &read);
    // Stored on success too, so that a 0 replaces the code of an earlier command.
    StoreLastError(wscResult);
    if (wscResult != 0) {
        Wsc::CoreLogResult(wscResult, "Wsc::ReadBinaryFile()");
        // The buffer is as long as the record says, so a buffer that is too small means the file
        // is longer than its record: the card's data disagrees, and that is no transport error. A
        // denied access is told apart only for file storage; for a certificate it falls under the
        // general error.
        if (wscResult == static_cast<int32_t>(qelwin::ERROR_INSUFFICIENT_BUFFER))
            result = ERR_CARD_DATA_INVALID;
        else if (isFileStorage && wscResult == static_cast<int32_t>(qelwin::ERROR_ACCESS_DENIED))
            result = ERR_CARD_ACCESS_DENIED;
        else
            result = ERR_SCARD_FCE_FAILED;
    } else if (static_cast<uint32_t>(read) != length) {
        result = ERR_CARD_DATA_INVALID;
    }
    if (result != OK)
        content->clear();
    return result;
}

int32_t StarcosCard::ExportCardCertificate(CardCertificateRecord* record, int mode)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::ExportCardCertificate(0x%X, %d)", ClassName(), Hex(record), mode);
    int32_t result = OK;
    if (record == nullptr)
        result = ERR_INVALID_PARAMETER;
    else if (!IsOpen())
        result = ERR_CARD_NOT_OPEN;
    if (result == OK) {
        // The old copy is dropped before the read, so after a failure the record holds no
        // certificate instead of an outdated one.
        record->certificate.reset();
        // Cut to 16 bits like the ID under which CreateCertificateObject creates the file.
        const uint32_t fileId = record->GetObjectId() & 0xFFFF;
        const std::vector<uint32_t> path = IsEsign() ? std::vector<uint32_t>{0x3F00, 0x3F50, 0x3F20, fileId}
                                                     : std::vector<uint32_t>{0x3F00, 0x3F20, fileId};
        std::vector<uint8_t> content;
        result = ReadContentFile(path, mode, record->dataLength, false, &content);
        if (result == OK) {
            try {
                record->certificate = std::make_unique<CardCertificate>(content.data(),
                                                                        static_cast<uint32_t>(content.size()));
            } catch (const std::bad_alloc&) {
                result = ERR_NO_MEMORY;
            }
        }
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::ExportCardCertificate() => %d", ClassName(),
                   result);
    return result;
}

} // namespace Core
} // namespace Tarnel
