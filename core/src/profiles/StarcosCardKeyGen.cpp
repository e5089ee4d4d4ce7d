// Key-pair generation and import into files of the data directory. A key
// pair is a directory named after the private record's object id, with
// access rules, key descriptions, the public-key file and the private-key
// file, plus a private-key and a public-key record in the metadata files.
// The records are written first and the directory is activated last; a
// failure on the way removes what was made, so that no half-built pair
// stays on the card or in the cached lists.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/CoreResult.h"
#include "core/AuditLogRecord.h"
#include "core/CoreLog.h"
#include "core/CoreTextConv.h"
#include "core/EccPublicKey.h"
#include "core/KeyPairRequest.h"
#include "core/KeyPairTemplates.h"
#include "core/ReaderCardPair.h"
#include "core/RsaPrivateKeyData.h"
#include "core/StarcosCard.h"
#include "core/Wsc.h"
#include "platform/WinError.h"
#include "base/LogHex.h"
#include "profiles/ProfileTexts.h"

namespace Tarnel {
namespace Core {

namespace Templates = KeyPairTemplates;
using Bytes = std::vector<uint8_t>;

namespace {

// Builds RSA and elliptic-curve key pairs, generated on the card or imported from the caller. The
// entry points check profile and flags, fill a KeyPairJob and hand it to GenerateKeyPairInFiles.
// That runs the steps in a fixed order: check the material on 3.7, take the cached lists,
// authenticate on 3.7, reserve records and ids, write the records, build the directory, export the
// public key. A step starts only while the result is still OK. The job carries the list entries
// and a stage from step to step, and RollBackKeyPair reads them to know what to undo.
constexpr uint32_t kFlagPrivate = 0x02;
constexpr uint32_t kFlagImported = 0x04;
constexpr uint32_t kFlagSignature = 0x10;
constexpr uint32_t kFlagRsa2048 = 0x20;
constexpr uint32_t kFlagNoDecipher = 0x40;
constexpr uint32_t kFlagEsign = 0x80;
constexpr uint32_t kFlagQelApp = 0x100;
constexpr uint32_t kFlagEcc = 0x200;
constexpr uint32_t kFlagRsa4096 = 0x400;

// The default label of key-pair records in the configured language.
const wchar_t* KeyPairWord()
{
    // The order is English, Czech, Slovak. It must match the values of WordLanguage(), which have
    // to stay within 0 to 2.
    static const wchar_t* const words[] = {L"Key pair", L"Kl\u00ed\u010dov\u00fd p\u00e1r", L"K\u013e\u00fa\u010dov\u00fd p\u00e1r"};
    return words[WordLanguage()];
}

// The maker-application routines belong to the eSign profiles only.
int32_t RefusedOnThisProfile(const char* className, const char* operation)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::%s()", className, operation);
    CoreLogError(GetCoreLogTarget(), "%s::%s() => %d", className, operation, ERR_NOT_SUPPORTED);
    return ERR_NOT_SUPPORTED;
}

// Meant for a command that has already failed: a full card is kept apart as ERR_CARD_NO_MEMORY,
// and every other value, even 0, becomes ERR_SCARD_FCE_FAILED.
int32_t CreateResult(int32_t wscResult)
{
    return wscResult == static_cast<int32_t>(qelwin::ERROR_NOT_ENOUGH_MEMORY) ? ERR_CARD_NO_MEMORY
                                                                               : ERR_SCARD_FCE_FAILED;
}

} // namespace

// One generation or import: the request, and what has been made so far.
struct StarcosCard::KeyPairJob {
    const char* routine = "";
    CardContainerRecord* container = nullptr;
    // The caller's flags, unchanged. The signature-only layout and the audit record are decided
    // from these, not from storedFlags.
    uint32_t flags = 0;
    // The flags as the two records will carry them. The entry points drop the request bits that
    // are not stored, and GenerateKeyPairInFiles adds the import bit.
    uint32_t storedFlags = 0;
    CardPrivateKeyRecord** privateOut = nullptr;
    CardPublicKeyRecord** publicOut = nullptr;
    // In the RSA form a null pointer means generation on the card, and any other value means an
    // import.
    const RsaPrivateKeyData* rsa = nullptr;
    const KeyPairRequest* request = nullptr; // the elliptic-curve form
    // The entry point sets keyLength and, for curves, ellipticCurve. GenerateKeyPairInFiles fills
    // in card type, import and signatureOnly before the first template is built from it.
    Templates::Layout layout;
    const Templates::CardCurveEntry* curve = nullptr;

