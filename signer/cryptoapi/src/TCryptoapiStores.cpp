// TCryptoapi: certificate stores, lookups by record, serial number and
// issuer, and the search for newer certificates of the same holder.
#include <climits>
#include <cstring>

#include "platform/CertStore.h"
#include "platform/CryptoApiCertChecks.h"
#include "platform/CryptoApiStore.h"
#include "platform/FileTime.h"
#include "signer/TConfig.h"
#include "signer/certificates/TBigInt.h"
#include "signer/cryptoapi/TCryptoapi.h"

using namespace qelwin;

namespace {

// These are the results of the RecordBySerialAndIssuer overloads. Zero is the one success value,
// and the three codes from 4000 up all mean that there was no store to search, as opposed to a
// search that came back empty.
constexpr int kFound = 0;
constexpr int kNoSerial = 30;
constexpr int kMoreThanOne = 52;
constexpr int kNotFound = 3031;
constexpr int kPersonalStoreNotOpened = 4000;
constexpr int kStoreNotOpened = 4001;
constexpr int kNoStore = 4002;

// The serial number in decimal, from the bytes CryptoAPI keeps.
std::string SerialDecimal(const CRYPT_INTEGER_BLOB& serial) {
    // The blob is a pointer and a length into memory owned by the certificate context, so the
    // bytes are copied out and the result no longer depends on that context.
    const std::vector<uint8_t> bytes(serial.pbData, serial.pbData + serial.cbData);
    return TBigInt(TCryptoapi::SerialToHex(bytes, "").c_str()).ToDecimal();
}

// Assembles four bytes with the lowest first: 10 02 00 00 in hex gives 0x210, which is 528. There
// is no bounds check here, so the caller must have made sure that at + 3 is inside the vector.
uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | (uint32_t{bytes[at + 1]} << 8) | (uint32_t{bytes[at + 2]} << 16) |
           (uint32_t{bytes[at + 3]} << 24);
}

} // namespace

// The configured flags decide which system store location is opened and how. The result can be
// null, and a handle that is not null belongs to the caller, who closes it with CertCloseStore.
TCryptoapi::HCERTSTORE TCryptoapi::OpenSystemStore(const std::u16string& name) {
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, TConfig::GetInstance().GetCertOpenStoreFlags(), name.c_str());
}