    // Stays null until parameters and material have been accepted. The rollback therefore goes to
    // the lists only through a non-zero entry id.
    List<CardPrivateKeyRecord>* privateList = nullptr;
    List<CardPublicKeyRecord>* publicList = nullptr;
    // Entry ids inside the lists, where 0 means that nothing was added and nothing has to be
    // removed.
    uint32_t privateEntry = 0;
    uint32_t publicEntry = 0;
    // Points to the record held by the list, not to a copy, so it is valid only until
    // RollBackKeyPair removes the entry.
    CardPrivateKeyRecord* privateRecord = nullptr;
    CardPublicKeyRecord* publicRecord = nullptr;
    uint16_t directoryId = 0;
    // How far the card was changed, for the rollback.
    enum Stage { Nothing, PrivateRecordWritten, RecordsWritten, DirectoryCreated } stage = Nothing;

    bool IsImport() const { return layout.import; }
    const void* Material() const
    {
        // Used for the address in the log line; it is null when an RSA pair is generated on the
        // card.
        return request != nullptr ? static_cast<const void*>(request) : static_cast<const void*>(rsa);
    }
};

// ---------------------------------------------------------------------------
// Entry points and their dispatch

int32_t StarcosCard::GenerateKeyPair(CardContainerRecord* container, uint32_t flags, CardPrivateKeyRecord** privateKey,
                                     CardPublicKeyRecord** publicKey, const RsaPrivateKeyData* keyToImport)
{
    // On an eSign profile the flag decides which application gets the key, and both branches
    // return here. The job below is for the remaining profiles.
    if (IsEsign()) {
        if (flags & kFlagEsign)
            return GenerateKeyPairEsign(container, flags, privateKey, publicKey, keyToImport);
        return GenerateKeyPairQelApp(container, flags, privateKey, publicKey, keyToImport);
    }
    KeyPairJob job;
    job.routine = "GenerateKeyPair";
    job.container = container;
    job.flags = flags;
    // The two application bits are not stored on these profiles. Example: flags 0x1B0 are stored
    // as 0x030.
    job.storedFlags = flags & ~(kFlagEsign | kFlagQelApp);
    job.privateOut = privateKey;
    job.publicOut = publicKey;
    job.rsa = keyToImport;
    // Lengths are in bytes: flag 0x20 gives 256, a 2048-bit modulus, and without it the modulus
    // has 128 bytes or 1024 bits.
    job.layout.keyLength = (flags & kFlagRsa2048) ? 256 : 128;
    return GenerateKeyPairInFiles(job);
}

int32_t StarcosCard::GenerateKeyPair(CardContainerRecord* container, uint32_t flags, CardPrivateKeyRecord** privateKey,
                                     CardPublicKeyRecord** publicKey, const KeyPairRequest& request)
{
    // This class handles curve requests on 3.7 alone; for the other profiles the base class
    // decides the answer.
    if (cardType_ != CardTypeStarcos37)
        return Card::GenerateKeyPair(container, flags, privateKey, publicKey, request);
    if (flags & kFlagEsign)
        return GenerateKeyPairEsign(container, flags, privateKey, publicKey, request);
    return GenerateKeyPairQelApp(container, flags, privateKey, publicKey, request);
}

int32_t StarcosCard::GenerateKeyPairQelApp(CardContainerRecord* container, uint32_t flags,
                                           CardPrivateKeyRecord** privateKey, CardPublicKeyRecord** publicKey,
                                           const RsaPrivateKeyData* keyToImport)
{
    if (!IsEsign())
        return RefusedOnThisProfile(ClassName(), "GenerateKeyPairQelApp");
    KeyPairJob job;
    job.routine = "GenerateKeyPairQelApp";
    job.container = container;
    job.flags = flags;
    job.privateOut = privateKey;
    job.publicOut = publicKey;
    job.rsa = keyToImport;
    // 3.7 also takes 4096-bit keys. That bit is tested first, so flags with both 0x400 and 0x20
    // give 512 bytes, not 256. The curve bit is cleared because this form makes an RSA key: flags
    // 0x620 are stored as 0x520.
    if (cardType_ == CardTypeStarcos37) {
        job.storedFlags = (flags & ~(kFlagEsign | kFlagEcc)) | kFlagQelApp;
        job.layout.keyLength = (flags & kFlagRsa4096) ? 512 : (flags & kFlagRsa2048) ? 256 : 128;
    } else {
        job.storedFlags = (flags & ~kFlagEsign) | kFlagQelApp;
        job.layout.keyLength = (flags & kFlagRsa2048) ? 256 : 128;
    }
    return GenerateKeyPairInFiles(job);
}

int32_t StarcosCard::GenerateKeyPairQelApp(CardContainerRecord* container, uint32_t flags,
                                           CardPrivateKeyRecord** privateKey, CardPublicKeyRecord** publicKey,
                                           const KeyPairRequest& request)
{
    if (cardType_ != CardTypeStarcos37)
        return RefusedOnThisProfile(ClassName(), "GenerateKeyPairQelApp");
    KeyPairJob job;
    job.routine = "GenerateKeyPairQelApp";
    job.container = container;
    job.flags = flags;
    // The counterpart of the RSA form: the size bits go and the curve bit is set, whatever the
    // caller passed. Example: 0x0B0 loses 0x020 and 0x080, gains 0x300 and is stored as 0x310.
    job.storedFlags = (flags & ~(kFlagRsa2048 | kFlagEsign | kFlagRsa4096)) | kFlagQelApp | kFlagEcc;
    job.privateOut = privateKey;
    job.publicOut = publicKey;
    // Held by address, not copied. The job ends before this method returns, so the caller's
    // request outlives it.
    job.request = &request;
    job.layout.ellipticCurve = true;
    // The same length is used for every curve; in the records, curveId tells the curves apart.
    job.layout.keyLength = 96;
    return GenerateKeyPairInFiles(job);
}

// ---------------------------------------------------------------------------
// The generation routine

int32_t StarcosCard::GenerateKeyPairInFiles(KeyPairJob& job)
{
    const bool ecc = job.layout.ellipticCurve;
    job.layout.cardType = cardType_;
    // RSA material is present or absent by its pointer, while a curve request is always there and
    // says itself whether the card generates the key.
    job.layout.import = ecc ? !job.request->IsOnCardGeneration() : job.rsa != nullptr;
    // Both bits are required: flags 0x50 make a signature-only layout, while 0x10 or 0x40 alone
    // does not.
    job.layout.signatureOnly = (job.flags & (kFlagSignature | kFlagNoDecipher)) == (kFlagSignature | kFlagNoDecipher);
    // Has to happen before FillKeyPairRecords copies storedFlags into the records, or an imported
    // pair would not be marked as imported.
    if (job.IsImport())
        job.storedFlags |= kFlagImported;
    CoreLogInfo(GetCoreLogTarget(), "%s::%s(0x%X, 0x%X, 0x%X, 0x%X, 0x%X)%s%s", ClassName(), job.routine,
                Hex(job.container), job.flags, Hex(job.privateOut), Hex(job.publicOut), Hex(job.Material()),
                job.IsImport() ? " - IMPORT" : "", ecc ? " (ECC version)" : "");

    // From here on the first failure skips the remaining steps and ends in the single rollback
    // below. An early return after PrepareKeyPairRecords would leave list entries, records or a
    // half-built directory behind.
    int32_t result = OK;
    if (job.container == nullptr || job.privateOut == nullptr || job.publicOut == nullptr)
        result = ERR_INVALID_PARAMETER;
    else if (!IsOpen())
        result = ERR_CARD_NOT_OPEN;
    // Runs before the lists and the card are touched, so refused material leaves nothing to undo.
    if (result == OK && cardType_ == CardTypeStarcos37)
        result = CheckKeyMaterial(job);
    if (result == OK) {
        job.privateList = GetPrivateKeyList(false);
        job.publicList = GetPublicKeyList(false);
        if (job.privateList == nullptr || job.publicList == nullptr)
            result = ERR_OPERATION_FAILED;
    }
    // Comes after the parameter checks, so that a refused request opens no session, and before the
    // first write to the card.
    if (result == OK && cardType_ == CardTypeStarcos37)
        result = Authenticate();
    if (result == OK)
        result = PrepareKeyPairRecords(job);
    if (result == OK)
        result = FillKeyPairRecords(job);
    if (result == OK)
        result = BuildKeyPairDirectory(job);
    if (result == OK) {
        // The public key as the card holds it now.
        result = ExportCardPublicKey(job.publicRecord, 0);
    }
    // Generation on the card is put in the audit log, an import is not. Both ids are cut to their
    // low 16 bits, and the signature flag selects 0 instead of 2 as the second value.
    if (result == OK && cardType_ == CardTypeStarcos37 && !job.IsImport()) {
        const CardPrivateKeyRecord* key = job.privateRecord;
        AppendAuditLogRecord(AuditLog::CreateKeyGenerationRecord(
            1, (job.flags & kFlagSignature) ? 0 : 2, static_cast<uint16_t>(key->GetObjectId() & 0xFFFF),
            static_cast<uint16_t>(key->GetSetId() & 0xFFFF), std::string(key->common.creationTime)));
    }
    if (result == OK) {
        *job.privateOut = job.privateRecord;
        *job.publicOut = job.publicRecord;
    } else {
        // The last error stays that of the step that failed, not of the undoing.
        const int32_t lastError = pair_ != nullptr ? static_cast<int32_t>(pair_->GetLastError()) : 0;
        // Clears the record pointers in the job, so nothing after this call may use them.
        RollBackKeyPair(job);
        if (lastError != 0)
            StoreLastError(lastError);
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result),
                   "%s::%s() => %d, *privateKeyRecord=0x%X, *publicKeyRecord=0x%X", ClassName(), job.routine, result,
                   Hex(job.privateOut != nullptr ? *job.privateOut : nullptr),
                   Hex(job.publicOut != nullptr ? *job.publicOut : nullptr));
    return result;
}

// 3.7: imported material must match the key size of the flags, and the curve
// must be one that both the card and the core know.
int32_t StarcosCard::CheckKeyMaterial(const KeyPairJob& job)
{
    if (!job.layout.ellipticCurve) {
        // Both lengths are in bytes. With flag 0x20 the modulus must have exactly 256, because the
        // key files are laid out for keyLength.
        if (job.rsa != nullptr && job.rsa->GetModulusLength() != job.layout.keyLength) {
            CoreLogError(GetCoreLogTarget(), "Incorrect modulus length.");
            return ERR_INVALID_PARAMETER;
        }
        return OK;
    }
    const KeyPairRequest& request = *job.request;
    const Templates::CardCurveEntry* curve = Templates::FindCardCurve(request.GetKind());
    // Kinds above 0xFF are sorted out before the cast. Otherwise 0x101 would be cut to 0x01 and
    // could find a different curve.
    const EccCurve* coreCurve =
        request.GetKind() <= 0xFF ? FindCurveByCode(static_cast<uint8_t>(request.GetKind())) : nullptr;
    if (curve == nullptr || coreCurve == nullptr) {
        CoreLogError(GetCoreLogTarget(), "Unknown curve type specified.");
        return ERR_INVALID_PARAMETER;
    }
    // Generation brings no material along, so a known curve is all that has to be checked.
    if (request.IsOnCardGeneration())
        return OK;
    // Both lengths are tested even when the first is wrong, so that one attempt logs both errors.
    int32_t result = OK;
    // The point is the two coordinates side by side with no format byte: a curve with 32-byte
    // coordinates needs exactly 64 bytes.
    if (request.GetPublicPointLength() != 2 * coreCurve->coordinateLength) {
        CoreLogError(GetCoreLogTarget(), "Incorrect public key length.");
        result = ERR_INVALID_PARAMETER;
    }
    // An import without a private value would leave a zero key on the card.
    if (request.GetPrivateValueLength() == 0 || request.GetPrivateValueLength() > coreCurve->coordinateLength) {
        CoreLogError(GetCoreLogTarget(), "Incorrect private key length.");
        result = ERR_INVALID_PARAMETER;
    }
    return result;
}