// Builds a temporary store so that plain record lists can go through the same CryptoAPI searches
// as system stores. The caller closes it.
TCryptoapi::HCERTSTORE TCryptoapi::CreateMemoryStore(const std::vector<TCertInfo>& records) {
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    if (store == nullptr)
        return nullptr;
    for (const TCertInfo& record : records) {
        PCCERT_CONTEXT context = GetCertContext(record);
        // A record that yields no certificate context is left out instead of failing the whole
        // store, so the store may hold fewer certificates than there are records, or none.
        if (context == nullptr)
            continue;
        // With the replace option a certificate that occurs twice in the list ends up in the store
        // once. The store keeps its own context, which is why the local one is freed straight
        // after.
        CertAddCertificateContextToStore(store, context, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
        CertFreeCertificateContext(context);
    }
    return store;
}

TCryptoapi::PCCERT_CONTEXT TCryptoapi::FindInStoreById(HCERTSTORE store, const CERT_INFO* id, DWORD encoding) {
    // CryptoAPI matches on the issuer and serial number inside id and ignores its other fields.
    // The caller frees the context that comes back.
    return store == nullptr ? nullptr : CertGetSubjectCertificateFromStore(store, encoding, id);
}

TCryptoapi::PCCERT_CONTEXT TCryptoapi::FindInSystemStoreById(const std::u16string& name, const CERT_INFO* id,
                                                              DWORD encoding) {
    HCERTSTORE store = OpenSystemStore(name);
    PCCERT_CONTEXT found = FindInStoreById(store, id, encoding);
    // Closing with flag 0 does not invalidate the found context: a context holds its own reference
    // to the store, so the caller can go on using it and frees it later.
    if (store != nullptr)
        CertCloseStore(store, 0);
    return found;
}

TCryptoapi::PCCERT_CONTEXT TCryptoapi::FindRecordInStore(HCERTSTORE store, const TCertInfo& record, DWORD encoding) {
    PCCERT_CONTEXT context = GetCertContext(record);
    if (context == nullptr)
        return nullptr;
    // The search key points into the temporary context, so that context may be freed only after
    // the lookup has returned.
    PCCERT_CONTEXT found = FindInStoreById(store, context->pCertInfo, encoding);
    CertFreeCertificateContext(context);
    return found;
}

TCryptoapi::PCCERT_CONTEXT TCryptoapi::FindRecordInSystemStore(const std::u16string& name, const TCertInfo& record,
                                                                DWORD encoding) {
    HCERTSTORE store = OpenSystemStore(name);
    PCCERT_CONTEXT found = store ? FindRecordInStore(store, record, encoding) : nullptr;
    if (store != nullptr)
        CertCloseStore(store, 0);
    return found;
}

// Wraps the list in a memory store for one lookup. The match is by issuer and serial number, as in
// FindRecordInStore, and not by comparing the records' fields.
TCryptoapi::PCCERT_CONTEXT TCryptoapi::FindRecordInRecords(const std::vector<TCertInfo>& records,
                                                            const TCertInfo& record, DWORD encoding) {
    if (records.empty())
        return nullptr;
    HCERTSTORE store = CreateMemoryStore(records);
    PCCERT_CONTEXT found = store ? FindRecordInStore(store, record, encoding) : nullptr;
    if (store != nullptr)
        CertCloseStore(store, 0);
    return found;
}

bool TCryptoapi::RecordFromSystemStore(const std::u16string& name, const TCertInfo& record, TCertInfo& out,
                                       DWORD encoding) {
    PCCERT_CONTEXT found = FindRecordInSystemStore(name, record, encoding);
    const bool filled = found != nullptr && FillRecord(found, out);
    // Freeing a null context is allowed, so the path where nothing was found needs no branch of
    // its own. The free has to come after FillRecord, which reads from the context.
    CertFreeCertificateContext(found);
    return filled;
}

bool TCryptoapi::RecordFromRecords(const std::vector<TCertInfo>& records, const TCertInfo& record, TCertInfo& out,
                                   DWORD encoding) {
    PCCERT_CONTEXT found = FindRecordInRecords(records, record, encoding);
    const bool filled = found != nullptr && FillRecord(found, out);
    CertFreeCertificateContext(found);
    return filled;
}

TCryptoapi::PCCERT_CONTEXT TCryptoapi::FindInStoreBy(HCERTSTORE store, DWORD findType, const TCertInfo& record,
                                                      DWORD encoding) {
    // Only these two search types are let through because each expects a different structure
    // behind the untyped parameter. A further type needs its own branch where para is chosen,
    // otherwise CryptoAPI would read the wrong structure.
    if (findType != CERT_FIND_PUBLIC_KEY && findType != CERT_FIND_SUBJECT_CERT)
        return nullptr;
    PCCERT_CONTEXT context = GetCertContext(record);
    if (context == nullptr)
        return nullptr;
    const void* para = findType == CERT_FIND_PUBLIC_KEY
                           ? static_cast<const void*>(&context->pCertInfo->SubjectPublicKeyInfo)
                           : static_cast<const void*>(context->pCertInfo);
    PCCERT_CONTEXT found = CertFindCertificateInStore(store, encoding, 0, findType, para, nullptr);
    CertFreeCertificateContext(context);
    return found;
}

// Walks the records in order, and the first one that has a counterpart in the store decides the
// outcome. If that counterpart cannot be turned into a record the result is false, and later
// records are not tried.
bool TCryptoapi::RecordOfSubjectCertificate(HCERTSTORE store, const std::vector<TCertInfo>& records, TCertInfo& out) {
    for (const TCertInfo& record : records) {
        PCCERT_CONTEXT found = FindInStoreBy(store, CERT_FIND_SUBJECT_CERT, record);
        if (found == nullptr)
            continue;
        const bool filled = FillRecord(found, out);
        CertFreeCertificateContext(found);
        return filled;
    }
    return false;
}

bool TCryptoapi::RecordOfSubjectCertificate(const std::u16string& storeName, const std::vector<TCertInfo>& records,
                                            TCertInfo& out) {
    HCERTSTORE store = OpenSystemStore(storeName);
    if (store == nullptr)
        return false;
    const bool found = RecordOfSubjectCertificate(store, records, out);
    CertCloseStore(store, 0);
    return found;
}

bool TCryptoapi::RecordOfSubjectCertificate(const std::vector<TCertInfo>& candidates,
                                            const std::vector<TCertInfo>& records, TCertInfo& out) {
    HCERTSTORE store = CreateMemoryStore(candidates);
    if (store == nullptr)
        return false;
    const bool found = RecordOfSubjectCertificate(store, records, out);
    CertCloseStore(store, 0);
    // The record in out was filled from a certificate context, so the reader and card names are
    // taken over from the matching candidate. Names that are already set are kept, and the first
    // matching candidate ends the search.
    if (found)
        for (const TCertInfo& candidate : candidates)
            if (SameCertificate(candidate, out)) {
                if (out.readerName.empty())
                    out.readerName = candidate.readerName;
                if (out.cardName.empty())
                    out.cardName = candidate.cardName;
                break;
            }
    return found;
}

bool TCryptoapi::RecordBySerialNumber(const std::u16string& storeName, const std::string& serial, TCertInfo& out) {
    HCERTSTORE store = OpenSystemStore(storeName);
    if (store == nullptr)
        return false;
    bool found = false;
    // Each enumeration call frees the context passed to it as the previous one, so the loop body
    // must not free c when it simply goes on to the next certificate.
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr); c != nullptr && !found;
         c = CertEnumCertificatesInStore(store, c)) {
        TCertInfo candidate;
        // The serial number is compared as decimal text, so the caller has to pass it in the form
        // GetSerialNumberDec produces. An empty serial matches nothing, even a record whose own
        // serial text is empty.
        if (FillRecord(c, candidate) && candidate.GetSerialNumberDec() == serial && !serial.empty()) {
            out = candidate;
            found = true;
            // Leaving the loop early means no further enumeration call will release c, so it is
            // freed here.
            CertFreeCertificateContext(c);
            break;
        }
    }
    CertCloseStore(store, 0);
    return found;
}