// The two new records in the cached lists, with their record numbers and ids.
int32_t StarcosCard::PrepareKeyPairRecords(KeyPairJob& job)
{
    // The two local records are only patterns. The job works on the entries in the lists, looked
    // up by the ids that Add returns.
    CardPrivateKeyRecord privateRecord(this);
    privateRecord.common.cardType = cardType_;
    CardPublicKeyRecord publicRecord(this);
    publicRecord.common.cardType = cardType_;
    // Add returns 0 on failure. The id goes into the job at once, so that the rollback can remove
    // the private entry even if adding the public one fails.
    job.privateEntry = job.privateList->Add(privateRecord);
    job.publicEntry = job.privateEntry != 0 ? job.publicList->Add(publicRecord) : 0;
    job.privateRecord = job.privateEntry != 0 ? job.privateList->GetById(job.privateEntry) : nullptr;
    job.publicRecord = job.publicEntry != 0 ? job.publicList->GetById(job.publicEntry) : nullptr;
    if (job.privateRecord == nullptr || job.publicRecord == nullptr)
        return ERR_NO_MEMORY;

    int32_t result = OK;
    // On 3.0 no record number is fetched, and FillKeyPairRecords accordingly writes labels without
    // a number there.
    if (cardType_ != CardTypeStarcos30) {
        result = GetFreeMetaDataPrivateKeyRecordId(&job.privateRecord->recordNumber, 0);
        if (result == OK)
            result = GetFreeMetaDataPublicKeyRecordId(&job.publicRecord->recordNumber, 1);
    }
    uint32_t privateId = 0;
    uint32_t publicId = 0;
    uint32_t setId = 0;
    if (result == OK)
        result = GetActualObjectId(&privateId, cardType_ == CardTypeStarcos30 ? 0 : 1);
    if (result == OK)
        result = GetActualObjectId(&publicId, 2);
    // The set id is fetched once and given to both records, which is what ties them together as a
    // pair.
    if (result == OK)
        result = GetActualSetId(&setId, 2);
    if (result != OK)
        return result;
    // Nothing is assigned until all three ids have been obtained, so the entries never hold a
    // partial set of ids.
    job.privateRecord->SetObjectId(privateId);
    job.publicRecord->SetObjectId(publicId);
    job.privateRecord->SetSetId(setId);
    job.publicRecord->SetSetId(setId);
    // The directory's file id is the low half of the private object id: 0x00014B12 gives 0x4B12.
    // The paths, the directory template and the rollback all use this value.
    job.directoryId = static_cast<uint16_t>(privateId & 0xFFFF);
    return OK;
}