// Looks for exactly one certificate with the given serial number and, if issuer bytes are given,
// with a signature made by that issuer. A missing store is reported before an empty serial, and
// out is written only when there is a single match.
int TCryptoapi::RecordBySerialAndIssuer(HCERTSTORE store, const std::string& serial,
                                        const std::vector<uint8_t>& issuerDer, TCertInfo& out) {
    if (store == nullptr)
        return kNoStore;
    if (serial.empty())
        return kNoSerial;
    // With empty issuerDer the issuer stays null, and the serial number alone decides which
    // certificates count.
    PCCERT_CONTEXT issuer = issuerDer.empty()
                                ? nullptr
                                : CertCreateCertificateContext(kSignerEncoding, issuerDer.data(),
                                                               static_cast<DWORD>(issuerDer.size()));
    // Brings a hexadecimal serial into the decimal form of SerialDecimal, because the comparison
    // below is between strings: "0x1F" has to become "31" to match. Text without "0x" is used
    // exactly as given.
    const std::string wanted = serial.find("0x") != std::string::npos ? TBigInt(serial.c_str()).ToDecimal() : serial;
    int count = 0;
    PCCERT_CONTEXT first = nullptr;
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr); c != nullptr;
         c = CertEnumCertificatesInStore(store, c)) {
        if (SerialDecimal(c->pCertInfo->SerialNumber) != wanted)
            continue;
        if (issuer != nullptr) {
            DWORD flags = CERT_STORE_SIGNATURE_FLAG;
            // CryptoAPI clears each requested flag whose check succeeded. The call itself can
            // return true although the signature did not match, so the flag left standing has to
            // be tested as well.
            if (!CertVerifySubjectCertificateContext(c, issuer, &flags) || flags != 0)
                continue;
        }
        // The first match is duplicated because the next enumeration call frees c. The loop does
        // not stop at the second match but runs to the end of the store, where the enumeration has
        // released every context it handed out.
        if (++count == 1)
            first = CertDuplicateCertificateContext(c);
    }
    // No match gives 3031, two or more give 52. A single match gives 0 only if the record can be
    // filled, and otherwise 3031 as well.
    int code = count == 0 ? kNotFound : count > 1 ? kMoreThanOne : FillRecord(first, out) ? kFound : kNotFound;
    CertFreeCertificateContext(first);
    CertFreeCertificateContext(issuer);
    return code;
}