// The record fields, then the two records on the card.
int32_t StarcosCard::FillKeyPairRecords(KeyPairJob& job)
{
    CardPrivateKeyRecord& privateKey = *job.privateRecord;
    CardPublicKeyRecord& publicKey = *job.publicRecord;
    char word[81] = {};
    // 3.0 gets its labels in the ANSI code page, the other profiles in UTF-8. A result of 0 counts
    // as failure, and at this point the card has not been written yet.
    const bool converted = cardType_ == CardTypeStarcos30 ? WideToAnsi(KeyPairWord(), word, sizeof(word)) != 0
                                                          : WideToUtf8(KeyPairWord(), word, sizeof(word)) != 0;
    if (!converted)
        return ERR_INVALID_PARAMETER;
    if (cardType_ == CardTypeStarcos30) {
        if (!privateKey.SetLabel(word) || !publicKey.SetLabel(word))
            return ERR_INVALID_PARAMETER;
    } else {
        // The record number keeps the labels apart: in English, private record 3 is labelled Key
        // pair #3. Private and public numbers are fetched separately, so the two labels of one
        // pair can differ.
        char label[81];
        if (FormatLabel(label, "%s #%d", word, privateKey.recordNumber) < 0 || !privateKey.SetLabel(label))
            return ERR_INVALID_PARAMETER;
        if (FormatLabel(label, "%s #%d", word, publicKey.recordNumber) < 0 || !publicKey.SetLabel(label))
            return ERR_INVALID_PARAMETER;
    }
    // The private bit is the only difference between the two flag words: storedFlags 0x110 gives
    // 0x112 for the private record and 0x110 for the public one.
    privateKey.common.flags = job.storedFlags | kFlagPrivate;
    publicKey.common.flags = job.storedFlags;
    privateKey.SetCreationTimeNow();
    // Copied instead of taken from the clock again, so that both records show the same time even
    // if the second changes in between.
    std::snprintf(publicKey.common.creationTime, sizeof(publicKey.common.creationTime), "%s",
                  privateKey.common.creationTime);
    privateKey.common.accessClass = 0x01;
    publicKey.common.accessClass = 0x01;
    privateKey.SetContainerId(job.container->GetObjectId());
    publicKey.SetContainerId(job.container->GetObjectId());
    const uint8_t dirHigh = static_cast<uint8_t>(job.directoryId >> 8);
    const uint8_t dirLow = static_cast<uint8_t>(job.directoryId);
    const uint32_t publicId = publicKey.GetObjectId();
    // Each path is a row of two-byte file ids. With directory 0x4B12 and public id 0x4B13 the
    // private path is 3F 20 4B 12, and the public path adds 4B 13 for the file itself.
    const uint8_t privatePath[4] = {0x3F, 0x20, dirHigh, dirLow};
    const uint8_t publicPath[6] = {0x3F, 0x20, dirHigh, dirLow, static_cast<uint8_t>(publicId >> 8),
                                   static_cast<uint8_t>(publicId)};
    std::copy(privatePath, privatePath + 4, privateKey.dataPath);
    std::copy(publicPath, publicPath + 6, publicKey.dataPath);
    privateKey.keyLength = job.layout.keyLength;
    publicKey.keyLength = job.layout.keyLength;
    if (job.layout.ellipticCurve) {
        // One byte is enough, because CheckKeyMaterial has already refused kinds above 0xFF.
        privateKey.curveId = static_cast<uint8_t>(job.request->GetKind());
        publicKey.curveId = static_cast<uint8_t>(job.request->GetKind());
    } else {
        publicKey.exponentLength = 3;
    }

    // The stage moves on only after a write has succeeded. If the public record cannot be written,
    // the rollback finds PrivateRecordWritten and deletes the private record alone.
    int32_t result = WriteMetaDataPrivateKey(&privateKey, 1);
    if (result != OK)
        return result;
    job.stage = KeyPairJob::PrivateRecordWritten;
    result = WriteMetaDataPublicKey(&publicKey, 1);
    if (result != OK)
        return result;
    job.stage = KeyPairJob::RecordsWritten;
    return OK;
}