int TCryptoapi::RecordBySerialAndIssuer(const std::u16string& storeName, const std::string& serial,
                                        const std::vector<uint8_t>& issuerDer, TCertInfo& out) {
    HCERTSTORE store = OpenSystemStore(storeName);
    // A personal store that cannot be opened has its own code, so "MY" gives 4000 and another name
    // gives 4001. The check comes first because the overload called below would report both as
    // 4002.
    if (store == nullptr)
        return storeName == u"MY" ? kPersonalStoreNotOpened : kStoreNotOpened;
    const int code = RecordBySerialAndIssuer(store, serial, issuerDer, out);
    CertCloseStore(store, 0);
    return code;
}

int TCryptoapi::RecordBySerialAndIssuer(const std::vector<TCertInfo>& records, const std::string& serial,
                                        const std::vector<uint8_t>& issuerDer, TCertInfo& out) {
    // An empty list counts as not found, even when the serial is empty too, because this test runs
    // before the one for the serial number.
    if (records.empty())
        return kNotFound;
    HCERTSTORE store = CreateMemoryStore(records);
    if (store == nullptr)
        return kNoStore;
    const int code = RecordBySerialAndIssuer(store, serial, issuerDer, out);
    CertCloseStore(store, 0);
    return code;
}

bool TCryptoapi::SameCertificate(const TCertInfo& a, const TCertInfo& b) {
    // The encoded bytes decide whenever both records have them, so two certificates for one key
    // are different here. Only if one side lacks them are the public keys compared, and two empty
    // keys are not a match.
    if (!a.der.empty() && !b.der.empty())
        return a.der == b.der;
    return !a.key.publicKey.empty() && a.key.publicKey == b.key.publicKey;
}

// Two null contexts are not equal. This matters to the callers, which pass on whatever
// GetCertContext returned without checking it.
bool TCryptoapi::CompareContexts(PCCERT_CONTEXT a, PCCERT_CONTEXT b) {
    return a != nullptr && b != nullptr && CertCompareCertificate(kSignerEncoding, a->pCertInfo, b->pCertInfo);
}

bool TCryptoapi::CompareRecords(const TCertInfo& a, const TCertInfo& b) {
    PCCERT_CONTEXT first = GetCertContext(a);
    PCCERT_CONTEXT second = GetCertContext(b);
    const bool same = CompareContexts(first, second);
    CertFreeCertificateContext(first);
    CertFreeCertificateContext(second);
    return same;
}

bool TCryptoapi::CompareRecordWithContext(PCCERT_CONTEXT context, const TCertInfo& record) {
    PCCERT_CONTEXT other = GetCertContext(record);
    const bool same = CompareContexts(context, other);
    CertFreeCertificateContext(other);
    return same;
}

// When both switches are set, both names must match. With neither set the answer is false, so a
// call that compares nothing does not look like a match.
bool TCryptoapi::CompareNames(const TCertInfo& a, const TCertInfo& b, bool subject, bool issuer) {
    if (!subject && !issuer)
        return false;
    PCCERT_CONTEXT first = GetCertContext(a);
    PCCERT_CONTEXT second = GetCertContext(b);
    bool same = first != nullptr && second != nullptr;
    if (same && subject)
        same = CertCompareCertificateName(kSignerEncoding, &first->pCertInfo->Subject, &second->pCertInfo->Subject);
    if (same && issuer)
        same = CertCompareCertificateName(kSignerEncoding, &first->pCertInfo->Issuer, &second->pCertInfo->Issuer);
    CertFreeCertificateContext(first);
    CertFreeCertificateContext(second);
    return same;
}