// The data directory (withDirectory false) or the key-pair directory in it.
int32_t StarcosCard::SelectKeyPairDirectory(uint16_t directoryId, bool withDirectory)
{
    // On the eSign profiles the data directory lies one level deeper, below 0x3F50.
    if (IsEsign()) {
        std::vector<uint32_t> path{0x3F00, 0x3F50, 0x3F20};
        if (withDirectory)
            path.push_back(directoryId);
        return SelectDfPath(path, 0);
    }
    struct Step {
        uint16_t fileId;
        uint8_t p1;
        const char* label;
    };
    // The walk starts at the master file, so it does not depend on what was selected before. The
    // third step is used only when withDirectory is set.
    const Step steps[] = {{0x3F00, 0x00, "Wsc::SelectFile(MF)"},
                          {0x3F20, 0x01, "Wsc::SelectFile(FsData)"},
                          {directoryId, 0x01, "Wsc::SelectFile(DF key pair)"}};
    for (size_t i = 0; i < (withDirectory ? 3u : 2u); ++i) {
        uint8_t answer[8];
        // Set anew in each round, because the call gets a pointer to it and may change it.
        int32_t length = sizeof(answer);
        if (!CommandOk(wsc_->SelectFile(steps[i].fileId, steps[i].p1, 0x0C, answer, &length), steps[i].label))
            return ERR_SCARD_FCE_FAILED;
    }
    return OK;
}

// Creates one record file and fills it. No select stands between the two commands, so this relies
// on the card making a newly created file the current one. A failure midway leaves the file in
// place, and it goes with the directory in the rollback.
int32_t StarcosCard::CreateKeyPairRecordFile(const Bytes& fcp, const std::vector<Bytes>& records,
                                             const char* createLabel, const char* appendLabel)
{
    int32_t command = wsc_->CreateFile(0x00, fcp.data(), static_cast<uint32_t>(fcp.size()));
    if (!CommandOk(command, createLabel))
        return CreateResult(command);
    for (const Bytes& record : records) {
        command = wsc_->AppendRecord(record.data(), static_cast<uint32_t>(record.size()));
        if (!CommandOk(command, appendLabel))
            return CreateResult(command);
    }
    StoreLastError(command);
    return OK;
}

// Creates the file in both cases but writes content only for an import. A generated key comes into
// being later, in GenerateKeyOnCard.
int32_t StarcosCard::CreateKeyPairPublicFile(const KeyPairJob& job)
{
    const Bytes fcp = Templates::PublicKeyFcp(job.layout);
    const int32_t command = wsc_->CreateFile(0x00, fcp.data(), static_cast<uint32_t>(fcp.size()));
    if (!CommandOk(command, "Wsc::CreateFile(EF public key)"))
        return CreateResult(command);
    StoreLastError(command);
    if (!job.IsImport())
        return OK;
    Bytes content;
    if (job.layout.ellipticCurve) {
        const KeyPairRequest& request = *job.request;
        // The lookup can be dereferenced directly, because CheckKeyMaterial has already ended the
        // run for an unknown curve.
        content = Templates::EcPublicKeyContent(request.GetPublicPoint(), request.GetPublicPointLength(),
                                                *Templates::FindCardCurve(request.GetKind()));
    } else {
        content = Templates::RsaPublicKeyContent(*job.rsa);
    }
    const uint32_t length = static_cast<uint32_t>(content.size());
    // 3.7 leaves the pieces to the channel; the older profiles send at most
    // 255 bytes a command themselves.
    const uint32_t piece = cardType_ == CardTypeStarcos37 ? length : 255;
    // On an older profile 270 bytes go out as 255 bytes at offset 0 and 15 at offset 255. Empty
    // content never enters the loop, so a piece of 0 cannot keep it running.
    for (uint32_t offset = 0; offset < length; offset += piece) {
        const uint32_t size = length - offset < piece ? length - offset : piece;
        if (!CommandOk(wsc_->UpdateBinary(offset, content.data() + offset, size), "Wsc::UpdateBinary(EF public key)"))
            return ERR_SCARD_FCE_FAILED;
    }
    StoreLastError(0);
    return OK;
}

// The security environment set by Mse tells the card what the generate command works with, so it
// has to come first. The new directory must be current and its private-key file must exist by now.
int32_t StarcosCard::GenerateKeyOnCard(const KeyPairJob& job)
{
    const Bytes keyTemplate = Templates::GenerationKeyTemplate(job.layout);
    if (!CommandOk(wsc_->Mse(0x41, 0xB6, keyTemplate.data(), static_cast<uint32_t>(keyTemplate.size())),
                   "Wsc::Mse()"))
        return ERR_SCARD_FCE_FAILED;
    // This profile takes a second template before the generation. If either Mse is refused, the
    // step ends before a key is generated.
    if (cardType_ == CardTypeStarcos35eSIGN) {
        const uint8_t exportKey[] = {0x84, 0x03, 0x80, 0x32, 0x00};
        if (!CommandOk(wsc_->Mse(0x41, 0xA4, exportKey, sizeof(exportKey)), "Wsc::Mse()"))
            return ERR_SCARD_FCE_FAILED;
    }
    const int32_t command = wsc_->GenerateAsymKeyPair(Templates::GenerationP1(cardType_), 0x00);
    if (!CommandOk(command, "Wsc::GenerateAsymKeyPair("))
        return ERR_SCARD_FCE_FAILED;
    StoreLastError(command);
    return OK;
}