// Decides by the fields of the two certificates: the subject's issuer name must equal the issuer's
// own name, and the authority key identifier of the one must equal the subject key identifier of
// the other. If either identifier is missing or empty, the result is false.
bool TCryptoapi::IsIssuedBy(const std::vector<uint8_t>& subjectDer, const std::vector<uint8_t>& issuerDer) {
    PCCERT_CONTEXT subject = CertCreateCertificateContext(kSignerEncoding, subjectDer.data(),
                                                          static_cast<DWORD>(subjectDer.size()));
    PCCERT_CONTEXT issuer = CertCreateCertificateContext(kSignerEncoding, issuerDer.data(),
                                                         static_cast<DWORD>(issuerDer.size()));
    bool issued = false;
    if (subject != nullptr && issuer != nullptr &&
        CertCompareCertificateName(kSignerEncoding, &subject->pCertInfo->Issuer, &issuer->pCertInfo->Subject)) {
        std::vector<uint8_t> authorityKeyId;
        std::vector<uint8_t> subjectKeyId;
        issued = ReadKeyId(*subject->pCertInfo, KeyIdKind::Authority, authorityKeyId) &&
                 ReadKeyId(*issuer->pCertInfo, KeyIdKind::Subject, subjectKeyId) && !authorityKeyId.empty() &&
                 authorityKeyId == subjectKeyId;
    }
    CertFreeCertificateContext(subject);
    CertFreeCertificateContext(issuer);
    return issued;
}

bool TCryptoapi::IsTimeValidEncoded(const std::vector<uint8_t>& subjectDer, const std::vector<uint8_t>& issuerDer,
                                    DWORD flags) {
    PCCERT_CONTEXT subject = CertCreateCertificateContext(kSignerEncoding, subjectDer.data(),
                                                          static_cast<DWORD>(subjectDer.size()));
    PCCERT_CONTEXT issuer = issuerDer.empty() ? nullptr
                                              : CertCreateCertificateContext(kSignerEncoding, issuerDer.data(),
                                                                             static_cast<DWORD>(issuerDer.size()));
    // The flags are copied because CryptoAPI uses the variable in both directions: it goes in with
    // the requested checks and comes back with those that failed. The result is true only when
    // nothing is left in it.
    DWORD checks = flags;
    const bool valid = subject != nullptr && CertVerifySubjectCertificateContext(subject, issuer, &checks) != 0;
    CertFreeCertificateContext(subject);
    CertFreeCertificateContext(issuer);
    return valid && checks == 0;
}

bool TCryptoapi::IsTimeValid(const TCertInfo& record) {
    const auto now = static_cast<uint64_t>(FileTimeNowUtc());
    // Both ends of the validity period are inclusive. A record without encoded bytes is never
    // valid, whatever its dates say.
    return !record.der.empty() && record.notBefore <= now && now <= record.notAfter;
}

int32_t TCryptoapi::MinutesToExpiry(const TCertInfo& record) {
    // File times count units of 100 nanoseconds, so 600,000,000 of them make a minute. The
    // division cuts towards zero: 90 seconds give 1, while 30 seconds give 0, both before and
    // after expiry.
    const int64_t minutes = record.GetTimeToExpiry() / 600000000LL;
    // Values outside the 32-bit range are pinned to its ends, so a very distant expiry date stays
    // large and does not wrap round to a negative number.
    return minutes > INT32_MAX ? INT32_MAX : minutes < INT32_MIN ? INT32_MIN : static_cast<int32_t>(minutes);
}

bool TCryptoapi::IsQualifiedPair(const TCertInfo& record) {
    return record.IsQualified() && !record.duoraRequestNumber.empty();
}

bool TCryptoapi::IsCommercialPair(const TCertInfo& record) {
    return !record.IsQualified() && !record.duoraRequestNumber.empty();
}

// Leaving out the first letter lets the search accept both "Standard" and "standard". The rest is
// case sensitive, so "STANDARD" does not match.
bool TCryptoapi::IsStandardIssuer(const TCertInfo& record) { return record.issuerDn.find("tandard") != std::string::npos; }

// The candidate must be a different certificate of the same holder with the same qualified status.
// Both records have encoded bytes at that point, so SameCertificate compares those and a new
// certificate for an old key still counts. With checkStart the candidate must not start earlier
// than the record; an equal start is accepted.
bool TCryptoapi::IsSuccessor(const TCertInfo& record, const TCertInfo& candidate, bool checkStart) {
    return !record.der.empty() && !candidate.der.empty() && !SameCertificate(record, candidate) &&
           record.IsSameHolder(candidate.userId, candidate.IsQualified()) &&
           (!checkStart || record.notBefore <= candidate.notBefore);
}