// The directory with its files, the key in it, and the activation.
int32_t StarcosCard::BuildKeyPairDirectory(KeyPairJob& job)
{
    const Templates::Layout& layout = job.layout;
    // A new file is created inside the selected directory, so the parent has to be current before
    // CreateFile.
    int32_t result = SelectKeyPairDirectory(job.directoryId, false);
    if (result != OK)
        return result;
    const Bytes directory = Templates::DirectoryFcp(job.directoryId);
    const int32_t command = wsc_->CreateFile(0x38, directory.data(), static_cast<uint32_t>(directory.size()));
    if (!CommandOk(command, "Wsc::CreateFile(DF key pair)"))
        return CreateResult(command);
    // Set as soon as the directory exists and before its files are made. Whatever fails below, the
    // rollback then starts by deleting the directory.
    job.stage = KeyPairJob::DirectoryCreated;

    result = CreateKeyPairRecordFile(Templates::RuleFileFcp(layout), Templates::RuleRecords(layout),
                                     "Wsc::CreateFile(EF_RULE)", "Wsc::AppendRecord(EF_RULE)");
    // Built once for two possible places: the description file is made before the public-key file,
    // but on 3.0 only after the private-key file.
    const std::vector<Bytes> descriptions = Templates::KeyDescriptionRecords(layout);
    const Bytes descriptionFcp = Templates::KeyDescriptionFcp(layout, descriptions);
    if (result == OK && cardType_ != CardTypeStarcos30)
        result = CreateKeyPairRecordFile(descriptionFcp, descriptions, "Wsc::CreateFile(EF_KEYD)",
                                         "Wsc::AppendRecord(EF_KEYD)");
    if (result == OK)
        result = CreateKeyPairPublicFile(job);
    if (result == OK) {
        std::vector<Bytes> components;
        if (layout.ellipticCurve) {
            const KeyPairRequest& request = *job.request;
            components.push_back(job.IsImport() ? Templates::EcPrivateKeyRecord(request.GetPrivateValue(),
                                                                                request.GetPrivateValueLength())
                                                : Templates::EcPrivateKeyRecord(nullptr, 0));
        } else {
            components = Templates::RsaPrivateKeyRecords(layout, job.rsa);
        }
        result = CreateKeyPairRecordFile(Templates::PrivateKeyFcp(layout), components,
                                         "Wsc::CreateFile(EF private key)", "Wsc::AppendRecord(EF private key)");
    }
    if (result == OK && cardType_ == CardTypeStarcos30)
        result = CreateKeyPairRecordFile(descriptionFcp, descriptions, "Wsc::CreateFile(EF_KEYD)",
                                         "Wsc::AppendRecord(EF_KEYD)");
    // Runs after the files have been created. An import already has its key in them and skips
    // this.
    if (result == OK && !job.IsImport())
        result = GenerateKeyOnCard(job);
    // ActivateFile names no file and acts on what is selected. The steps above may have left a
    // file inside the directory current, so the directory is selected again first.
    if (result == OK)
        result = SelectKeyPairDirectory(job.directoryId, true);
    if (result == OK && !CommandOk(wsc_->ActivateFile(), "Wsc::ActivateFile()"))
        result = ERR_SCARD_FCE_FAILED;
    return result;
}

// Undoes what a failed generation made, newest first; the list entries go
// in every case. A failing step leaves the older parts on the card.
void StarcosCard::RollBackKeyPair(KeyPairJob& job)
{
    bool removed = true;
    if (job.stage == KeyPairJob::DirectoryCreated)
        removed = DeleteKeyPairDf(job.directoryId) == OK;
    // The stages build on each other: DirectoryCreated means that both records exist as well, so
    // that stage passes through all three deletions.
    if (removed && (job.stage == KeyPairJob::DirectoryCreated || job.stage == KeyPairJob::RecordsWritten))
        removed = DeleteMetaDataPublicKey(job.publicRecord, 0) == OK;
    if (removed && job.stage != KeyPairJob::Nothing)
        DeleteMetaDataPrivateKey(job.privateRecord, 0);
    // The entries go last because the deletions above still use the records in them. The test for
    // 0 also covers a run that ended before the lists were fetched.
    if (job.publicEntry != 0)
        job.publicList->Remove(job.publicEntry);
    if (job.privateEntry != 0)
        job.privateList->Remove(job.privateEntry);
    job.privateRecord = nullptr;
    job.publicRecord = nullptr;
}

} // namespace Core
} // namespace Tarnel