bool TCryptoapi::SameHolderOrSubject(const TCertInfo& record, const TCertInfo& candidate) {
    // Without a user id there is nothing to match holders by, so the subject names are compared
    // instead. That second way also accepts the record's own certificate, which IsSuccessor rules
    // out.
    return !record.userId.empty() ? IsSuccessor(record, candidate, false) : CompareNames(record, candidate, true, false);
}

bool TCryptoapi::SameKind(const TCertInfo& record, const TCertInfo& candidate) {
    if (record.der.empty() || candidate.der.empty())
        return false;
    // The tests run from the narrowest kind to the widest, and the first kind that fits the record
    // fixes what the candidate must be. Moving the plain qualified test to the front would let a
    // record with a request number accept a qualified candidate without one.
    if (IsQualifiedPair(record))
        return IsQualifiedPair(candidate);
    if (record.IsQualified())
        return candidate.IsQualified();
    if (IsCommercialPair(record))
        return IsCommercialPair(candidate);
    if (IsStandardIssuer(record))
        return IsStandardIssuer(candidate);
    return !IsQualifiedPair(candidate) && !candidate.IsQualified() && !IsCommercialPair(candidate);
}

// Picks the certificate of the same holder and kind that expires last. The record's own
// certificate takes part, so out may be the very certificate that was asked about.
bool TCryptoapi::FindNewest(HCERTSTORE store, const TCertInfo& record, TCertInfo& out, bool requireTimeValid) {
    PCCERT_CONTEXT own = GetCertContext(record);
    if (own == nullptr || store == nullptr) {
        CertFreeCertificateContext(own);
        return false;
    }
    // Starts one below the lowest value MinutesToExpiry can return, so even a certificate pinned
    // to INT32_MIN is taken when it is the only one. This is why best has 64 bits.
    int64_t best = INT32_MIN - 1LL;
    bool taken = false;
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr); c != nullptr;
         c = CertEnumCertificatesInStore(store, c)) {
        TCertInfo candidate;
        if (!FillRecord(c, candidate))
            continue;
        // The direct comparison is needed for records with a user id, because SameHolderOrSubject
        // rejects the record's own certificate there.
        if (!CompareContexts(c, own) && !SameHolderOrSubject(record, candidate))
            continue;
        if (!SameKind(record, candidate) || (requireTimeValid && !IsTimeValid(candidate)))
            continue;
        const int32_t minutes = MinutesToExpiry(candidate);
        // With the strict comparison, of several candidates that expire in the same minute the
        // first one enumerated is kept.
        if (minutes > best) {
            best = minutes;
            out = candidate;
            taken = true;
        }
    }
    CertFreeCertificateContext(own);
    return taken;
}

bool TCryptoapi::FindNewest(const std::u16string& storeName, const TCertInfo& record, TCertInfo& out,
                            bool requireTimeValid) {
    HCERTSTORE store = OpenSystemStore(storeName);
    // A null store needs no test before this call, since the overload for handles returns false
    // for it. The same holds for the overload that takes a list.
    const bool found = FindNewest(store, record, out, requireTimeValid);
    if (store != nullptr)
        CertCloseStore(store, 0);
    return found;
}

bool TCryptoapi::FindNewest(const std::vector<TCertInfo>& records, const TCertInfo& record, TCertInfo& out,
                            bool requireTimeValid) {
    HCERTSTORE store = CreateMemoryStore(records);
    const bool found = FindNewest(store, record, out, requireTimeValid);
    if (store != nullptr)
        CertCloseStore(store, 0);
    return found;
}

// Matches are appended to out, and the result only tells whether out has entries at the end. The
// callers here that rely on the result pass a fresh vector, since earlier entries would make it
// true by themselves.
bool TCryptoapi::CollectSuccessors(const TCertInfo& record, HCERTSTORE store, bool checkStart,
                                   std::vector<TCertInfo>& out) {
    if (store == nullptr)
        return false;
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr); c != nullptr;
         c = CertEnumCertificatesInStore(store, c)) {
        TCertInfo candidate;
        if (FillRecord(c, candidate) && IsSuccessor(record, candidate, checkStart))
            out.push_back(candidate);
    }
    return !out.empty();
}

bool TCryptoapi::CollectSuccessors(const TCertInfo& record, const std::u16string& storeName, bool checkStart,
                                   std::vector<TCertInfo>& out) {
    HCERTSTORE store = OpenSystemStore(storeName);
    const bool found = CollectSuccessors(record, store, checkStart, out);
    if (store != nullptr)
        CertCloseStore(store, 0);
    return found;
}

bool TCryptoapi::CollectSuccessors(const TCertInfo& record, const std::vector<TCertInfo>& records, bool checkStart,
                                   std::vector<TCertInfo>& out) {
    HCERTSTORE store = CreateMemoryStore(records);
    const bool found = CollectSuccessors(record, store, checkStart, out);
    if (store != nullptr)
        CertCloseStore(store, 0);
    return found;
}

void TCryptoapi::AddSuccessorItems(const std::vector<TCertInfo>& records, std::vector<TNextCertState>& items) {
    for (const TCertInfo& record : records) {
        TNextCertState item;
        item.userId = record.userId;
        item.notAfter = record.notAfter;
        item.certIssued = 1;
        item.issuedAndValid = 1;
        items.push_back(item);
    }
}

void TCryptoapi::NoteSuccessors(std::vector<TCertInfo>& records) {
    // The search runs over a copy, so the list being compared stays as it was while states are
    // added to the records. A record does not find itself in the copy, because IsSuccessor
    // excludes the same certificate.
    const std::vector<TCertInfo> all = records;
    for (TCertInfo& record : records) {
        std::vector<TCertInfo> successors;
        if (CollectSuccessors(record, all, true, successors))
            AddSuccessorItems(successors, record.requestStates);
    }
}

// Fills out with one current certificate for each holder not yet present there. A record is
// skipped if out already has it or another certificate of the same holder and qualified status.
void TCryptoapi::AddNewestMissing(const std::vector<TCertInfo>& records, std::vector<TCertInfo>& out) {
    for (const TCertInfo& record : records) {
        TCertInfo held;
        std::vector<TCertInfo> successors;
        if (RecordFromRecords(out, record, held) || CollectSuccessors(record, out, false, successors))
            continue;
        TCertInfo newest;
        // Since out grows during the loop, later records see what earlier ones added. If A and B
        // belong to one holder and B expires last, A adds B, and B is then skipped because it is
        // already held.
        if (FindNewest(records, record, newest, true))
            out.push_back(newest);
    }
}

bool TCryptoapi::AnyTimeValid(const std::vector<TCertInfo>& records, int32_t minimumMinutes) {
    // A minimum of 0 switches the remaining-time test off. Otherwise a record with exactly the
    // minimum number of minutes left still counts.
    for (const TCertInfo& record : records)
        if (IsTimeValid(record) && (minimumMinutes == 0 || MinutesToExpiry(record) >= minimumMinutes))
            return true;
    return false;
}

// Removes the marker and an optional length-prefixed header. On failure payload is left untouched.
bool TCryptoapi::StripCmfHeader(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& payload) {
    if (bytes.size() < 7 || std::memcmp(bytes.data(), "QELCMF", 6) != 0)
        return false;
    size_t start = 6;
    // With 7 to 10 bytes there is no room for a length field plus data, so everything after the
    // 6-byte marker is payload. Longer input has a header length in bytes 6 to 9: for 20 bytes and
    // a length of 4 the payload starts at 14 and has 6 bytes. A header that leaves no payload is
    // refused.
    if (bytes.size() > 10) {
        start = 10 + static_cast<size_t>(Le32(bytes, 6));
        if (start >= bytes.size())
            return false;
    }
    payload.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
    return true;
}

bool TCryptoapi::StripSig1Header(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& payload) {
    if (bytes.size() < 68 || std::memcmp(bytes.data(), "QELSIG1", 7) != 0)
        return false;
    size_t start = 67;
    // Up to 71 bytes in total, the payload begins right after the fixed 67 bytes. Beyond that,
    // bytes 67 to 70 give the length of a further header: 100 bytes with a length of 9 put the
    // start at 80 and leave 20 bytes.
    if (bytes.size() > 71) {
        const uint32_t length = Le32(bytes, 67);
        // The length must stay below 65536 and leave at least one byte of payload, which also
        // keeps the start position inside the input.
        if (length >= 0x10000 || 71 + static_cast<size_t>(length) >= bytes.size())
            return false;
        start = 71 + length;
    }
    payload.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
    return true;
}
